// The chrome's bars in Chromium against the mock bridge: tab search, the PDF bar, the split-view
// chooser and the password-save offer.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openTab, tab } from '../support/tabs';
import { launchBrowser, openFixture, type Browser } from './browser';
import { replies } from './chromeReplies';
import { callsOf, emit, fail, reply } from './pageBridge';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type H = HarnessWindow & { __held?: Record<string, { resolve(value?: unknown): void; reject(text: string): void }[]> };

async function open(over: Record<string, unknown> = {}, hold: string[] = []): Promise<Page> {
  const page = await openFixture(browser, 'chrome', { setup: { replies: replies(over) } });
  await page.evaluate((cmds) => {
    const w = window as unknown as H;
    w.__held = Object.fromEntries(cmds.map((c) => [c, w.__harness.bridge.hold(c)]));
  }, hold);
  await page.evaluate(() => (window as unknown as H).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  // The chrome has started (its keys listen from then on) once it has reported its height.
  await expect.poll(() => callsOf(page, 'set_chrome_height').then((c) => c.length)).toBeGreaterThan(0);
  return page;
}

const settleHeld = (page: Page, cmd: string, index: number, value: unknown) =>
  page.evaluate(([c, i, v]) => (window as unknown as H).__held![c as string][i as number].resolve(v), [cmd, index, value] as const);
const heldCount = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as H).__held![c].length, cmd);
// The closed panel folds to no height once its transition ends, so it is never "visible": wait for
// its closed state, not for a box a loaded machine may never paint.
const closed = (page: Page) =>
  page.waitForSelector('.tab-search:not(.is-open)[aria-hidden="true"]', { state: 'attached', timeout: 5000 });
const texts = (page: Page, css: string) => page.$$eval(css, (els) => els.map((e) => e.textContent?.trim()));

describe('tab search', () => {
  const everywhere = [
    ...Array.from({ length: 10 }, (_, i) => openTab(`t${i}`, `Docs ${i}`, { url: `https://t${i}.test/` })),
    openTab('p1', 'Docs secret', { url: 'https://p1.test/', window: 'window-2', windowIsPrivate: true, windowIndex: 1 }),
  ];

  it('opens with the keyboard, moves, chooses with Enter, and keeps Escape from the window', async () => {
    const page = await open({
      get_tabs: [tab('tab-1', { active: true, loading: true })],
      get_open_tabs: everywhere,
      get_closed_tabs: [{ url: 'https://old.test/', title: 'Old docs', index: 0, closed_at: 5, favicon: null, pinned: false }],
      focus_tab: null,
      stop_tab: null,
    });
    await page.keyboard.press('Control+Shift+A');
    await page.waitForSelector('.tab-search.is-open', { timeout: 5000 });
    expect(await page.evaluate(() => document.activeElement?.className)).toContain('tab-search-input');
    await expect.poll(() => page.textContent('.tab-search-count')).toBe('11 tabs');
    expect(await texts(page, '.tab-search-row')).toHaveLength(8);
    expect(await page.textContent('.tab-search-overflow')).toBe('3 more matches not shown');

    await page.keyboard.type('docs');
    expect(await page.textContent('.tab-search-count')).toBe('12 tabs');
    await page.keyboard.press('ArrowUp');
    expect(await page.getAttribute('#tab-search-row-0', 'aria-selected')).toBe('true');
    for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowDown');
    expect(await page.getAttribute('#tab-search-row-7', 'aria-selected')).toBe('true');
    expect(await page.$$eval('.tab-search-title mark', (m) => m.length)).toBeGreaterThan(0);

    // Escape closes the panel and runs nothing else; the query waits for the next opening.
    await page.keyboard.press('Escape');
    await closed(page);
    expect(await callsOf(page, 'stop_tab')).toEqual([]);
    // The page takes the keyboard back; once the chrome has it again, the hidden field has let
    // it go: nothing typed later lands in it.
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    expect(await page.evaluate(() => document.activeElement?.className ?? '')).not.toContain('tab-search-input');
    await page.keyboard.press('Control+Shift+A');
    await page.waitForSelector('.tab-search.is-open', { timeout: 5000 });
    expect(await page.inputValue('.tab-search-input')).toBe('docs');

    await page.fill('.tab-search-input', 'secret', { timeout: 5000 });
    expect(await texts(page, '.tab-search-window')).toEqual(['Private window']);
    await page.keyboard.press('Enter');
    await closed(page);
    expect(await callsOf(page, 'focus_tab')).toEqual([{ tabId: 'p1' }]);
    // A choice empties the query.
    expect(await page.inputValue('.tab-search-input')).toBe('');
    await page.close();
  });

  it('reopens a closed tab in this window and shows the query when nothing matches', async () => {
    const page = await open({
      get_open_tabs: [],
      get_closed_tabs: [{ url: 'https://old.test/', title: 'Old docs', index: 0, closed_at: 5, favicon: null, pinned: false }],
    });
    await page.keyboard.press('Control+Shift+A');
    await page.waitForSelector('.tab-search.is-open');
    await page.keyboard.type('  nothing  ');
    expect(await page.textContent('.tab-search-empty')).toBe('No open tab or recently closed tab matches “  nothing  ”.');
    expect(await page.textContent('.tab-search-count')).toBe('No matches');
    await page.fill('.tab-search-input', 'old');
    expect(await texts(page, '.tab-search-window')).toEqual(['Closed']);
    await page.click('.tab-search-row');
    await expect.poll(() => callsOf(page, 'create_tab')).toEqual([{ url: 'https://old.test/' }]);
    await page.close();
  });
});

describe('PDF bar', () => {
  const pdf = (id: string, title: string) => tab(id, { title, pdf: true, active: true });

  it('shows the window zoom, drops a stale read, and reads again after a zoom shortcut', async () => {
    const page = await open({ get_tabs: [pdf('tab-1', 'Report.pdf')], zoom_window: 1.1, print_tab: null }, ['get_zoom']);
    await page.waitForSelector('.pdf-bar');
    expect(await page.getAttribute('.pdf-bar-name', 'title')).toBe('Report.pdf');
    expect(await page.textContent('.pdf-bar-zoom')).toBe('-');
    expect(await page.getAttribute('.pdf-bar-zoom', 'aria-label')).toBe('Zoom level');
    await expect.poll(() => heldCount(page, 'get_zoom')).toBe(1);

    // The zoom-in answer arrives before the first read: the read, started earlier, is dropped.
    await page.click('button[aria-label="Zoom in"]');
    await expect.poll(() => page.textContent('.pdf-bar-zoom')).toBe('110%');
    await settleHeld(page, 'get_zoom', 0, 1);
    await page.waitForTimeout(50);
    expect(await page.textContent('.pdf-bar-zoom')).toBe('110%');
    expect(await page.getAttribute('.pdf-bar-zoom', 'aria-label')).toBe('Zoom level 110%');

    // The shortcut's zoom answers first; only then is the level read again.
    await page.keyboard.press('Control+=');
    await expect.poll(() => heldCount(page, 'get_zoom')).toBe(2);
    await settleHeld(page, 'get_zoom', 1, 1.21);
    await expect.poll(() => page.textContent('.pdf-bar-zoom')).toBe('121%');

    await reply(page, 'zoom_window', 1);
    await page.click('.pdf-bar-zoom');
    await expect.poll(() => page.textContent('.pdf-bar-zoom')).toBe('100%');
    await page.click('button[aria-label="Print"]');
    await expect.poll(() => callsOf(page, 'print_tab')).toEqual([{ tabId: 'tab-1' }]);
    expect((await callsOf(page, 'zoom_window')).map((c) => c.direction)).toEqual(['in', 'in', 'reset']);

    // A web page takes the bar away.
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true })]);
    await page.waitForSelector('.pdf-bar', { state: 'detached' });
    await page.close();
  });
});

describe('split view', () => {
  it('enters, offers the other web tabs, chooses one and leaves', async () => {
    const page = await open({
      get_tabs: [
        tab('tab-1', { active: true, title: 'One' }),
        tab('tab-2', { title: '' }),
        tab('tab-3', { target: { kind: 'internal', route: 'history' } }),
        tab('tab-4', { title: 'Four' }),
      ],
      toggle_split_view: true,
    });
    await page.click('button[aria-label="Toggle split screen"]');
    await page.waitForSelector('.split-screen-empty');
    expect(await texts(page, '.split-screen-choice')).toEqual(['https://tab-2.example/', 'Four']);
    await page.click('.split-screen-choice:has-text("Four")');
    await page.waitForSelector('.split-screen-empty', { state: 'detached' });
    expect(await page.getAttribute('button[aria-label="Toggle split screen"]', 'aria-pressed')).toBe('true');
    expect(await page.$$eval('.tab-split-linked', (els) => els.length)).toBe(2);

    await reply(page, 'toggle_split_view', false);
    await page.click('button[aria-label="Toggle split screen"]');
    await expect.poll(() => page.getAttribute('button[aria-label="Toggle split screen"]', 'aria-pressed')).toBe('false');
    expect(await callsOf(page, 'toggle_split_view')).toEqual([{ tabId: '' }, { tabId: 'tab-4' }, {}]);
    await page.close();
  });
});

describe('password-save offer', () => {
  it('shows the offer, keeps it with an error when saving fails, and a new offer clears the error', async () => {
    const page = await open();
    await emit(page, 'password-save-offer', { title: 'Mail', username: '', password: 'pw', url: 'https://mail.test/' });
    await page.waitForSelector('.password-save-offer');
    expect(await page.textContent('.password-save-offer-who')).toBe('https://mail.test/');
    await fail(page, 'vault_add_item', 'vault is locked');
    await page.click('.password-save-offer-button:has-text("Save")');
    await expect.poll(() => page.textContent('.password-save-offer-error')).toBe('Could not save this password.');
    expect(await page.isEnabled('.password-save-offer-button.is-primary')).toBe(true);

    await emit(page, 'password-save-offer', { title: 'Shop', username: 'ada', password: 'pw2', url: 'https://shop.test/' });
    await expect.poll(() => page.textContent('.password-save-offer-who')).toBe('ada');
    expect(await page.$('.password-save-offer-error')).toBeNull();
    await reply(page, 'vault_add_item', { status: 'unlocked' });
    await page.click('.password-save-offer-button.is-primary');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    expect((await callsOf(page, 'vault_add_item')).at(-1)).toEqual({
      title: 'Shop',
      username: 'ada',
      password: 'pw2',
      url: 'https://shop.test/',
    });

    await emit(page, 'password-save-offer', { title: 'X', username: 'x', password: 'p', url: 'https://x.test/' });
    await page.click('.password-save-offer-button:has-text("Not now")');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    await page.close();
  });

  it('says when saving replaces the saved password, and saves only the login', async () => {
    const page = await open();
    await emit(page, 'password-save-offer', { title: 'Mail', username: 'bob', password: 'new', url: 'https://mail.test/', update: true });
    await page.waitForSelector('.password-save-offer');
    expect(await page.textContent('.password-save-offer-title')).toBe('Update the saved password for bob?');
    await emit(page, 'password-save-offer', { title: 'Mail', username: '', password: 'new', url: 'https://mail.test/', update: true });
    await expect.poll(() => page.textContent('.password-save-offer-title')).toBe('Update the saved password?');
    await emit(page, 'password-save-offer', { title: 'Mail', username: 'bob', password: 'new', url: 'https://mail.test/', update: false });
    await expect.poll(() => page.textContent('.password-save-offer-title')).toBe('Save password?');
    await emit(page, 'password-save-offer', { title: 'Mail', username: 'bob', password: 'new', url: 'https://mail.test/', update: true });
    await expect.poll(() => page.textContent('.password-save-offer-title')).toBe('Update the saved password for bob?');
    await reply(page, 'vault_add_item', { status: 'unlocked' });
    await page.click('.password-save-offer-button.is-primary');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    expect((await callsOf(page, 'vault_add_item')).at(-1)).toEqual({ title: 'Mail', username: 'bob', password: 'new', url: 'https://mail.test/' });
    await page.close();
  });

  it('with the vault locked says so and unlocks it to save', async () => {
    const page = await open();
    await emit(page, 'password-save-offer', { title: 'Mail', username: 'ada', password: 'pw ', url: 'https://mail.test/' });
    await page.waitForSelector('.password-save-offer');
    await fail(page, 'vault_add_item', 'Unlock your vault before saving a login.');
    await reply(page, 'vault_snapshot', { status: 'locked' });
    await page.click('.password-save-offer-button:has-text("Save")');
    await expect.poll(() => page.textContent('.password-save-offer-error')).toBe('Unlock your vault to save this password.');
    await reply(page, 'vault_unlock', { status: 'unlocked' });
    await reply(page, 'vault_add_item', { status: 'unlocked' });
    await page.click('.password-save-offer-button:has-text("Unlock and save")');
    await page.waitForSelector('.password-save-offer', { state: 'detached' });
    expect(await callsOf(page, 'vault_unlock')).toHaveLength(1);
    expect((await callsOf(page, 'vault_add_item')).at(-1)).toEqual({ title: 'Mail', username: 'ada', password: 'pw ', url: 'https://mail.test/' });
    await page.close();
  });
});
