// The Downloads page in the router, and the chips, bookmark bar and crash banner in the chrome.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Download } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import { tab as tabOf } from '../support/tabs';
import { replies, settings } from './chromeReplies';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type W = HarnessWindow & { __fixture: { setTarget(t: unknown): void; mount(): void } };
const download = (id: number, over: Partial<Download> = {}): Download => ({
  id,
  url: `https://files.example/${id}`,
  fileName: `file-${id}.bin`,
  path: `/home/u/Downloads/file-${id}.bin`,
  startedAt: Date.UTC(2026, 0, 5, 10, id),
  finishedAt: null,
  state: 'running',
  received: null,
  total: null,
  speed: null,
  failure: null,
  ...over,
});
const tabAt = (url: string) => ({ ...tabOf('t1', { active: true, url }) });
const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => e.textContent?.replace(/\s+/g, ' ').trim()));
const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);

async function downloadsPage(list: Download[], setup: Record<string, unknown> = {}): Promise<Page> {
  const page = await openFixture(browser, 'router', {
    setup: { replies: { get_downloads: list, remove_download: true, clear_downloads: null, create_tab: null, reveal_download: null, ...setup } },
  });
  await page.evaluate(() => (window as unknown as W).__fixture.setTarget({ kind: 'internal', route: 'downloads' }));
  return page;
}

describe('downloads page', () => {
  it('lists the newest first with the actions of each state', async () => {
    const page = await downloadsPage(
      [
        download(1, { state: 'done', finishedAt: 1 }),
        download(2, { state: 'failed', failure: 'the disk is full' }),
        download(3, { received: 512, total: 2048, speed: 256 }),
        download(4, { fileName: '<img src=x onerror="window.__injected=1">' }),
      ],
      {},
    );
    await expect.poll(() => texts(page, '.dl-row .store-row-title')).toEqual([
      '<img src=x onerror="window.__injected=1">',
      'file-3.bin',
      'file-2.bin',
      'file-1.bin',
    ]);
    expect(await texts(page, '.dl-row .mf-badge')).toEqual(['Downloading', 'Downloading', 'Failed', 'Done']);
    expect(await texts(page, '.dl-progress-text')).toEqual(['512 B of 2.0 KB · 256 B/s · 6s left']);
    expect(await page.$eval('.dl-progress-track', (e) => e.getAttribute('aria-valuenow'))).toBe('512');
    expect(await texts(page, '.dl-failure')).toEqual(['the disk is full']);
    const labels = await page.$$eval('.dl-row', (rows) =>
      rows.map((r) => [...r.querySelectorAll('button[aria-label]')].map((b) => b.getAttribute('aria-label'))),
    );
    expect(labels[0]).toEqual(['Cancel <img src=x onerror="window.__injected=1">', 'Remove <img src=x onerror="window.__injected=1"> from this list']);
    expect(labels[1]).toEqual(['Pause file-3.bin', 'Cancel file-3.bin', 'Remove file-3.bin from this list']);
    expect(labels[2]).toEqual(['Retry file-2.bin', 'Remove file-2.bin from this list']);
    expect(labels[3]).toEqual(['Show file-1.bin in folder', 'Remove file-1.bin from this list']);
    expect(await page.$('.dl-row img')).toBeNull();
  });

  it('tells Cancel and Remove apart by icon and tooltip', async () => {
    const page = await downloadsPage([download(1, { received: 512, total: 2048, speed: 256 })]);
    await page.waitForSelector('button[aria-label="Cancel file-1.bin"]');
    const look = (label: string) =>
      page.$eval(`button[aria-label="${label}"]`, (b) => ({ title: b.getAttribute('title'), icon: b.querySelector('svg')?.outerHTML }));
    const cancel = await look('Cancel file-1.bin');
    const remove = await look('Remove file-1.bin from this list');
    expect(cancel.title).toBe('Cancel download');
    expect(remove.title).toBe('Remove from list');
    expect(cancel.icon).toBeTruthy();
    expect(remove.icon).toBeTruthy();
    expect(cancel.icon).not.toEqual(remove.icon);
  });

  it('shows the native text of a failed open or reveal, retries the same record, and re-reads after a removal', async () => {
    const page = await downloadsPage([download(1, { state: 'done', finishedAt: 1 }), download(2, { state: 'cancelled' })], { retry_download: null });
    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('open_download', 'that file is no longer where it was saved'));
    await page.click('.dl-row button.store-row-main');
    await expect.poll(() => texts(page, '.dl-message')).toEqual(['that file is no longer where it was saved']);
    await page.evaluate(() =>
      (window as unknown as W).__harness.bridge.fail('reveal_download', 'no file manager could show it; it is saved at /home/u/Downloads/file-1.bin'),
    );
    await page.click('button[aria-label="Show file-1.bin in folder"]');
    await expect.poll(() => texts(page, '.dl-note')).toEqual(['No file manager could show it; it is saved at /home/u/Downloads/file-1.bin.']);
    await page.click('button[aria-label="Retry file-2.bin"]');
    await expect.poll(() => callsOf(page, 'retry_download')).toEqual([{ id: 2 }]);
    // The same record runs again: no tab opens for its address, and the notice is gone.
    expect(await callsOf(page, 'create_tab')).toEqual([]);
    expect(await texts(page, '.dl-message')).toEqual([]);
    await page.click('button[aria-label="Remove file-1.bin from this list"]');
    await expect.poll(async () => (await callsOf(page, 'get_downloads')).length).toBe(2);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('downloads-changed'));
    await expect.poll(async () => (await callsOf(page, 'get_downloads')).length).toBe(3);
  });

  it('says by its row, as a sentence with a selectable path, why Show in folder showed nothing', async () => {
    const odd = '/home/u/Downloads/<b>bold</b>; rm.bin';
    const page = await downloadsPage([
      download(1, { state: 'done', finishedAt: 1 }),
      download(2, { state: 'done', finishedAt: 2, fileName: 'odd.bin', path: odd }),
    ]);
    const bridge = (cmd: string, text: string) =>
      page.evaluate(([c, t]) => (window as unknown as W).__harness.bridge.fail(c, t), [cmd, text]);
    await bridge('reveal_download', `no file manager could show it; it is saved at ${odd}`);
    await page.click('button[aria-label="Show odd.bin in folder"]');
    await expect.poll(() => texts(page, '.dl-note')).toEqual([`No file manager could show it; it is saved at ${odd}.`]);
    // By the row it concerns, never above the list; the path is text, selectable on its own.
    expect(await page.$$eval('.dl-row', (rows) => rows.map((r) => r.querySelector('.dl-note') !== null))).toEqual([true, false]);
    expect(await texts(page, '.dl-message')).toEqual([]);
    expect(await texts(page, '.dl-path')).toEqual([odd]);
    expect(await page.$('.dl-note b')).toBeNull();
    expect(await page.$eval('.dl-path', (e) => getComputedStyle(e).webkitUserSelect || getComputedStyle(e).userSelect)).toBe('text');
    const selected = await page.$eval('.dl-path', (e) => {
      const range = document.createRange();
      range.selectNodeContents(e);
      const selection = window.getSelection()!;
      selection.removeAllRanges();
      selection.addRange(range);
      return selection.toString();
    });
    expect(selected).toBe(odd);

    // Another reason gets its capital and full stop too; asking again clears the old note.
    await bridge('reveal_download', 'that file is no longer where it was saved');
    await page.click('button[aria-label="Show file-1.bin in folder"]');
    await expect.poll(() => texts(page, '.dl-note')).toEqual([`No file manager could show it; it is saved at ${odd}.`, 'That file is no longer where it was saved.']);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('reveal_download', null));
    await page.click('button[aria-label="Show odd.bin in folder"]');
    await expect.poll(() => texts(page, '.dl-note')).toEqual(['That file is no longer where it was saved.']);
  });

  it('keeps its rows still while a running download re-reads the list', async () => {
    const page = await downloadsPage([download(1, { received: 512, total: 2048, speed: 256 })]);
    await page.waitForSelector('button[aria-label="Cancel file-1.bin"]');
    const top = () => page.$eval('button[aria-label="Cancel file-1.bin"]', (b) => b.getBoundingClientRect().top);
    const before = await top();
    await page.evaluate(() => {
      const bridge = (window as unknown as W).__harness.bridge;
      bridge.hold('get_downloads');
      bridge.emit('downloads-changed');
    });
    await expect.poll(async () => (await callsOf(page, 'get_downloads')).length).toBe(2);
    expect(await texts(page, '.ip-section-hint')).toEqual([]);
    expect(await top()).toBe(before);
  });

  it('says when the list cannot be read, and shows the empty state for no downloads', async () => {
    const failed = await downloadsPage([]);
    await failed.evaluate(() => {
      const bridge = (window as unknown as W).__harness.bridge;
      bridge.fail('get_downloads', 'no store');
      bridge.emit('downloads-changed');
    });
    await expect.poll(() => texts(failed, '.ip-section-hint')).toEqual(['Could not read downloads: no store']);
    expect(await failed.$('.ip-empty')).toBeNull();
    const empty = await downloadsPage([]);
    await expect.poll(() => texts(empty, '.ip-empty-title')).toEqual(['No downloads yet']);
  });
});

async function chrome(over: Record<string, unknown>, viewport?: { width: number; height: number }): Promise<Page> {
  const page = await openFixture(browser, 'chrome', { setup: { replies: replies({ create_tab: null, ...over }) }, viewport });
  await page.evaluate(() => (window as unknown as W).__fixture.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

describe('download chips', () => {
  it('chips the first two downloads, counts the rest and dismisses a finished one', async () => {
    const now = Date.now();
    const page = await chrome({
      get_downloads: [
        download(1, { state: 'done', finishedAt: now + 60_000 }),
        download(2, { received: 512, total: 2048, speed: 256 }),
        download(3),
      ],
    });
    await expect.poll(() => texts(page, '.dl-chip-name')).toEqual(['file-1.bin', 'file-2.bin']);
    expect(await texts(page, '.dl-chip-detail')).toEqual(['Done', '512 B of 2.0 KB · 6s left']);
    expect(await page.$eval('.dl-chip-bar-fill', (e) => (e as HTMLElement).style.width)).toBe('25%');
    expect(await texts(page, '.dl-shelf-more')).toEqual(['+1 more']);
    expect(await page.$$eval('.dl-chip-close', (els) => els.length)).toBe(1);
    await page.focus('.dl-chip-close');
    await page.keyboard.press('Enter');
    await expect.poll(() => texts(page, '.dl-chip-name')).toEqual(['file-2.bin', 'file-3.bin']);
    expect(await callsOf(page, 'create_tab')).toEqual([]);
    await page.click('.dl-chip >> nth=0');
    expect(await callsOf(page, 'create_tab')).toEqual([{ url: 'tovrelin//downloads' }]);
  });

  it('goes to the open Downloads tab instead of opening another', async () => {
    const { tab } = await import('../support/tabs');
    const page = await chrome({
      get_downloads: [download(1, { received: 512, total: 2048, speed: 256 })],
      get_tabs: [
        tab('t1', { active: true }),
        tab('t2', { target: { kind: 'internal', route: 'downloads' }, url: 'tovrelin//downloads', title: 'Downloads' }),
      ],
    });
    await page.waitForSelector('.dl-chip');
    await page.click('.dl-chip');
    await expect.poll(() => callsOf(page, 'activate_tab')).toEqual([{ tabId: 't2' }]);
    expect(await callsOf(page, 'create_tab')).toEqual([]);
  });

  it('fits the time left of a large, slow download in its chip', async () => {
    const GB = 1024 ** 3;
    const page = await chrome({
      get_downloads: [
        download(1, { fileName: 'a-rather-long-installer-name.iso', received: 1023 * 1024 ** 2, total: 1000 * GB, speed: 1023 * 1024 }),
        download(2, { received: 1023 * 1024, total: 1023 * 1024 ** 2, speed: 30 * 1024 }),
      ],
    });
    await page.waitForSelector('.dl-chip-detail');
    const details = await page.$$eval('.dl-chip-detail', (els) =>
      els.map((e) => ({ text: e.textContent, cut: e.scrollWidth > e.clientWidth })),
    );
    expect(details).toEqual([
      { text: '1023 MB of 1000 GB · 284.4 h left', cut: false },
      { text: '1023 KB of 1023 MB · 9.7 h left', cut: false },
    ]);
    // The whole status, speed included, stays in the tooltip.
    expect(await page.$eval('.dl-chip', (e) => e.getAttribute('title'))).toBe(
      'a-rather-long-installer-name.iso - 1023 MB of 1000 GB · 1023 KB/s · 284.4 h left',
    );
  });
});

// The toolbar's controls at the window's width, each as a box; pairs that overlap (neither
// holding the other) and controls that leave the window.
async function crowded(page: Page) {
  return page.evaluate(() => {
    const controls = [
      ...document.querySelectorAll<HTMLElement>(
        '.toolbar button, .toolbar input:not([type="hidden"]), .toolbar select, .toolbar .bookmark-folder-pick, .toolbar .address-bar, .toolbar .dl-shelf',
      ),
    ].filter((e) => {
      const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && getComputedStyle(e).visibility !== 'hidden';
    });
    const name = (e: HTMLElement) => e.getAttribute('aria-label') ?? e.className;
    const overlaps: string[] = [];
    for (const [i, a] of controls.entries()) {
      for (const b of controls.slice(i + 1)) {
        if (a.contains(b) || b.contains(a)) continue;
        const ra = a.getBoundingClientRect();
        const rb = b.getBoundingClientRect();
        const x = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
        const y = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
        if (x > 0.5 && y > 0.5) overlaps.push(`${name(a)} / ${name(b)}`);
      }
    }
    const outside = controls
      .filter((e) => {
        const r = e.getBoundingClientRect();
        return r.left < -0.5 || r.right > window.innerWidth + 0.5;
      })
      .map(name);
    return { width: window.innerWidth, overlaps, outside };
  });
}

describe('download chips in the toolbar', () => {
  const page1 = tabAt('https://docs.example/guide/getting-started');
  const running = (id: number, fileName: string) =>
    download(id, { fileName, received: 1023 * 1024, total: 1023 * 1024 ** 2, speed: 30 * 1024 });

  it.each([
    ['a bookmarked page', { get_bookmarks: [{ id: 1, url: page1.url, title: 'Guide', folder: null, added_at: 1, position: 0 }] }, 1],
    ['a page that is not bookmarked, with folders to choose', { get_bookmark_folders: [{ id: 1, name: 'Work', parent: null }] }, 1],
    ['two downloads and more', {}, 3],
  ])('take room of their own beside %s', async (_what, over, count) => {
    const page = await chrome({
      get_tabs: [page1],
      get_downloads: Array.from({ length: count }, (_, i) => running(i + 1, `a-rather-long-installer-name-${i + 1}.iso`)),
      ...over,
    });
    await page.waitForSelector('.dl-chip');
    await page.waitForSelector('.bookmark-star');
    if ('get_bookmark_folders' in over) await page.waitForSelector('.bookmark-folder-pick');
    expect(await crowded(page)).toEqual({ width: 1100, overlaps: [], outside: [] });
    // The star takes its own click.
    await page.click('.bookmark-star');
    expect(await callsOf(page, 'create_tab')).toEqual([]);
  });
});

describe('the toolbar in a narrow window', () => {
  // A sign-in popup a page asked for at 500 by 400 pixels, and a window the user made narrow:
  // the address bar gives up its room so the buttons at the end (the vault, the side panel) stay
  // in the window, within reach.
  const popup = { kind: 'popup', chrome: 'minimal', isPrivate: false, platform: 'linux' };
  it.each([
    ['a popup', { window_info: popup }, 500],
    ['a browser window made narrow', {}, 420],
  ])('keeps every control of %s inside the window', async (_what, over, width) => {
    const signIn = tabAt('https://accounts.example/sign-in?continue=https%3A%2F%2Fshop.example%2F');
    const page = await chrome({ get_tabs: [signIn], ...over }, { width, height: 400 });
    await page.waitForSelector('.toolbar [aria-label="Side panel"]');
    expect(await crowded(page)).toEqual({ width, overlaps: [], outside: [] });
    const root = () => document.documentElement.scrollWidth <= document.documentElement.clientWidth;
    expect(await page.evaluate(root)).toBe(true);
  });
});

describe('bookmark bar and crash banner', () => {
  it('walks into a folder and back, and opens a bookmark in this tab', async () => {
    const page = await chrome({
      get_browser_settings: settings({ showBookmarksBar: true }),
      get_tabs: [{ ...(await import('../support/tabs')).tab('t1', { active: true }) }],
      get_bookmark_folders: [
        { id: 1, name: 'Work', parent: null },
        { id: 2, name: 'Deep', parent: 1 },
      ],
      get_bookmarks: [
        { id: 5, url: 'https://top.example/', title: '', folder: null, added_at: 0, position: 0 },
        { id: 6, url: 'https://work.example/', title: 'Work site', folder: 1, added_at: 0, position: 0 },
      ],
    });
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Work', 'https://top.example/']);
    expect(await page.$eval('.bookmark-bar-item.is-folder', (e) => e.getAttribute('title'))).toBe('Work (1)');
    await page.click('.bookmark-bar-item.is-folder');
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Deep', 'Work site']);
    expect(await texts(page, '.bookmark-bar-back')).toEqual(['Bookmarks']);
    await page.click('.bookmark-bar-item.is-folder');
    await expect.poll(() => texts(page, '.bookmark-bar-back')).toEqual(['Work']);
    expect(await texts(page, '.bookmark-bar-hint')).toEqual(['This folder is empty.']);
    await page.click('.bookmark-bar-back');
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Work', 'https://top.example/']);
    await page.click('.bookmark-bar-item:not(.is-folder)');
    await expect.poll(() => callsOf(page, 'navigate_tab')).toEqual([{ tabId: 't1', url: 'https://top.example/' }]);
  });

  it('refuses a bookmark the browser will not load with a note, and never sends its text to be searched', async () => {
    const page = await chrome({
      get_browser_settings: settings({ showBookmarksBar: true }),
      get_tabs: [{ ...(await import('../support/tabs')).tab('t1', { active: true }) }],
      get_bookmark_folders: [],
      get_bookmarks: [
        { id: 5, url: 'javascript:alert(1)', title: 'Script', folder: null, added_at: 0, position: 0 },
        { id: 6, url: 'https://web.example/', title: 'Web', folder: null, added_at: 0, position: 0 },
      ],
    });
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Script', 'Web']);
    await page.click('.bookmark-bar-item:has-text("Script")');
    await expect.poll(() => texts(page, '.bookmark-bar-note')).toEqual(['This bookmark is not a web page address, so it was not opened.']);
    expect(await callsOf(page, 'navigate_tab')).toEqual([]);
    expect(await callsOf(page, 'create_tab')).toEqual([]);
    await page.click('.bookmark-bar-item:has-text("Web")');
    await expect.poll(() => callsOf(page, 'navigate_tab')).toEqual([{ tabId: 't1', url: 'https://web.example/' }]);
    expect(await texts(page, '.bookmark-bar-note')).toEqual([]);
  });

  it('shows the bar when a damaged profile repeats a bookmark or folder id, and the chips when a download repeats', async () => {
    const page = await chrome({
      get_browser_settings: settings({ showBookmarksBar: true }),
      get_bookmark_folders: [
        { id: 1, name: 'Work', parent: null },
        { id: 1, name: 'Work again', parent: null },
      ],
      get_bookmarks: [
        { id: 5, url: 'https://top.example/', title: 'Top', folder: null, added_at: 0, position: 0 },
        { id: 5, url: 'https://twin.example/', title: 'Twin', folder: null, added_at: 0, position: 1 },
        { id: 6, url: 'https://other.example/', title: 'Other', folder: null, added_at: 0, position: 2 },
      ],
      get_downloads: [download(3), download(3, { fileName: 'twin.bin' })],
    });
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Work', 'Top', 'Other']);
    await expect.poll(() => texts(page, '.dl-chip-name')).toEqual(['file-3.bin']);
  });

  const reopened = 'Tovrelin did not close properly last time. Your tabs were kept and are open again - nothing was lost. Open history';
  const crashedOnly = 'Tovrelin did not close properly last time. Open history';
  const privateWindow = { kind: 'incognito', chrome: 'full', isPrivate: true, platform: 'linux' };
  it.each([
    ['a window of the start that reopened the tabs', 'restore', true, {}, reopened],
    ['a window with startup newTab', 'newTab', false, {}, crashedOnly],
    // The native side no longer speaks of the reopened tabs: the history was cleared since.
    ['a window opened after the history was cleared', 'restore', false, {}, crashedOnly],
    ['a private window, which keeps nothing', 'restore', false, { window_info: privateWindow }, crashedOnly],
  ])('after an unclean run, %s says only what is true', async (_what, startup, tabsReopened, over, text) => {
    const page = await chrome({
      crash_banner: true,
      get_browser_settings: settings({ startup }),
      crashed_tabs_reopened: tabsReopened,
      ...over,
    });
    await expect.poll(() => texts(page, '.crash-banner')).toEqual([text]);
    await page.click('.crash-banner button:has-text("Open history")');
    await expect.poll(() => page.$('.crash-banner')).toBeNull();
    expect(await callsOf(page, 'create_tab')).toEqual([{ url: 'tovrelin//history' }]);
  });

  // The native side says the window is not one of the start's: opened later in the run.
  it('shows no banner in a window opened later in the run, nor offers the kept tabs there', async () => {
    const page = await chrome({
      crash_banner: false,
      get_browser_settings: settings({ startup: 'newTab', showBookmarksBar: true }),
      get_bookmarks: [{ id: 5, url: 'https://top.example/', title: 'Top', folder: null, added_at: 0, position: 0 }],
      crashed_session: { windows: 1, tabs: 3 },
      crashed_tabs_reopened: true,
    });
    await expect.poll(() => callsOf(page, 'crash_banner').then((c) => c.length)).toBe(1);
    // The chrome's reads of its mount have all been answered and drawn.
    await expect.poll(() => texts(page, '.bookmark-bar-item')).toEqual(['Top']);
    expect(await page.$('.crash-banner')).toBeNull();
    expect(await callsOf(page, 'crashed_session')).toEqual([]);
    expect(await callsOf(page, 'crashed_tabs_reopened')).toEqual([]);
  });

  it('offers the tabs kept aside after a crash that this start did not reopen', async () => {
    const page = await chrome({
      crash_banner: true,
      get_browser_settings: settings({ startup: 'newTab' }),
      crashed_session: { windows: 2, tabs: 7 },
      restore_crashed_session: true,
    });
    await expect
      .poll(() => texts(page, '.crash-banner'))
      .toEqual(['Tovrelin did not close properly last time. The 7 tabs open then were kept. Restore tabs Open history']);
    await page.click('.crash-banner button:has-text("Restore tabs")');
    await expect.poll(() => page.$('.crash-banner')).toBeNull();
    expect(await callsOf(page, 'restore_crashed_session')).toHaveLength(1);
    expect(await callsOf(page, 'discard_crashed_session')).toEqual([]);
  });

  it('goes once the kept tabs are gone elsewhere, as with the history', async () => {
    const page = await chrome({
      crash_banner: true,
      get_browser_settings: settings({ startup: 'newTab' }),
      crashed_session: { windows: 1, tabs: 4 },
    });
    await expect
      .poll(() => texts(page, '.crash-banner'))
      .toEqual(['Tovrelin did not close properly last time. The 4 tabs open then were kept. Restore tabs Open history']);
    // Kept tabs that changed but are still there are still offered.
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('crashed_session', { windows: 1, tabs: 3 }));
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('crashed-session-changed', null));
    await expect
      .poll(() => texts(page, '.crash-banner'))
      .toEqual(['Tovrelin did not close properly last time. The 3 tabs open then were kept. Restore tabs Open history']);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('crashed_session', null));
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('crashed-session-changed', null));
    await expect.poll(() => page.$('.crash-banner')).toBeNull();
    expect(await callsOf(page, 'crashed_session')).toHaveLength(3);
    expect(await callsOf(page, 'discard_crashed_session')).toEqual([]);
    expect(await callsOf(page, 'restore_crashed_session')).toEqual([]);
  });

  it.each([
    ['newTab', 1],
    ['restore', 0],
  ])('closed after a start with startup %s, lets the kept tabs go only if it offered them', async (startup, discards) => {
    const page = await chrome({
      crash_banner: true,
      get_browser_settings: settings({ startup }),
      crashed_session: { windows: 1, tabs: 1 },
      // A start that restores its session reopened the crashed run's tabs.
      crashed_tabs_reopened: startup === 'restore',
      discard_crashed_session: null,
    });
    const offered = startup === 'newTab' ? ' The tab open then was kept. Restore tabs' : ' Your tabs were kept and are open again - nothing was lost.';
    await expect
      .poll(() => texts(page, '.crash-banner'))
      .toEqual([`Tovrelin did not close properly last time.${offered} Open history`]);
    await page.click('.crash-banner-close');
    await expect.poll(() => page.$('.crash-banner')).toBeNull();
    await expect.poll(() => callsOf(page, 'discard_crashed_session').then((c) => c.length)).toBe(discards);
    expect(await callsOf(page, 'restore_crashed_session')).toEqual([]);
  });
});
