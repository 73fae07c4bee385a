// Browsing never makes the main thread wait on the disk: visits, titles, new and closed tabs,
// a setting and a bookmark all reach their files, other browsers' bookmarks are found and
// imported, a download finds its folder and a free name, the lists are cleared, and none of that
// disk work ran on the thread of the main loop (a traced test build names every write and every
// other disk job made there).
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const mainThreadWrites = (text) =>
  text.split('\n').filter((line) => line.includes('[TRACE] main-thread write') || line.includes('[TRACE] main-thread disk'));

journey('starting and browsing write the profile off the main thread', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const downloadDir = join(profile.root, 'home', 'Chosen downloads');
  profile.seed({ 'settings.json': { bui_complete: true, download_dir: downloadDir, update: { auto_check: false } } });
  // Another browser's profile on this computer, where the search for browsers looks.
  const chrome = join(profile.root, 'config', 'Google', 'Chrome', 'Default');
  mkdirSync(chrome, { recursive: true });
  writeFileSync(
    join(chrome, 'Bookmarks'),
    JSON.stringify({
      version: 1,
      roots: { bookmark_bar: { type: 'folder', name: 'Bar', children: [{ type: 'url', name: 'Delta', url: 'https://delta.example/' }] } },
    }),
  );
  let browser;
  let before;

  await step('the browser is up', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    await waitFor('run.json to say this run has not ended', () => profile.read('run.json')?.outcome === 'unclean');
    assert.deepEqual(mainThreadWrites(browser.log.text), [], 'the start wrote on the main thread');
    before = browser.log.text.length;
  });

  await step('pages, tabs, a setting and a bookmark reach their files', async () => {
    for (const name of ['one', 'two', 'three']) {
      await browser.invoke('create_tab', { url: site.pageUrl(name) });
      await site.waitForLoads(name);
    }
    const tab = (await browser.tabs()).find((t) => t.url === site.pageUrl('two'));
    await browser.invoke('close_tab', { tabId: tab.id });
    await browser.invoke('set_memory_saver', { enabled: true });
    await browser.invoke('add_bookmark', { url: site.pageUrl('one'), title: 'One' });
    await waitFor('history.json to hold the visits', () => (profile.read('history.json')?.entries?.length ?? 0) >= 3);
    await waitFor('closed.json to hold the closed tab', () => JSON.stringify(profile.read('closed.json') ?? '').includes('/page/two'));
    await waitFor('settings.json to hold the setting', () => profile.read('settings.json')?.memory_saver === true);
    await waitFor('bookmarks.json to hold the bookmark', () => JSON.stringify(profile.read('bookmarks.json') ?? '').includes('/page/one'));
    await waitFor('session.json to hold the open pages', () => JSON.stringify(profile.read('session.json') ?? '').includes('/page/three'));
  });

  await step("other browsers' bookmarks, a download into a new folder and the clears", async () => {
    const found = await browser.invoke('find_browser_bookmarks');
    assert.equal(found.length, 1, JSON.stringify(found));
    assert.equal(await browser.invoke('import_found_bookmarks', { path: found[0].path }), 1);
    // The same name twice: the second looks for a free name beside the first.
    for (const count of [1, 2]) {
      await browser.invoke('create_tab', { url: site.url('/file/twice.bin') });
      await waitFor(`download ${count} to finish`, async () =>
        (await browser.invoke('get_downloads')).filter((d) => d.state === 'done').length === count,
      );
    }
    const done = await waitFor('both downloads to finish', async () => {
      const list = (await browser.invoke('get_downloads')).filter((d) => d.state === 'done');
      return list.length === 2 ? list : null;
    });
    assert.deepEqual(done.map((d) => d.path).sort(), [join(downloadDir, 'twice (1).bin'), join(downloadDir, 'twice.bin')]);
    await browser.invoke('clear_downloads');
    await browser.invoke('clear_history');
    await waitFor('downloads.json to be cleared', () => profile.read('downloads.json')?.items?.length === 0);
    await waitFor('history.json to be cleared', () => profile.read('history.json')?.entries?.length === 0);
  });

  await step('none of it was written on the main thread', async () => {
    assert.deepEqual(mainThreadWrites(browser.log.text.slice(before)), []);
  });
});
