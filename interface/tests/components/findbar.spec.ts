// The find bar in the chrome against the mock bridge: the debounced search, the keys, the count
// texts, and the heights it reports while it slides (every frame, then 46 open and 0 closed).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { tab } from '../support/tabs';
import { launchBrowser, openFixture, type Browser } from './browser';
import { endSlideEarly } from './endSlideEarly';
import { replies } from './chromeReplies';
import type { HarnessWindow } from './harness/types';

const found = (over: Record<string, unknown> = {}) => ({
  support: 'supported',
  query: 'abcde',
  case_sensitive: false,
  match_count: 0,
  current_match: 0,
  open: true,
  ...over,
});

let browser: Browser;
let moving: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
  moving = await launchBrowser({ reducedMotion: 'no-preference' });
});
afterAll(async () => {
  await browser?.close();
  await moving?.close();
});

type H = HarnessWindow;

async function open(on: Browser, over: Record<string, unknown> = {}, clock = false): Promise<Page> {
  const answers = replies({
    get_tabs: [tab('tab-1', { active: true })],
    find_open: found(),
    find_status: found(),
    find_search: found(),
    find_next: found(),
    find_previous: found(),
    find_close: found({ open: false, query: '' }),
    set_find_height: null,
    ...over,
  });
  const page = await openFixture(on, 'chrome', { clock, setup: { replies: answers } });
  await page.evaluate(() => (window as unknown as H).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as H).__harness.bridge.callsOf(c), cmd);
const emit = (page: Page, event: string, payload?: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as H).__harness.bridge.emit(e as string, p), [event, payload] as const);
const reply = (page: Page, cmd: string, value: unknown) =>
  page.evaluate(([c, v]) => (window as unknown as H).__harness.bridge.reply(c as string, v), [cmd, value] as const);
const heights = async (page: Page) => (await callsOf(page, 'set_find_height')).map((a) => a.height as number);

describe('find bar', () => {
  it('shows the focus with its pill only, and the tab search with its line, never with a box inside the field', async () => {
    const page = await open(browser);
    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? '')).toContain('findbar-input');
    const ring = (css: string) =>
      page.$eval(css, (el) => ({ focused: el.matches(':focus-visible'), shadow: getComputedStyle(el).boxShadow }));
    expect(await ring('.findbar-input')).toEqual({ focused: true, shadow: 'none' });
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+Shift+A');
    await page.waitForSelector('.tab-search.is-open');
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? '')).toContain('tab-search-input');
    expect(await ring('.tab-search-input')).toEqual({ focused: true, shadow: 'none' });
    await page.close();
  });

  it('draws its accent halo only while its field has the keys', async () => {
    const page = await open(browser);
    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? '')).toContain('findbar-input');
    const accent = await page.evaluate(() => {
      const probe = document.createElement('span');
      probe.style.color = 'var(--tovrelin-accent)';
      document.body.append(probe);
      const [r, g, b] = getComputedStyle(probe).color.match(/\d+/g)!;
      probe.remove();
      return `${r}, ${g}, ${b}`;
    });
    const shadow = () => page.$eval('.findbar-inner', (el) => getComputedStyle(el).boxShadow);
    await expect.poll(shadow).toContain(accent);
    // The page takes the keyboard: the field lets the caret go, and the bar shows no focus.
    await emit(page, 'page-took-keyboard', null);
    await expect.poll(() => page.evaluate(() => document.activeElement?.className ?? '')).not.toContain('findbar-input');
    await expect.poll(shadow).not.toContain(accent);
    // Back in the field, the focus shows again.
    await page.click('.findbar-input');
    await expect.poll(shadow).toContain(accent);
    await page.close();
  });

  it('searches once after typing, steps with the keys, closes with Escape and reopens on the kept query', async () => {
    const page = await open(browser);
    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    expect(await callsOf(page, 'find_open')).toEqual([{ query: '' }]);
    expect(await callsOf(page, 'find_status')).toHaveLength(1);
    await expect.poll(async () => (await heights(page)).at(-1)).toBe(46);
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('findbar-input');

    // The opening searches the kept query after the pause; five quick keys give one more search.
    await expect.poll(() => callsOf(page, 'find_search')).toEqual([{ query: '', caseSensitive: false }]);
    await reply(page, 'find_search', found({ match_count: 17, current_match: 3 }));
    await page.keyboard.type('abcde');
    await expect.poll(() => callsOf(page, 'find_search')).toHaveLength(2);
    await page.waitForTimeout(200);
    expect(await callsOf(page, 'find_search')).toEqual([
      { query: '', caseSensitive: false },
      { query: 'abcde', caseSensitive: false },
    ]);
    await expect.poll(() => page.textContent('.findbar-count')).toBe('3 / 17');
    expect(await page.isEnabled('button[aria-label="Next match"]')).toBe(true);

    await page.keyboard.press('Enter');
    await page.keyboard.press('Shift+Enter');
    await expect.poll(() => callsOf(page, 'find_next')).toHaveLength(1);
    await expect.poll(() => callsOf(page, 'find_previous')).toHaveLength(1);
    expect(await callsOf(page, 'go_back')).toEqual([]);

    // A state for a closed find and an empty query show no count.
    await emit(page, 'find-changed', found({ open: false, match_count: 4, current_match: 1 }));
    await expect.poll(() => page.textContent('.findbar-count')).toBe('');
    await emit(page, 'find-changed', found({ support: 'unavailable' }));
    await expect.poll(() => page.textContent('.findbar-count')).toBe('Page not responding');
    expect(await page.isEnabled('button[aria-label="Next match"]')).toBe(false);
    // A PDF is said to be beyond the bar, in full, not as a page with nothing in it.
    await emit(page, 'find-changed', found({ support: 'pdf' }));
    await expect.poll(() => page.textContent('.findbar-count')).toBe('The find bar can’t search a PDF.');
    expect(await page.isEnabled('button[aria-label="Next match"]')).toBe(false);
    expect(await page.$eval('.findbar-count', (e) => e.scrollWidth <= e.clientWidth)).toBe(true);

    await page.keyboard.press('Escape');
    await expect.poll(() => callsOf(page, 'find_close')).toHaveLength(1);
    expect(await callsOf(page, 'stop_tab')).toEqual([]);
    await expect.poll(async () => (await heights(page)).at(-1)).toBe(0);
    await page.waitForSelector('.findbar-dock', { state: 'detached' });

    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-input');
    expect((await callsOf(page, 'find_open')).at(-1)).toEqual({ query: 'abcde' });
    const selection = await page.evaluate(() => {
      const input = document.querySelector<HTMLInputElement>('.findbar-input')!;
      return [document.activeElement === input, input.value, input.selectionStart, input.selectionEnd];
    });
    expect(selection).toEqual([true, 'abcde', 0, 5]);
    await page.close();
  });

  it('closing within the pause sends no search', async () => {
    // On the page's held clock: a loaded machine could otherwise let the pause run out before
    // the Escape arrived.
    const page = await open(browser, {}, true);
    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-input');
    await page.keyboard.press('Escape');
    await page.evaluate(() => (window as unknown as H).__harness.clock.advance(300));
    expect(await callsOf(page, 'find_search')).toEqual([]);
    await page.close();
  });

  it('reports its height on the frames of the slide, then 46 and 0', async () => {
    const page = await open(moving);
    await emit(page, 'shortcut', 'find');
    await expect.poll(async () => (await heights(page)).at(-1), { timeout: 3000 }).toBe(46);
    await page.click('button[aria-label="Close find"]');
    await expect.poll(async () => (await heights(page)).at(-1), { timeout: 3000 }).toBe(0);
    const sliding = (await heights(page)).filter((h) => h > 0 && h < 46);
    expect(sliding.length).toBeGreaterThan(3);
    await page.close();
  });

  it('reopened while it closes, ends at 46 even when the slide is said to have ended early', async () => {
    // The engine can send transitionend while the box still measures where the slide began.
    // On the page's held clock: on a loaded machine the closing part's time limit could
    // otherwise run out before the reopening, and the bar would come back without a slide.
    const page = await open(moving, {}, true);
    await page.addStyleTag({ content: '.findbar-dock { transition-duration: 20s !important; }' });
    await emit(page, 'shortcut', 'find');
    await expect.poll(async () => (await heights(page)).at(-1), { timeout: 3000 }).toBe(46);
    const opened = (await heights(page)).length;
    await page.click('button[aria-label="Close find"]');
    await expect.poll(async () => (await heights(page)).slice(opened).some((h) => h > 0 && h < 46), { timeout: 5000 }).toBe(true);
    await new Promise((r) => setTimeout(r, 2000));
    await emit(page, 'shortcut', 'find');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    const early = await endSlideEarly(page, '.findbar-dock', 'height');
    expect(early).toBeLessThan(46);
    await expect.poll(async () => (await heights(page)).at(-1), { timeout: 3000 }).toBe(46);
    await page.close();
  });
});
