// Tabs with web pages: pages of a local site open in new tabs and really load; the session
// comes back after a quit and after a crash, in the same order, each page loading again when its
// tab is shown, unless the user chose to start with a new tab.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('tabs of local pages and the session across restarts', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let before;

  await step('a new tab loads a page of the site', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    const tab = await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    assert.equal(tab.url, site.pageUrl('alpha'));
    assert.equal(tab.active, true);
    assert.deepEqual(tab.target, { kind: 'web', url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
  });

  await step('further tabs load their pages, one of which moves on to another page by itself', async () => {
    await browser.record('tabs-changed');
    await browser.invoke('create_tab', { url: site.pageUrl('beta') });
    await browser.invoke('create_tab', { url: site.url('/hop/gamma?to=/page/delta') });
    await site.waitForLoads('beta');
    await site.waitForLoads('delta');
    // Each tab follows its page: the address it ended at, its title, done loading.
    const tabs = await waitFor('the tabs to settle on their pages', async () => {
      const now = await browser.tabs();
      const shown = now.map((t) => [t.url, t.title, t.loading]);
      const want = [
        ['tovrelin//newtab', 'New Tab', false],
        [site.pageUrl('alpha'), 'alpha', false],
        [site.pageUrl('beta'), 'beta', false],
        [site.pageUrl('delta'), 'delta', false],
      ];
      return JSON.stringify(shown) === JSON.stringify(want) ? now : null;
    });
    assert.deepEqual(
      tabs.map((t) => t.id),
      ['tab-1', 'tab-2', 'tab-3', 'tab-4'],
    );
    assert.deepEqual(
      tabs.map((t) => t.active),
      [false, false, false, true],
    );
  });

  await step('the window hears of each change with its whole tab list, in the tab form', async () => {
    const heard = await browser.events('tabs-changed');
    assert.ok(heard.length >= 2, `heard ${heard.length} tabs-changed events`);
    assert.deepEqual(
      heard.at(-1).map((t) => t.id),
      ['tab-1', 'tab-2', 'tab-3', 'tab-4'],
    );
    assert.deepEqual(await browser.answerKeys('get_tabs'), [
      'id', 'label', 'title', 'url', 'active', 'loading', 'target', 'favicon', 'pdf', 'pinned',
      'audio', 'muted', 'autofill', 'group_id', 'group_name', 'group_color', 'group_collapsed',
    ]);
  });

  await step('activating a tab makes it the only active one', async () => {
    assert.equal(await browser.invoke('activate_tab', { tabId: 'tab-2' }), null);
    const tabs = await browser.tabs();
    assert.deepEqual(
      tabs.filter((t) => t.active).map((t) => t.id),
      ['tab-2'],
    );
    await assert.rejects(browser.invoke('activate_tab', { tabId: 'tab-99' }), /unknown tab id/);
    before = tabs.map((t) => ({ url: t.url, title: t.title }));
  });

  await step('a quit keeps the open tabs in the session', async () => {
    await browser.quit();
    assert.equal(profile.read('run.json').outcome, 'clean');
    const stored = profile.read('session.json');
    assert.equal(stored.windows.length, 1);
    assert.deepEqual(
      stored.windows[0].tabs.map((t) => t.url),
      before.map((t) => t.url),
    );
  });

  // The shown tab loads at once; the others keep their address and title and load when shown.
  const restoredAndLoaded = async (loadsEach) => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    const tabs = await browser.tabs();
    assert.deepEqual(
      tabs.map((t) => [t.url, t.title]),
      before.map((t) => [t.url, t.title]),
    );
    // A restored window shows its last tab.
    assert.deepEqual(
      tabs.map((t) => t.active),
      [false, false, false, true],
    );
    await site.waitForLoads('delta', loadsEach);
    for (const page of ['alpha', 'beta']) {
      assert.equal(site.loadsOf(page).length, loadsEach - 1, `${page} loaded before it was shown`);
      const tab = tabs.find((t) => t.url === site.pageUrl(page));
      assert.equal(await browser.invoke('activate_tab', { tabId: tab.id }), null);
      await site.waitForLoads(page, loadsEach);
    }
  };

  await step('the next start restores the tabs in order and loads their pages again', async () => {
    await restoredAndLoaded(2);
    assert.equal((await browser.invoke('previous_run')).outcome, 'clean');
  });

  await step('after a crash the next start reports it and restores the same tabs', async () => {
    // A start records itself as running a moment after it begins: the crash comes after that.
    await waitFor('this run to be recorded as running', () => profile.read('run.json')?.outcome === 'unclean');
    await browser.crash();
    assert.equal(profile.read('run.json').outcome, 'unclean');
    await restoredAndLoaded(3);
    assert.equal((await browser.invoke('previous_run')).outcome, 'unclean');
  });

  await step('set to open a new tab at start, the next start leaves the stored tabs closed', async () => {
    await browser.invoke('set_startup', { startup: 'newTab' });
    await browser.quit();
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    const tabs = await browser.tabs();
    assert.deepEqual(
      tabs.map((t) => t.url),
      ['tovrelin//newtab'],
    );
    // Its new-tab page is now the session.
    await waitFor('session.json to hold the new-tab page alone', () =>
      JSON.stringify(profile.read('session.json')?.windows.map((w) => w.tabs.map((t) => t.url))) === JSON.stringify([['tovrelin//newtab']]),
    );
    await browser.quit();
  });
});
