// A big stored session: 150 tabs in three windows, one window far past 64 tabs. Every tab comes
// back in its window with its stored title; only the tab each window shows loads its page at
// once; a tab loads when it is first shown, and the session file
// keeps every tab, loaded or not.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SIZES = [100, 30, 20];

journey('150 stored tabs in three windows all come back, each loading when shown', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const page = (w, i) => `w${w}-t${i}`;
  const stored = SIZES.map((size, w) =>
    Array.from({ length: size }, (_, i) => ({ url: site.pageUrl(page(w, i)), title: `Stored ${w}.${i}` })),
  );
  profile.seed({
    'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } },
    'session.json': { windows: stored.map((tabs) => ({ tabs })) },
  });
  let browser;
  const labels = ['main', 'window-3', 'window-4'];

  // The shown tab may have loaded its page, and taken its title, already.
  const expectRestored = (tabs, w) => {
    const last = stored[w].length - 1;
    assert.deepEqual(
      tabs.map((t, i) => [t.url, i === last && t.title === page(w, i) ? stored[w][i].title : t.title]),
      stored[w].map((t) => [t.url, t.title]),
    );
    assert.deepEqual(
      tabs.map((t) => t.active),
      stored[w].map((_, i) => i === stored[w].length - 1),
    );
  };

  // How soon it answers is the restore benchmark's to measure (bench/harness/restore.mjs).
  await step('the first window answers with all its 100 tabs', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    const tabs = await waitFor('the window to answer with its restored tabs', async () => {
      const now = await browser.tabs();
      return now.length === SIZES[0] ? now : null;
    });
    expectRestored(tabs, 0);
  });

  await step('the other windows get theirs, and each window loads only the tab it shows', async () => {
    for (const [w, label] of labels.entries()) {
      await browser.use(label);
      await browser.ready(label);
      expectRestored(await browser.tabs(), w);
      await site.waitForLoads(page(w, SIZES[w] - 1));
    }
    for (const [w, size] of SIZES.entries()) {
      for (let i = 0; i < size - 1; i++) assert.equal(site.loadsOf(page(w, i)).length, 0, `${page(w, i)} loaded before it was shown`);
    }
  });

  await step('a tab shown for the first time loads its page', async () => {
    await browser.use('main');
    const tabs = await browser.tabs();
    assert.equal(await browser.invoke('activate_tab', { tabId: tabs[70].id }), null);
    await site.waitForLoads(page(0, 70));
    const shown = await waitFor('the shown tab to take its page title', async () => {
      const tab = (await browser.tabs())[70];
      return !tab.loading && tab.title === page(0, 70) ? tab : null;
    });
    assert.equal(shown.active, true);
  });

  await step('the session file keeps every tab, with the stored titles of those not loaded', async () => {
    // Windows are listed in the order the browser first heard of them, which the three
    // windows' start does not fix: each stored window is found by its first tab.
    const byFirstTab = (file) => stored.map((tabs) => file?.windows.find((w) => w.tabs[0]?.url === tabs[0].url));
    const saved = await waitFor('session.json to hold the three windows', () => {
      const windows = byFirstTab(profile.read('session.json'));
      if (windows.some((w) => !w)) return null;
      return JSON.stringify(windows.map((w) => w.tabs.length)) === JSON.stringify(SIZES) && windows[0].tabs[70].title === page(0, 70) ? windows : null;
    });
    for (const [w, tabs] of stored.entries()) {
      assert.deepEqual(
        saved[w].tabs.map((t) => t.url),
        tabs.map((t) => t.url),
      );
    }
    assert.equal(saved[0].tabs[69].title, 'Stored 0.69');
    assert.equal(saved[2].tabs[0].title, 'Stored 2.0');
    await browser.quit();
  });
});
