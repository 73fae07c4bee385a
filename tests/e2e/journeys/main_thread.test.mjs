// Browsing never makes the main thread wait on the disk: visits, titles, new and closed tabs,
// a setting and a bookmark all reach their files, and none of those writes ran on the thread
// of the main loop (a traced test build names every write made there).
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const mainThreadWrites = (text) => text.split('\n').filter((line) => line.includes('[TRACE] main-thread write'));

journey('starting and browsing write the profile off the main thread', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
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

  await step('none of it was written on the main thread', async () => {
    assert.deepEqual(mainThreadWrites(browser.log.text.slice(before)), []);
  });
});
