// The browser chrome in Chromium against the mock bridge: the start-up handshake, the reported
// chrome height, the tab strip, the address field, the keys and the window controls.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Tab } from '../../src/frame/types';
import { tab } from '../support/tabs';
import { launchBrowser, openFixture, type Browser } from './browser';
import { replies } from './chromeReplies';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type H = HarnessWindow & { __held?: { resolve(value?: unknown): void }[] };

async function open(options: { replies?: Record<string, unknown>; hold?: string; label?: string } = {}): Promise<Page> {
  const page = await openFixture(browser, 'chrome', { label: options.label, setup: { replies: replies(options.replies) } });
  if (options.hold) {
    await page.evaluate((cmd) => {
      const w = window as unknown as H;
      w.__held = w.__harness.bridge.hold(cmd);
    }, options.hold);
  }
  await page.evaluate(() => (window as unknown as H).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as H).__harness.bridge.callsOf(c), cmd);
const commandsSent = (page: Page) =>
  page.evaluate(() => (window as unknown as H).__harness.bridge.calls.map((c) => c.cmd));
const emit = (page: Page, event: string, payload?: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as H).__harness.bridge.emit(e as string, p), [event, payload] as const);
const settleHeld = (page: Page, index: number, value: unknown) =>
  page.evaluate(([i, v]) => (window as unknown as H).__held![i as number].resolve(v), [index, value] as const);
const heldCount = (page: Page) => page.evaluate(() => (window as unknown as H).__held?.length ?? 0);
const windowOps = (page: Page) => page.evaluate(() => [...(window as unknown as H).__harness.bridge.windowOps]);
const pageErrors = (page: Page) => page.evaluate(() => (window as unknown as H).__harness.errors);
const idle = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));

describe('start-up handshake', () => {
  it.each([
    ['bui_complete answers true, then the event arrives', true, ['answer', 'event'], 1],
    ['the event arrives before bui_complete answers true', true, ['event', 'answer'], 1],
    ['bui_complete answers false, then the event arrives', false, ['answer', 'event'], 1],
    ['the event arrives before bui_complete answers false', false, ['event', 'answer'], 1],
    ['bui_complete answers false and no event comes', false, ['answer'], 0],
  ] as const)('%s', async (_, complete, order, expected) => {
    const page = await open({ hold: 'bui_complete' });
    await expect.poll(() => heldCount(page)).toBe(1);
    for (const step of order) {
      if (step === 'answer') await settleHeld(page, 0, complete);
      else await emit(page, 'bui-completed');
      await idle(page);
    }
    expect(await callsOf(page, 'browser_ui_ready')).toHaveLength(expected);
    // A later completion still ends with exactly one report.
    await emit(page, 'bui-completed');
    await idle(page);
    const sent = await commandsSent(page);
    expect(sent.filter((c) => c === 'browser_ui_ready')).toHaveLength(1);
    expect(sent.lastIndexOf('get_tabs')).toBeGreaterThan(sent.indexOf('browser_ui_ready'));
    expect(await pageErrors(page)).toEqual([]);
    await page.close();
  });

  it('sends nothing before setup completes and removes its listeners when it goes', async () => {
    const page = await open({ replies: { bui_complete: false } });
    await idle(page);
    expect(await callsOf(page, 'browser_ui_ready')).toEqual([]);
    await page.evaluate(() => (window as unknown as H).__fixture!.unmount());
    await idle(page);
    await emit(page, 'bui-completed');
    await idle(page);
    expect(await callsOf(page, 'browser_ui_ready')).toEqual([]);
    const listeners = await page.evaluate(() =>
      ['tabs-changed', 'bui-completed', 'shortcut', 'window-focus-changed'].map((e) =>
        (window as unknown as H).__harness.bridge.listenerCount(e),
      ),
    );
    expect(listeners).toEqual([0, 0, 0, 0]);
    await page.close();
  });
});

describe('chrome height', () => {
  it('is reported at mount and on every change of size, down to the edge when auto-hidden', async () => {
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true, url: '' })] } });
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 88 });

    // Opening the suggestions makes the chrome taller.
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true })]);
    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_history', [{ url: 'https://a.b/', title: 'A', visited_at: 1 }]));
    await page.click('.address-display');
    await page.waitForSelector('.omnibar-panel.is-open');
    await expect.poll(async () => ((await callsOf(page, 'set_chrome_height')).at(-1)!.height as number)).toBeGreaterThan(88);
    // It closes at once, so the page below does not slide under the pointer: the moment the panel
    // is closed, the chrome already has its closed height (with motion as most users have it).
    await page.emulateMedia({ reducedMotion: 'no-preference' });
    await page.evaluate(() => {
      const panel = document.querySelector('.omnibar-panel')!;
      const region = document.querySelector('.chrome-region')!;
      new MutationObserver((_, observer) => {
        if (panel.classList.contains('is-open')) return;
        (window as unknown as { closedAt?: number }).closedAt = region.getBoundingClientRect().height;
        observer.disconnect();
      }).observe(panel, { attributes: true, attributeFilter: ['class'] });
    });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 88 });
    expect(await page.evaluate(() => (window as unknown as { closedAt?: number }).closedAt)).toBe(88);
    await page.emulateMedia({ reducedMotion: 'reduce' });

    // Auto-hide: away from the pointer the chrome collapses to its 6-pixel edge.
    await page.mouse.move(500, 600);
    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_browser_settings', {
      searchEngine: 'google', chromeBehaviour: 'autoHide', showBookmarksBar: false, searchEngines: [],
    }));
    await emit(page, 'settings-changed');
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 6 });
    expect(await page.$('.chrome-region.is-autohide > .chrome-reveal')).not.toBeNull();

    // A running download holds it open.
    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_downloads', [{ id: 1, state: 'running' }]));
    await emit(page, 'downloads-changed');
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 94 });
    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_downloads', [{ id: 1, state: 'done' }]));
    await emit(page, 'downloads-changed');
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 6 });

    // The pointer reaching the top edge opens it.
    await page.mouse.move(500, 3);
    await expect.poll(async () => (await callsOf(page, 'set_chrome_height')).at(-1)).toEqual({ height: 94 });
    await page.close();
  });
});

describe('tab strip', () => {
  const four = [tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3'), tab('tab-4')];

  async function box(page: Page, index: number) {
    const b = await page.locator('.tabs > .tab').nth(index).boundingBox();
    if (!b) throw new Error('no tab box');
    return b;
  }

  it('tabs keep their full width while the strip has room, and shrink only once it is full', async () => {
    const titled = (n: number) =>
      Array.from({ length: n }, (_, i) => tab(`tab-${i + 1}`, { active: i === 0, title: i % 2 ? 'Recipes to cook this week' : 'Docs' }));
    const page = await open({ replies: { get_tabs: titled(4) } });
    await page.waitForSelector('.tabs > .tab:nth-child(4)');
    const widths = () => page.$$eval('.tabs > .tab', (tabs) => tabs.map((t) => Math.round(t.getBoundingClientRect().width)));
    expect(await widths()).toEqual([176, 176, 176, 176]);
    await emit(page, 'tabs-changed', titled(12));
    await page.waitForSelector('.tabs > .tab:nth-child(12)');
    const full = await widths();
    expect(Math.max(...full)).toBeLessThan(176);
    expect(Math.min(...full)).toBeGreaterThanOrEqual(56);
    await page.close();
  });

  it('the active tab shows a focus ring when the keyboard reaches it', async () => {
    const page = await open({ replies: { get_tabs: four } });
    await page.waitForSelector('.tabs > .tab.tab-active');
    // Reached with the keyboard: Shift+Tab from the active tab's close button.
    await page.focus('.tabs > .tab.tab-active .tab-close');
    await page.keyboard.press('Shift+Tab');
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('tab-active');
    await page.waitForSelector('.tabs > .tab.tab-active:focus-visible', { timeout: 3000 });
    const ring = await page.$eval('.tabs > .tab.tab-active', (el) => {
      const style = getComputedStyle(el);
      return [style.outlineStyle, style.outlineWidth];
    });
    expect(ring).toEqual(['solid', '2px']);
    await page.close();
  });

  it('the arrow keys reach every tab, Enter shows it, and the strip is one stop of the Tab key', async () => {
    const page = await open({ replies: { get_tabs: four } });
    await page.waitForSelector('.tabs > .tab.tab-active');
    const focused = () =>
      page.evaluate(() => {
        const el = document.activeElement as HTMLElement | null;
        const tab = el?.closest('.tab');
        const index = tab ? [...tab.parentElement!.children].indexOf(tab) + 1 : 0;
        return el === tab ? `tab ${index}` : tab ? `${el!.getAttribute('aria-label')} ${index}` : (el?.getAttribute('aria-label') ?? 'none');
      });
    await page.focus('.window-controls .window-button');
    await page.focus('.tabs > .tab.tab-active');
    const steps: [string, string][] = [
      ['ArrowRight', 'tab 2'],
      ['ArrowRight', 'tab 3'],
      ['End', 'tab 4'],
      ['ArrowRight', 'tab 1'],
      ['ArrowLeft', 'tab 4'],
      ['Home', 'tab 1'],
      ['ArrowLeft', 'tab 4'],
      ['ArrowLeft', 'tab 3'],
      // The tab reached keeps the Tab key's stop: its own close button is next, then out.
      ['Tab', 'Close tab 3'],
      ['Shift+Tab', 'tab 3'],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      expect([key, await focused()]).toEqual([key, expected]);
    }
    expect(await callsOf(page, 'activate_tab')).toEqual([]);
    await page.keyboard.press('Enter');
    await expect.poll(() => callsOf(page, 'activate_tab')).toEqual([{ tabId: 'tab-3' }]);
    // Only one tab and its buttons are stops of the Tab key.
    const stops = await page.$$eval('.tabs [tabindex="0"], .tabs button:not([tabindex="-1"])', (els) => els.length);
    expect(stops).toBe(2);
    await page.close();
  });

  it('dragging the first of four tabs between the third and the fourth moves it to index 3', async () => {
    const page = await open({ replies: { get_tabs: four } });
    await page.waitForSelector('.tabs > .tab:nth-child(4)');
    const third = await box(page, 2);
    const fourth = await box(page, 3);
    const gapX = (third.x + third.width + fourth.x) / 2;
    await page.dragAndDrop('.tabs > .tab:nth-child(1)', '.tabs', {
      targetPosition: { x: gapX - (await page.locator('.tabs').boundingBox())!.x, y: 15 },
    });
    await expect.poll(() => callsOf(page, 'move_tab')).toEqual([{ tabId: 'tab-1', index: 3 }]);
    expect(await callsOf(page, 'begin_tab_drag')).toEqual([{ tabId: 'tab-1' }]);
    expect((await callsOf(page, 'end_tab_drag')).length).toBeGreaterThanOrEqual(1);
    expect(await page.$('.tabs.is-dropping, .tab.is-dragging')).toBeNull();
    await page.close();
  });

  it('dropping beyond the last tab sends the number of tabs and marks the end while hovering', async () => {
    const page = await open({ replies: { get_tabs: four } });
    await page.waitForSelector('.tabs > .tab:nth-child(4)');
    const first = await box(page, 0);
    const last = await box(page, 3);
    await page.mouse.move(first.x + 20, first.y + 15);
    await page.mouse.down();
    // The first move starts the drag; the later ones are drag events.
    await page.mouse.move(first.x + 40, first.y + 15);
    await page.mouse.move(last.x + last.width - 4, last.y + 15, { steps: 4 });
    await page.mouse.move(last.x + last.width - 2, last.y + 15);
    await expect.poll(() => page.evaluate(() => document.querySelector('.tab.is-drop-after')?.textContent?.trim())).toBe('tab-4');
    expect(await page.$('.tabs.is-dropping')).not.toBeNull();
    await page.mouse.up();
    await expect.poll(() => callsOf(page, 'move_tab')).toEqual([{ tabId: 'tab-1', index: 4 }]);
    await page.close();
  });

  it('a drag from another window shows its outline; a refused drop is logged and ends the drag', async () => {
    const page = await open({
      replies: {
        get_tabs: four,
        pending_tab_drag: { tabId: 'tab-9', sourceWindow: 'window-2', acceptable: false, title: 'Private tab' },
      },
    });
    await page.evaluate(() =>
      (window as unknown as H).__harness.bridge.fail('drop_tab_into_window', '`window-2` to `main`: a different profile, or one of them is private'),
    );
    const errors: string[] = [];
    page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
    const strip = (await page.locator('.tabs').boundingBox())!;
    // A drag that starts outside the page, as one from another window does.
    await page.evaluate(([x, y]) => {
      const strip = document.querySelector('.tabs')!;
      const data = new DataTransfer();
      data.setData('text/plain', 'tab-9');
      const at = { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data };
      strip.dispatchEvent(new DragEvent('dragenter', at));
      strip.dispatchEvent(new DragEvent('dragover', at));
    }, [strip.x + strip.width - 4, strip.y + 15]);
    await page.waitForSelector('.tabs.has-refused');
    // Crossing into a tab inside the strip is no leaving.
    await page.evaluate(() => {
      const data = new DataTransfer();
      document.querySelector('.tabs > .tab')!.dispatchEvent(new DragEvent('dragenter', { bubbles: true, dataTransfer: data }));
      document.querySelector('.tabs')!.dispatchEvent(new DragEvent('dragleave', { bubbles: true, dataTransfer: data }));
    });
    await idle(page);
    expect(await page.$('.tabs.has-refused')).not.toBeNull();
    await page.evaluate(([x, y]) => {
      const data = new DataTransfer();
      document.querySelector('.tabs')!.dispatchEvent(
        new DragEvent('drop', { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data }),
      );
    }, [strip.x + strip.width - 4, strip.y + 15]);
    await expect.poll(() => callsOf(page, 'end_tab_drag')).toEqual([{}]);
    expect(await callsOf(page, 'drop_tab_into_window')).toEqual([{ index: 4 }]);
    expect(errors.some((e) => e.startsWith('tab move refused:'))).toBe(true);
    await page.close();
  });

  // WebKit takes a drop only when the event of the pointer's last move was cancelled, and a move
  // onto another element of the strip fires dragenter there, not dragover.
  it('entering the strip or one of its tabs during a drag accepts the drop there', async () => {
    const page = await open({ replies: { get_tabs: four, pending_tab_drag: null } });
    await page.waitForSelector('.tabs > .tab:nth-child(4)');
    const answers = await page.evaluate(() =>
      ['.tabs', '.tabs > .tab:nth-child(2)', '.tabs > .tab:nth-child(2) .tab-title'].map((css) => {
        const event = new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() });
        document.querySelector(css)!.dispatchEvent(event);
        return event.defaultPrevented;
      }),
    );
    expect(answers).toEqual([true, true, true]);
    await page.close();
  });

  it('clicks activate, the middle button and the buttons close or mute without activating', async () => {
    const page = await open({
      replies: { get_tabs: [tab('tab-1', { active: true }), tab('tab-2', { audio: true, muted: true }), tab('tab-3', { audio: true })] },
    });
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    expect(await page.$$eval('.tab-audio', (b) => b.map((x) => x.getAttribute('aria-label')))).toEqual(['Unmute tab', 'Mute tab']);
    await page.click('.tabs > .tab:nth-child(2) .tab-audio');
    await page.click('.tabs > .tab:nth-child(3) .tab-close', { force: true });
    await page.click('.tabs > .tab:nth-child(2)', { button: 'middle' });
    await page.click('.tabs > .tab:nth-child(3) .tab-title');
    await page.click('.tabs > .tab:nth-child(1)', { button: 'right' });
    await expect.poll(() => callsOf(page, 'show_tab_menu')).toEqual([{ tabId: 'tab-1' }]);
    expect(await callsOf(page, 'set_tab_muted')).toEqual([{ tabId: 'tab-2', muted: false }]);
    expect(await callsOf(page, 'close_tab')).toEqual([{ tabId: 'tab-3' }, { tabId: 'tab-2' }]);
    expect(await callsOf(page, 'activate_tab')).toEqual([{ tabId: 'tab-3' }]);
    await page.close();
  });

  it('draws loading, failed, pinned and grouped tabs', async () => {
    const page = await open({
      replies: {
        get_tabs: [
          tab('tab-1', { pinned: true, title: 'Pinned' }),
          tab('tab-2', { active: true, loading: true }),
          tab('tab-3', { target: { kind: 'failed', url: 'https://x.y/', reason: 'offline' } }),
          tab('tab-4', { group_id: 'g1', group_name: 'Work', group_color: 'teal', group_collapsed: true, title: 'Mail' }),
          tab('tab-5', { target: { kind: 'internal', route: 'history' }, url: 'tovrelin//history', title: 'History' }),
        ] satisfies Tab[],
      },
    });
    await page.waitForSelector('.tabs > .tab:nth-child(5)');
    const tabs = await page.$$eval('.tabs > .tab', (els) =>
      els.map((el) => ({
        classes: [...el.classList].filter((c) => !c.startsWith('svelte-')).join(' '),
        title: el.getAttribute('title'),
        text: el.querySelector('.tab-title')!.textContent,
        busy: el.getAttribute('aria-busy'),
        selected: el.getAttribute('aria-selected'),
      })),
    );
    expect(tabs).toEqual([
      { classes: 'tab tab-pinned', title: 'Pinned', text: 'Pinned', busy: 'false', selected: 'false' },
      { classes: 'tab tab-active tab-split-linked tab-loading', title: null, text: 'Loading…', busy: 'true', selected: 'true' },
      { classes: 'tab tab-failed', title: null, text: 'tab-3', busy: 'false', selected: 'false' },
      { classes: 'tab tab-grouped tab-group-g1', title: 'Work: Mail', text: 'Mail', busy: 'false', selected: 'false' },
      { classes: 'tab', title: null, text: 'History', busy: 'false', selected: 'false' },
    ]);
    expect(await page.$('.tabs > .tab:nth-child(3) .tab-failed-icon')).not.toBeNull();
    expect(await page.$('.tabs > .tab:nth-child(4) .tab-group-collapsed-dot')).not.toBeNull();
    expect(await page.$('.tabs > .tab:nth-child(5) .tab-favicon-route')).not.toBeNull();
    expect(await page.$eval('.tabs > .tab:nth-child(4)', (el) => getComputedStyle(el).getPropertyValue('--tab-group-color').trim())).toBe(
      '#0c8599',
    );
    await page.close();
  });
});

describe('address field', () => {
  const start = { get_tabs: [tab('tab-1', { active: true, url: 'https://www.start.example/path' })] };

  it('shows the short address and opens what was typed in the active tab', async () => {
    const page = await open({ replies: start });
    await page.waitForSelector('.address-host');
    expect(await page.textContent('.address-host')).toBe('start.example');
    expect(await page.textContent('.address-rest')).toBe('/path');
    expect(await page.getAttribute('.address-display', 'aria-label')).toBe('Edit address: https://www.start.example/path');

    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    expect(await page.evaluate(() => {
      const input = document.querySelector('input.address-input') as HTMLInputElement;
      return [input.value, input.selectionStart, input.selectionEnd];
    })).toEqual(['https://www.start.example/path', 0, 30]);

    await page.keyboard.type('example.org');
    await page.waitForSelector('#omnibar-list-row-0.is-selected');
    expect(await page.textContent('#omnibar-list-row-0 .omnibar-detail')).toBe('example.org');
    await page.keyboard.press('Enter');
    await expect.poll(() => callsOf(page, 'navigate_tab')).toEqual([{ tabId: 'tab-1', url: 'https://example.org/' }]);
    expect(await page.$('input.address-input')).toBeNull();
    expect(await page.textContent('.address-host')).toBe('start.example');
    await page.close();
  });

  it('opens a row in a new tab with Alt, switches to a tab row, and opens the typed text after Escape', async () => {
    const page = await open({
      replies: { get_tabs: [tab('tab-1', { active: true, url: '' }), tab('tab-2', { title: 'Weather report', url: 'https://weather.example/' })] },
    });
    await page.waitForSelector('.address-display');
    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('weather');
    await page.waitForSelector('.omnibar-row-tab');
    // The first row completes the host; the tab row comes next.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Alt+Enter');
    await expect.poll(() => callsOf(page, 'create_tab')).toEqual([{ url: 'https://weather.example/' }]);

    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('weather report');
    await page.click('.omnibar-row-tab');
    await expect.poll(() => callsOf(page, 'activate_tab')).toEqual([{ tabId: 'tab-2' }]);

    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('weath');
    await expect.poll(() => page.textContent('.address-ghost-rest')).toBe('er.example');
    await page.keyboard.press('Escape');
    expect(await page.$('.omnibar-panel.is-open')).toBeNull();
    await page.keyboard.type('er news');
    expect(await page.$('.omnibar-panel.is-open, .address-ghost')).toBeNull();
    await page.keyboard.press('Enter');
    // No active page to navigate: the empty-url tab is still active, so it is navigated.
    await expect.poll(() => callsOf(page, 'navigate_tab')).toEqual([{ tabId: 'tab-1', url: 'weather news' }]);
    // Escape in the field also ran the window's stop action.
    expect(await callsOf(page, 'stop_tab')).toEqual([{ tabId: 'tab-1' }]);
    await page.close();
  });

  it('Tab takes a row that changes the text, then leaves the field for the bookmark star', async () => {
    const page = await open({
      replies: { ...start, get_history: [{ url: 'https://weather.example/', title: 'Weather', visited_at: 1 }] },
    });
    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('weath');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Tab');
    expect(await page.inputValue('input.address-input')).toContain('weather.example');
    // The panel stays open, and Tab goes on to the star once no row changes the text.
    for (let i = 0; i < 3 && !(await page.$('.bookmark-star:focus')); i++) await page.keyboard.press('Tab');
    await page.waitForSelector('.bookmark-star:focus', { timeout: 2000 });
    expect(await page.$('input.address-input')).toBeNull();

    // Shift+Tab leaves at once, the panel open or not.
    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('weath');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Shift+Tab');
    await page.waitForSelector('.address-display');
    expect(await page.evaluate(() => document.activeElement?.classList.contains('address-input') ?? false)).toBe(false);
    expect(await callsOf(page, 'navigate_tab')).toEqual([]);
    await page.close();
  });

  // A host that does not fit is cut at its start: its end, the site, stays in sight, as the
  // full-screen notice shows it. The path gives way first.
  const longHost = (end: string) => {
    const start = 'login.bank.example.com.secure-session-verify-account-';
    return start + '0'.repeat(100 - start.length - end.length - 1) + '.' + end;
  };
  it.each([
    ['a host longer than the field', longHost('evil.example'), '/signin?next=%2Faccount', 'evil.example', false],
    ['a host longer than the field, with a port', longHost('evil.example:8443'), '/', 'evil.example:8443', false],
    ['a host that fits, with a path that does not', 'login.bank.example.com', '/' + 'a'.repeat(200), 'login.bank.example.com', true],
    ['an IPv6 address with a port', '[2001:db8::1]:8080', '/' + 'a'.repeat(200), '[2001:db8::1]:8080', true],
  ])('%s keeps the end of the host in sight', async (_, host, path, end, whole) => {
    const url = `https://${host}${path}`;
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true, url })] } });
    await page.waitForSelector('.address-host');
    await idle(page);
    expect(await page.textContent('.address-host')).toBe(host);
    const drawn = await page.evaluate((tail) => {
      const display = document.querySelector('.address-display')!.getBoundingClientRect();
      const hostBox = document.querySelector('.address-host')!.getBoundingClientRect();
      const text = document.querySelector('.address-host')!.firstChild as Text;
      const range = document.createRange();
      const box = (from: number, to: number) => {
        range.setStart(text, from);
        range.setEnd(text, to);
        return range.getBoundingClientRect();
      };
      // Whether the characters from..to are drawn within the host's box, itself within the field.
      const inSight = (from: number, to: number) => {
        const r = box(from, to);
        return r.left >= hostBox.left - 0.5 && r.right <= hostBox.right + 0.5;
      };
      const rest = document.querySelector('.address-rest');
      return {
        hostInField: hostBox.left >= display.left - 0.5 && hostBox.right <= display.right + 0.5,
        endInSight: inSight(text.length - tail.length, text.length),
        startInSight: inSight(0, 5),
        // Drawn in its own order: its first character left of its last.
        inOrder: box(0, 1).left < box(text.length - 1, text.length).left,
        restWidth: rest ? rest.getBoundingClientRect().width : 0,
      };
    }, end);
    expect(drawn.hostInField).toBe(true);
    expect(drawn.endInSight).toBe(true);
    expect(drawn.startInSight).toBe(whole);
    expect(drawn.inOrder).toBe(true);
    if (whole) expect(drawn.restWidth).toBeGreaterThan(0);
    else expect(drawn.restWidth).toBe(0);
    await page.close();
  });

  it('leaving the field without Enter restores the address and opens nothing', async () => {
    const page = await open({ replies: start });
    await page.click('.address-display');
    await page.waitForSelector('input.address-input:focus');
    await page.keyboard.type('something else');
    await page.mouse.click(600, 400);
    await page.waitForSelector('.address-display');
    expect(await page.textContent('.address-host')).toBe('start.example');
    expect(await callsOf(page, 'navigate_tab')).toEqual([]);
    await page.close();
  });
});

describe('keys and toolbar', () => {
  it('runs the keyboard table against the current tabs, but not for keys a field already took', async () => {
    const page = await open({ replies: { get_tabs: [tab('tab-1'), tab('tab-2', { active: true }), tab('tab-3')] } });
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    await page.keyboard.press('Control+t');
    await page.keyboard.press('Control+9');
    await page.keyboard.press('Control+Shift+Tab');
    await page.keyboard.press('Alt+Home');
    await expect.poll(() => callsOf(page, 'go_home')).toEqual([{ tabId: 'tab-2' }]);
    expect(await callsOf(page, 'create_tab')).toEqual([{ url: 'tovrelin//newtab' }]);
    expect(await callsOf(page, 'activate_tab')).toEqual([{ tabId: 'tab-3' }, { tabId: 'tab-1' }]);

    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_history', [{ url: 'https://a.b/', title: 'A', visited_at: 1 }]));
    await page.keyboard.press('Control+l');
    await page.waitForSelector('.omnibar-panel.is-open');
    await page.keyboard.press('Control+Tab');
    expect(await page.inputValue('input.address-input')).toBe('https://tab-2.example/');
    expect((await callsOf(page, 'activate_tab')).length).toBe(2);
    await page.close();
  });

  it('navigation buttons, reload or stop, and the bookmark star with its folder picker', async () => {
    const page = await open({
      replies: {
        get_tabs: [tab('tab-1', { active: true, title: 'Start', url: 'https://start.example/' }), tab('tab-2')],
        get_bookmark_folders: [{ id: 5, name: 'Reading', parent: null }],
      },
    });
    await page.waitForSelector('.bookmark-folder-pick');
    // The folder select is drawn by the pill, not with the engine's own combo box look.
    const look = await page.$eval('.bookmark-folder-pick select', (select) => {
      const style = getComputedStyle(select);
      const pill = getComputedStyle(select.closest('.bookmark-folder-pick')!);
      return {
        appearance: style.appearance,
        background: style.backgroundColor,
        border: style.borderTopStyle,
        sameInk: style.color === pill.color,
      };
    });
    expect(look).toEqual({ appearance: 'none', background: 'rgba(0, 0, 0, 0)', border: 'none', sameInk: true });
    await page.click('button[aria-label="Reload"]');
    await page.click('button[aria-label="Back"]');
    expect(await page.getAttribute('.bookmark-star', 'aria-pressed')).toBe('false');
    await page.evaluate(() => (window as unknown as H).__harness.bridge.reply('get_bookmarks', [
      { id: 9, url: 'https://start.example/', title: 'Start', folder: 5, added_at: 1, position: 0 },
    ]));
    await page.selectOption('select[aria-label="Save this page into a folder"]', '5');
    await expect.poll(() => callsOf(page, 'add_bookmark')).toEqual([{ url: 'https://start.example/', title: 'Start', folder: 5 }]);
    await page.waitForSelector('.bookmark-star.is-bookmarked');
    expect(await page.$('.bookmark-folder-pick')).toBeNull();
    await page.click('.bookmark-star');
    await expect.poll(() => callsOf(page, 'remove_bookmark')).toEqual([{ id: 9 }]);

    await emit(page, 'tabs-changed', [tab('tab-1', { active: true, loading: true }), tab('tab-2', { target: { kind: 'internal', route: 'history' } })]);
    await page.click('button[aria-label="Stop"]');
    expect(await callsOf(page, 'stop_tab')).toEqual([{ tabId: 'tab-1' }]);
    expect(await callsOf(page, 'reload_tab')).toEqual([{ tabId: 'tab-1' }]);
    expect(await callsOf(page, 'go_back')).toEqual([{ tabId: 'tab-1' }]);
    expect(await page.isDisabled('button[aria-label="Toggle split screen"]')).toBe(true);
    await page.close();
  });

  it('split view: the chooser offers the other web tabs, the partner is marked, the button leaves', async () => {
    const page = await open({
      replies: {
        get_tabs: [
          tab('tab-1', { active: true }),
          tab('tab-2', { title: '' }),
          tab('tab-3', { target: { kind: 'internal', route: 'history' } }),
        ],
        toggle_split_view: true,
      },
    });
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    await page.click('button[aria-label="Toggle split screen"]');
    await page.waitForSelector('.split-screen-empty');
    expect(await page.$$eval('.split-screen-empty button', (b) => b.map((x) => x.textContent))).toEqual(['https://tab-2.example/']);
    await page.click('.split-screen-empty button');
    await page.waitForSelector('.tabs > .tab:nth-child(2).tab-split-linked');
    expect(await page.$('.split-screen-empty')).toBeNull();
    expect(await page.textContent('.split-screen-control .mf-tooltip')).toBe('Exit split screen');
    await page.click('button[aria-label="Toggle split screen"]');
    await expect.poll(() => callsOf(page, 'toggle_split_view')).toEqual([{ tabId: '' }, { tabId: 'tab-2' }, {}]);
    await page.waitForSelector('.tabs > .tab:nth-child(2):not(.tab-split-linked)');
    await page.close();
  });

  it('a private window shows the badge, no theme toggle, and the dark theme', async () => {
    const page = await open({
      label: 'window-2',
      replies: { window_info: { kind: 'incognito', chrome: 'full', isPrivate: true, platform: 'linux' } },
    });
    await page.waitForSelector('.tabbar-private');
    expect(await page.textContent('.tabbar-private')).toBe('Private');
    expect(await page.$('button[aria-label="Toggle theme"]')).toBeNull();
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.$('.browser-shell.is-private')).not.toBeNull();
    await page.close();
  });

  it('window controls, and the free space of the tab bar moves or maximizes the window', async () => {
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true })] } });
    await page.waitForSelector('.window-controls');
    await page.click('.window-button[aria-label="Minimize"]');
    await page.click('.window-button[aria-label="Maximize"]');
    await page.click('.window-close');
    const spacer = (await page.locator('.tabbar-drag').boundingBox())!;
    await page.mouse.dblclick(spacer.x + spacer.width / 2, spacer.y + 20);
    await page.dblclick('.tabs > .tab');
    await page.dblclick('button[aria-label="Home"]');
    await expect.poll(() => windowOps(page)).toEqual(['minimize', 'toggleMaximize', 'close', 'startDragging', 'toggleMaximize']);
    await page.close();
  });

  it('the Maximize button says Restore while the desktop has the window maximized', async () => {
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true })] } });
    await page.waitForSelector('.window-controls');
    const names = () => page.$$eval('.window-button', (b) => b.map((x) => x.getAttribute('aria-label')));
    expect(await names()).toEqual(['Minimize', 'Maximize', 'Close']);
    await page.click('.window-button[aria-label="Maximize"]');
    await emit(page, 'window-maximized-changed', true);
    await expect.poll(names).toEqual(['Minimize', 'Restore', 'Close']);
    await page.click('.window-button[aria-label="Restore"]');
    await emit(page, 'window-maximized-changed', false);
    await expect.poll(names).toEqual(['Minimize', 'Maximize', 'Close']);
    expect(await windowOps(page)).toEqual(['toggleMaximize', 'toggleMaximize']);
    await page.close();
  });

  it('a press on the address bar, its icon or its padding never moves the window', async () => {
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true })] } });
    await page.waitForSelector('.address-bar .address-icon');
    const icon = (await page.locator('.address-bar .address-icon').boundingBox())!;
    await page.mouse.click(icon.x + icon.width / 2, icon.y + icon.height / 2);
    const bar = (await page.locator('.address-bar').boundingBox())!;
    await page.mouse.click(bar.x + 1, bar.y + bar.height / 2);
    await page.mouse.click(bar.x + bar.width / 2, bar.y + 1);
    const spacer = (await page.locator('.tabbar-drag').boundingBox())!;
    await page.mouse.click(spacer.x + spacer.width / 2, spacer.y + 20);
    await expect.poll(() => windowOps(page)).toEqual(['startDragging']);
    await page.close();
  });

  it.each([420, 500])('a popup %i pixels wide shows its whole host', async (width) => {
    const page = await openFixture(browser, 'chrome', {
      viewport: { width, height: 320 },
      setup: {
        replies: replies({
          window_info: { kind: 'popup', chrome: 'minimal', isPrivate: false, platform: 'linux' },
          get_tabs: [tab('tab-1', { active: true, url: 'http://127.0.0.2:34567/pay/confirm?order=1', title: 'Pay' })],
        }),
      },
    });
    await page.evaluate(() => (window as unknown as H).__fixture!.mount());
    await page.waitForSelector('.address-host:has-text("127.0.0.2:34567")');
    await idle(page);
    const whole = (selector: string) =>
      page.$eval(selector, (e) => e.clientWidth > 0 && e.scrollWidth <= e.clientWidth);
    expect(await whole('.address-host')).toBe(true);
    // What a page's popup has no use for is left out; its page's own controls stay.
    const labels = await page.$$eval('.toolbar button[aria-label]', (b) => b.map((x) => x.getAttribute('aria-label')));
    expect(labels).toEqual(expect.arrayContaining(['Back', 'Forward', 'Home', 'Reload', 'Kofra', 'Side panel']));
    expect(labels).not.toContain('Toggle split screen');
    await page.close();
  });

  it('draws the macOS buttons instead of the window controls', async () => {
    const page = await open({ replies: { window_info: { kind: 'main', chrome: 'full', isPrivate: false, platform: 'macos' } } });
    await page.waitForSelector('.traffic-lights');
    expect(await page.$('.window-controls')).toBeNull();
    expect(await page.$$eval('.traffic-light', (b) => b.map((x) => x.getAttribute('aria-label')))).toEqual(['Close', 'Minimize', 'Zoom']);
    await page.evaluate(() => (window as unknown as H).__harness.bridge.focus(false));
    await page.waitForSelector('.traffic-lights.is-unfocused');
    await page.close();
  });

  // "Search" and its query are two words as drawn; "tovrelin//" and its route are one.
  it.each([
    ['a search', 'https://www.google.com/search?q=lighthouse+keeper+stairs', 'Search', 'lighthouse keeper stairs', true],
    ['an internal page', 'tovrelin//nosuch', 'tovrelin//', 'nosuch', false],
  ] as const)('draws the label of %s and what follows it as the user reads them', async (_, url, label, host, spaced) => {
    const target = url.startsWith('tovrelin//') ? ({ kind: 'notfound', route: 'nosuch' } as const) : undefined;
    const page = await open({ replies: { get_tabs: [tab('tab-1', { active: true, url, ...(target ? { target } : {}) })] } });
    await page.waitForSelector('.address-label');
    expect(await page.textContent('.address-label')).toBe(label);
    expect(await page.textContent('.address-host')).toBe(host);
    const gap = await page.evaluate(() => {
      const labelBox = document.querySelector('.address-label')!.getBoundingClientRect();
      const hostBox = document.querySelector('.address-host')!.getBoundingClientRect();
      const space = parseFloat(getComputedStyle(document.querySelector('.address-host')!).fontSize) * 0.25;
      return { gap: hostBox.left - labelBox.right, space };
    });
    if (spaced) expect(gap.gap).toBeGreaterThanOrEqual(gap.space);
    else expect(gap.gap).toBeCloseTo(0, 0);
    await page.close();
  });

  it('shows an internal page in the content frame for an internal tab', async () => {
    const page = await open({
      replies: { get_tabs: [tab('tab-1', { active: true, url: 'tovrelin//nosuch', target: { kind: 'notfound', route: 'nosuch' } })] },
    });
    await page.waitForSelector('.content-frame > *');
    expect(await page.$('.address-icon.route')).not.toBeNull();
    expect(await page.textContent('.address-label')).toBe('tovrelin//');
    expect(await page.textContent('.address-host')).toBe('nosuch');
    await page.close();
  });
});
