// The bookmarks page in Chromium against a small in-page bookmark store behind the mock bridge:
// folders, search, editing, drag and drop, and import and export with their sentences.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

interface Seed {
  bookmarks: { id: number; url: string; title: string; folder: number | null }[];
  folders: { id: number; name: string; parent: number | null }[];
}

const seed: Seed = {
  folders: [
    { id: 1, name: 'Work', parent: null },
    { id: 2, name: 'Reading', parent: null },
    { id: 3, name: 'Deep', parent: 1 },
  ],
  bookmarks: [
    { id: 10, url: 'https://a.example/', title: 'Alpha', folder: null },
    { id: 11, url: 'https://b.example/', title: 'Beta', folder: null },
    { id: 12, url: 'https://c.example/', title: '', folder: null },
    { id: 20, url: 'https://work.example/one', title: 'Work one', folder: 1 },
    { id: 21, url: 'https://work.example/two', title: 'Work two', folder: 1 },
  ],
};

type W = HarnessWindow & { __store: Seed };

// Opens the page over a store that answers the bookmark commands as the native side does (moves
// go to the end of the target folder, reorders take an insertion slot), then mounts it.
async function open(data: Seed = seed, setup?: (page: Page) => Promise<void>): Promise<Page> {
  const page = await openFixture(browser, 'bookmarks-page');
  await page.evaluate((initial) => {
    const w = window as unknown as W;
    w.__store = structuredClone(initial);
    const b = w.__harness.bridge;
    const list = () => {
      const s = w.__store;
      const byFolder = (f: number | null) => s.bookmarks.filter((m) => m.folder === f);
      const order = [null, ...s.folders.map((f) => f.id).sort((x, y) => x - y)];
      return order.flatMap(byFolder).map((m) => ({ ...m, added_at: 1700000000000, position: 0 }));
    };
    b.handle('get_bookmarks', list);
    b.handle('get_bookmark_folders', () => w.__store.folders);
    b.handle('move_bookmark', ({ id, folder }) => {
      const s = w.__store;
      const i = s.bookmarks.findIndex((m) => m.id === id);
      const [m] = s.bookmarks.splice(i, 1);
      m.folder = folder as number | null;
      s.bookmarks.push(m);
      return true;
    });
    b.handle('reorder_bookmark', ({ id, index }) => {
      const s = w.__store;
      const m = s.bookmarks.find((x) => x.id === id)!;
      const siblings = s.bookmarks.filter((x) => x.folder === m.folder);
      const from = siblings.indexOf(m);
      const slot = index as number;
      if (slot === from || slot === from + 1 || slot > siblings.length) return false;
      siblings.splice(from, 1);
      siblings.splice(slot > from ? slot - 1 : slot, 0, m);
      s.bookmarks = [...s.bookmarks.filter((x) => x.folder !== m.folder), ...siblings];
      return true;
    });
    b.handle('rename_bookmark', ({ id, title }) => {
      w.__store.bookmarks.find((x) => x.id === id)!.title = String(title);
      return true;
    });
    b.handle('create_bookmark_folder', ({ name, parent }) => {
      const folder = { id: 100 + w.__store.folders.length, name: String(name), parent: parent as number | null };
      w.__store.folders.push(folder);
      return folder;
    });
    b.handle('delete_bookmark_folder', ({ id }) => {
      const s = w.__store;
      s.folders = s.folders.filter((f) => f.id !== id);
      for (const m of s.bookmarks) if (m.folder === id) m.folder = null;
      return true;
    });
  }, data);
  if (setup) await setup(page);
  await page.evaluate(() => (window as unknown as W).__fixture!.mount());
  await page.waitForSelector('.ip-page');
  await page.waitForFunction(() => !document.body.textContent!.includes('Loading…'));
  return page;
}

const rowTitles = (page: Page) =>
  page.$$eval('.bm-list > li', (rows) => rows.map((r) => r.querySelector('.store-row-title')?.textContent?.trim() ?? '(new)'));
const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);
const notice = (page: Page) => page.$eval('.bm-notice > span', (el) => el.textContent).catch(() => null);

describe('folders and rows', () => {
  it('shows the top level folders first, counts, and opens a nested folder with its trail', async () => {
    const page = await open();
    expect(await rowTitles(page)).toEqual(['Work', 'Reading', 'Alpha', 'Beta', 'https://c.example/']);
    expect(await page.textContent('.bm-folder-row:first-child .bm-folder-count')).toBe('2 pages');
    expect(await page.$('.bm-trail')).toBeNull();
    expect(await page.textContent('.bm-counts')).toContain('5 saved');
    await page.click('.bm-folder-main:has-text("Work")');
    await expect.poll(() => rowTitles(page)).toEqual(['Deep', 'Work one', 'Work two']);
    await page.click('.bm-folder-main:has-text("Deep")');
    await expect.poll(() => page.$$eval('.bm-crumb', (c) => c.map((x) => x.textContent))).toEqual(['All bookmarks', 'Work', 'Deep']);
    expect(await page.textContent('.ip-empty-title')).toBe('This folder is empty');
    await page.click('.bm-crumb:has-text("All bookmarks")');
    await expect.poll(() => rowTitles(page)).toEqual(['Work', 'Reading', 'Alpha', 'Beta', 'https://c.example/']);
  });

  it('a damaged profile that repeats an id still shows its list, the first record of each id', async () => {
    const page = await open({
      folders: [...seed.folders, { id: 2, name: 'Reading twin', parent: null }],
      bookmarks: [...seed.bookmarks, { id: 10, url: 'https://twin.example/', title: 'Twin', folder: null }],
    });
    expect(await rowTitles(page)).toEqual(['Work', 'Reading', 'Alpha', 'Beta', 'https://c.example/']);
  });

  it('a bookmark without a title goes by its address; pressing a row opens it in this tab', async () => {
    const page = await open();
    expect(await page.getAttribute('.bm-row:has-text("c.example") button[aria-label^="Rename"]', 'aria-label')).toBe(
      'Rename https://c.example/',
    );
    await page.click('.bm-row-main:has-text("Beta")');
    expect(await page.evaluate(() => (window as unknown as W).__fixture!.opened())).toEqual(['https://b.example/']);
  });

  it('a bookmark the browser will not load is refused with a note, never opened as typed text', async () => {
    const page = await open({
      folders: [],
      bookmarks: [
        { id: 1, url: 'javascript:alert(document.cookie)', title: 'Script', folder: null },
        { id: 2, url: 'data:text/html,hello', title: 'Data', folder: null },
        { id: 3, url: 'file:///etc/passwd', title: 'File', folder: null },
        { id: 4, url: 'HTTPS://Example.COM/x', title: 'Web', folder: null },
      ],
    });
    for (const title of ['Script', 'Data', 'File']) await page.click(`.bm-row-main:has-text("${title}")`);
    expect(await page.evaluate(() => (window as unknown as W).__fixture!.opened())).toEqual([]);
    expect(await notice(page)).toBe('This bookmark is not a web page address, so it was not opened.');
    await page.click('.bm-row-main:has-text("Web")');
    expect(await page.evaluate(() => (window as unknown as W).__fixture!.opened())).toEqual(['https://example.com/x']);
  });

  it('renames with Enter, leaves on Escape without a command, and ignores blanks', async () => {
    const page = await open();
    await page.click('button[aria-label="Rename Alpha"]');
    await page.keyboard.press('Escape');
    expect(await page.$('.bm-edit')).toBeNull();
    await page.click('button[aria-label="Rename Alpha"]');
    await page.fill('.bm-edit', '   ');
    await page.keyboard.press('Enter');
    expect(await calls(page, 'rename_bookmark')).toEqual([]);
    await page.click('button[aria-label="Rename Alpha"]');
    await page.fill('.bm-edit', '  First  ');
    await page.keyboard.press('Enter');
    await expect.poll(() => rowTitles(page)).toContain('First');
    expect(await calls(page, 'rename_bookmark')).toEqual([{ id: 10, title: 'First' }]);
    // The keyboard stays on the row after Enter.
    expect(await page.evaluate(() => document.activeElement?.classList.contains('bm-row-main'))).toBe(true);
  });

  it('Up and Down move the keyboard between rows, and Enter opens the row', async () => {
    const page = await open();
    await page.focus('.bm-folder-main:has-text("Work")');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const focused = () => page.evaluate(() => document.activeElement?.querySelector('.store-row-title')?.textContent);
    expect(await focused()).toBe('Alpha');
    await page.keyboard.press('ArrowUp');
    expect(await focused()).toBe('Reading');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp'); // stays on the first row
    expect(await focused()).toBe('Work');
    await page.focus('.bm-row-main:has-text("Beta")');
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => (window as unknown as W).__fixture!.opened())).toEqual(['https://b.example/']);
  });

  it('a new folder is made in the folder shown; deleting the folder shown elsewhere returns to the top', async () => {
    const page = await open();
    await page.click('.bm-folder-main:has-text("Work")');
    await page.click('button:has-text("New folder")');
    await page.click('button:has-text("New folder")'); // pressing again changes nothing
    expect(await page.$$('.bm-edit')).toHaveLength(1);
    expect(await page.$('.bm-trail')).not.toBeNull();
    await page.fill('.bm-edit', 'Later');
    await page.keyboard.press('Enter');
    expect(await calls(page, 'create_bookmark_folder')).toEqual([{ name: 'Later', parent: 1 }]);
    await expect.poll(() => rowTitles(page)).toEqual(['Deep', 'Later', 'Work one', 'Work two']);
    await page.evaluate(() => {
      const w = window as unknown as W;
      w.__store.folders = w.__store.folders.filter((f) => f.id !== 1);
      w.__harness.bridge.emitElsewhere('bookmarks-changed');
    });
    await expect.poll(() => page.$('.bm-trail')).toBeNull();
    expect(await rowTitles(page)).toContain('Reading');
  });

  it('a failing command keeps the list and a failing read shows its sentence over the last good list', async () => {
    const page = await open();
    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('remove_bookmark', 'disk full'));
    await page.click('button[aria-label="Remove bookmark: Alpha"]');
    await expect.poll(() => calls(page, 'remove_bookmark')).toHaveLength(1);
    expect(await rowTitles(page)).toContain('Alpha');
    await page.evaluate(() => {
      const b = (window as unknown as W).__harness.bridge;
      b.fail('get_bookmarks', 'store is locked');
      b.emit('bookmarks-changed');
    });
    await expect.poll(() => page.textContent('.ip-page')).toContain('Could not read bookmarks: store is locked');
    expect(await rowTitles(page)).toContain('Alpha');
  });
});

describe('search', () => {
  it('lists matches from every folder with their place, hides folders and offers no drag', async () => {
    const page = await open();
    await page.fill('.bm-search', ' WORK ');
    await expect.poll(() => page.textContent('.ip-section-hint')).toBe('2 matches across every folder.');
    expect(await rowTitles(page)).toEqual(['Work one', 'Work two']);
    expect(await page.$$eval('.bm-where', (w) => w.map((x) => x.textContent))).toEqual(['Work · ', 'Work · ']);
    expect(await page.$$eval('.bm-row', (rows) => rows.map((r) => r.getAttribute('draggable')))).toEqual(['false', 'false']);
    expect(await page.getAttribute('.bm-search', 'placeholder')).toBe('Searching every folder…');
    await page.fill('.bm-search', 'alph');
    await expect.poll(() => page.textContent('.bm-where')).toBe('Top level · ');
    await page.fill('.bm-search', 'zzz');
    await expect.poll(() => page.textContent('.ip-section-hint')).toBe('Nothing matches “zzz”.');
    expect(await page.textContent('.ip-empty-title')).toBe('No bookmarks yet');
  });
});

describe('drag and drop', () => {
  it('a bookmark dropped on a folder moves into it', async () => {
    const page = await open();
    await page.dragAndDrop('.bm-row:has-text("Beta")', '.bm-folder-main:has-text("Reading")');
    await expect.poll(() => calls(page, 'move_bookmark')).toEqual([{ id: 11, folder: 2 }]);
    expect(await calls(page, 'reorder_bookmark')).toEqual([]);
    await expect.poll(() => rowTitles(page)).toEqual(['Work', 'Reading', 'Alpha', 'https://c.example/']);
    expect(await page.textContent('.bm-folder-main:has-text("Reading") .bm-folder-count')).toBe('1 page');
  });

  it('a bookmark dropped above the first sends index 0, and among the folder rows too', async () => {
    const page = await open();
    await page.dragAndDrop('.bm-row:has-text("https://c.example/")', '.bm-row:has-text("Alpha")', {
      targetPosition: { x: 4, y: 2 },
    });
    await expect.poll(() => calls(page, 'reorder_bookmark')).toEqual([{ id: 12, index: 0 }]);
    await expect.poll(() => rowTitles(page)).toEqual(['Work', 'Reading', 'https://c.example/', 'Alpha', 'Beta']);
    // Outside the folder's main button (its action area) the list takes the drop.
    await page.dragAndDrop('.bm-row:has-text("Beta")', '.bm-folder-row:has-text("Work") .ip-row-actions', {
      targetPosition: { x: 1, y: 1 },
    });
    await expect.poll(() => calls(page, 'reorder_bookmark')).toEqual([{ id: 12, index: 0 }, { id: 11, index: 0 }]);
  });
});

describe('import and export', () => {
  it('reports the outcomes of file import and export with their sentences', async () => {
    const page = await open(seed, async (p) => {
      await p.evaluate(() => {
        const b = (window as unknown as W).__harness.bridge;
        b.reply('pick_bookmarks_file', 1);
        b.reply('pick_bookmarks_export_path', 3);
      });
    });
    await page.click('button:has-text("Import from file")');
    await expect.poll(() => notice(page)).toBe('Imported 1 page.');
    await page.click('button:has-text("Export")');
    await expect.poll(() => notice(page)).toBe('Exported 3 pages.');
    // A cancelled dialog leaves the notice and still reads the lists again.
    const reads = (await calls(page, 'get_bookmarks')).length;
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('pick_bookmarks_file', null));
    await page.click('button:has-text("Import from file")');
    await expect.poll(async () => (await calls(page, 'get_bookmarks')).length).toBe(reads + 1);
    expect(await notice(page)).toBe('Exported 3 pages.');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('pick_bookmarks_file', 'no bookmarks found in this file'));
    await page.click('button:has-text("Import from file")');
    await expect.poll(() => notice(page)).toBe('Could not import: no bookmarks found in this file');
    await page.click('.bm-notice-close');
    expect(await page.$('.bm-notice')).toBeNull();
  });

  it('export is disabled with folders but no bookmarks', async () => {
    const page = await open({ folders: [{ id: 1, name: 'Empty', parent: null }], bookmarks: [] });
    expect(await page.isDisabled('button:has-text("Export")')).toBe(true);
  });

  it('finds other browsers, imports one and says so', async () => {
    const found = [
      { browser: 'Brave', profile: 'Default', path: '/h/.config/BraveSoftware/Brave-Browser/Default/Bookmarks', count: 1 },
      { browser: 'Brave', profile: 'Profile 1', path: '/h/.config/BraveSoftware/Brave-Browser/Profile 1/Bookmarks', count: 4 },
    ];
    const page = await open(seed, async (p) => {
      await p.evaluate((answer) => {
        const b = (window as unknown as W).__harness.bridge;
        b.reply('find_browser_bookmarks', answer);
        b.reply('import_found_bookmarks', 4);
      }, found);
    });
    expect(await page.textContent('.bm-look')).toContain('Look for browsers');
    expect(await page.textContent('.bm-bring')).toContain('Nothing is copied until you choose one');
    expect(await page.textContent('.bm-bring')).not.toContain('bookmarks.html');
    await page.click('.bm-look');
    await expect.poll(() => page.$$eval('.bm-found .store-row', (r) => r.length)).toBe(2);
    expect(await page.$$eval('.bm-found-profile', (p) => p.map((x) => x.textContent))).toEqual(['Default', 'Profile 1']);
    expect(await page.$$eval('.bm-found .store-row-url', (p) => p.map((x) => x.textContent))).toEqual(['1 bookmark', '4 bookmarks']);
    expect(await page.textContent('.bm-look')).toContain('Look again');
    await page.click('.bm-found .store-row:nth-child(2) button:has-text("Import")');
    await expect.poll(() => notice(page)).toBe('Imported 4 pages from Brave.');
    expect(await calls(page, 'import_found_bookmarks')).toEqual([{ path: found[1].path }]);
    await expect.poll(async () => (await calls(page, 'find_browser_bookmarks')).length).toBe(2);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('import_found_bookmarks', 'gone'));
    await page.click('.bm-found .store-row:nth-child(1) button:has-text("Import")');
    await expect.poll(() => notice(page)).toBe('Could not import from Brave: gone');
  });

  it('says when no browser is found', async () => {
    const page = await open(seed, async (p) => {
      await p.evaluate(() => (window as unknown as W).__harness.bridge.reply('find_browser_bookmarks', []));
    });
    await page.click('.bm-look');
    await expect.poll(() => notice(page)).toBe(
      'No Chromium-based bookmarks found on this machine. You can still choose a file to import.',
    );
    expect(await page.$('.bm-found')).toBeNull();
    expect(await page.textContent('.bm-look')).toContain('Look again');
  });
});
