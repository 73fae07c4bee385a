// Bookmarks brought in and taken out: a Chromium-family bookmarks file imported from a chosen
// path, another browser's profile found and imported from the Bookmarks page, the tree shown on
// the page, a bookmark the browser will not load refused with a note rather than searched, an
// export, and the export imported into a fresh profile giving the same tree.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { journey } from '../lib/journey.mjs';
import { passSetup, press } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const link = (name, url) => ({ type: 'url', name, url, date_added: '13300000000000000' });
const chromiumFile = (bar) => ({
  version: 1,
  roots: {
    bookmark_bar: { type: 'folder', name: 'Bookmarks bar', children: bar },
    other: { type: 'folder', name: 'Other bookmarks', children: [] },
    synced: { type: 'folder', name: 'Mobile bookmarks', children: [] },
  },
});

// The tree as a user sees it: each folder's path with its bookmarks in their order.
async function tree(browser) {
  const folders = await browser.invoke('get_bookmark_folders');
  const byId = new Map(folders.map((f) => [f.id, f]));
  const path = (id) => {
    const names = [];
    for (let at = byId.get(id); at; at = byId.get(at.parent)) names.unshift(at.name);
    return names.join('/');
  };
  const out = {};
  for (const b of await browser.invoke('get_bookmarks')) {
    const where = b.folder === null ? '' : path(b.folder);
    (out[where] ??= []).push(`${b.title} <${b.url}>`);
  }
  return out;
}

// The text of the first element that matches, in the driven interface; null when none.
const textOf = (browser, css) =>
  browser.session.execute('return document.querySelector(arguments[0])?.textContent ?? null;', css);

// Waits until the first element matching `css` reads `want`; a timeout names what it read.
async function reads(browser, css, want) {
  let seen = null;
  await waitFor(`${css} to read "${want}"`, async () => {
    seen = await textOf(browser, css);
    return seen === want;
  }, { timeout: 15000 }).catch((error) => {
    throw new Error(`${error.message} (it read ${JSON.stringify(seen)})`);
  });
}

journey('bookmarks imported, shown, exported and imported again', async ({ step, track, cleanup }) => {
  const work = mkdtempSync(join(tmpdir(), 'tov-bookmarks-'));
  cleanup(() => rmSync(work, { recursive: true, force: true }));
  const first = Profile.create();
  cleanup(() => first.remove());
  // Another browser's profile on this computer, where the search for browsers looks.
  const brave = join(first.root, 'config', 'BraveSoftware', 'Brave-Browser', 'Default');
  mkdirSync(brave, { recursive: true });
  writeFileSync(join(brave, 'Bookmarks'), JSON.stringify(chromiumFile([link('Delta', 'https://delta.example/')])));

  const chosen = join(work, 'Bookmarks');
  writeFileSync(
    chosen,
    JSON.stringify(
      chromiumFile([
        link('Alpha', 'https://alpha.example/'),
        { type: 'folder', name: 'Reading', children: [link('Beta', 'https://beta.example/'), link('Gamma', 'https://gamma.example/')] },
      ]),
    ),
  );
  const exported = join(work, 'bookmarks.json');
  let browser;
  let before;

  await step('a Chromium-family file from a chosen path is imported', async () => {
    browser = track(await Tovrelin.launch(first));
    await passSetup(browser);
    await browser.ready();
    assert.equal(await browser.invoke('import_bookmarks_from_file', { path: chosen }), 3);
  });

  await step('the Bookmarks page shows the imported folders and their pages', async () => {
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://bookmarks' });
    await press(browser, '.bm-folder-main', 'Bookmarks bar');
    await reads(browser, '.bm-folder-name', 'Reading');
    await reads(browser, '.bm-folder-count', '2 pages');
    assert.equal(await textOf(browser, '.bm-row .store-row-title'), 'Alpha');
    await press(browser, '.bm-folder-main', 'Reading');
    await waitFor('the trail down to Reading', async () => (await textOf(browser, '.bm-trail'))?.includes('Reading'));
  });

  await step('another browser found on this computer is imported from the page', async () => {
    await press(browser, '.bm-look', 'Look for browsers');
    await reads(browser, '.bm-found-profile', 'Default');
    assert.equal(await textOf(browser, '.bm-found .store-row-url'), '1 bookmark');
    await press(browser, '.bm-found .mf-button', 'Import');
    await reads(browser, '.bm-notice > span', 'Imported 1 page from Brave.');
    await press(browser, '.bm-crumb', 'Bookmarks bar');
    await waitFor('Delta beside Alpha', async () => (await textOf(browser, '.bm-list'))?.includes('Delta'));
  });

  await step('a bookmark whose address the browser will not load is refused with a note, never searched', async () => {
    const script = await browser.invoke('add_bookmark', { url: 'javascript:alert(document.cookie)', title: 'Scripted', folder: null });
    const tab = (await browser.tabs()).find((t) => t.active);
    // The page reads the list afresh when it opens.
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://newtab' });
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://bookmarks' });
    await press(browser, '.bm-row-main', 'Scripted');
    await reads(browser, '.bm-notice > span', 'This bookmark is not a web page address, so it was not opened.');
    const after = (await browser.tabs()).find((t) => t.id === tab.id);
    assert.equal(after.url, 'tovrelin//bookmarks');
    const lines = browser.log.text.split('\n').filter((line) => /^\[(NAV|LOAD)\] /.test(line));
    assert.ok(!lines.some((line) => line.includes('alert')), 'the bookmark went somewhere');
    await browser.invoke('remove_bookmark', { id: script.id });
  });

  await step('an export writes every bookmark with its folder path', async () => {
    before = await tree(browser);
    assert.deepEqual(before, {
      'Bookmarks bar': ['Alpha <https://alpha.example/>', 'Delta <https://delta.example/>'],
      'Bookmarks bar/Reading': ['Beta <https://beta.example/>', 'Gamma <https://gamma.example/>'],
    });
    assert.equal(await browser.invoke('export_bookmarks_to_file', { path: exported }), 4);
    const document = JSON.parse(readFileSync(exported, 'utf8'));
    assert.equal(document.entries.length, 4);
    await browser.quit();
  });

  await step('the export imported into a fresh profile gives the same tree', async () => {
    const second = Profile.create();
    cleanup(() => second.remove());
    browser = track(await Tovrelin.launch(second));
    await passSetup(browser);
    await browser.ready();
    assert.equal(await browser.invoke('import_bookmarks_from_file', { path: exported }), 4);
    assert.deepEqual(await tree(browser), before);
    await browser.quit();
  });
});
