// A crash while the browser is set to start with a new tab: the next start opens its new tab,
// but the crashed run's tabs are kept aside instead of being overwritten, and the crash banner
// offers them; one click opens them again, and the kept copy goes.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('after a crash, the crash banner opens the tabs the new-tab start left closed', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, startup: 'newTab', update: { auto_check: false } } });
  let browser;
  const open = [site.pageUrl('alpha'), site.pageUrl('beta')];
  const urlsOf = (file) => file?.windows.map((w) => w.tabs.map((t) => t.url));

  const bannerButton = (text) =>
    waitFor(`the crash banner's button ${text}`, async () => {
      for (const button of await browser.session.findAll('.crash-banner button')) {
        if ((await browser.session.text(button)).trim() === text) return button;
      }
      return null;
    });

  await step('tabs are open when the browser is killed', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    for (const url of open) await browser.invoke('create_tab', { url });
    await site.waitForLoads('beta');
    await waitFor('session.json to hold the open tabs', () =>
      JSON.stringify(urlsOf(profile.read('session.json'))) === JSON.stringify([['tovrelin//newtab', ...open]]),
    );
    await browser.crash();
  });

  await step('the next start opens a new tab and keeps the crashed tabs aside', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    assert.deepEqual(
      (await browser.tabs()).map((t) => t.url),
      ['tovrelin//newtab'],
    );
    assert.equal((await browser.invoke('previous_run')).outcome, 'unclean');
    // The new run's saves replace the session, not the kept copy.
    await waitFor('session.json to hold the new tab alone', () =>
      JSON.stringify(urlsOf(profile.read('session.json'))) === JSON.stringify([['tovrelin//newtab']]),
    );
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), [['tovrelin//newtab', ...open]]);
  });

  await step('the crash banner offers the tabs, and choosing it opens them again', async () => {
    const text = await waitFor('the crash banner', async () => {
      const found = await browser.session.findAll('.crash-banner');
      return found.length ? browser.session.text(found[0]) : null;
    });
    assert.match(text, /Tovrelin did not close properly last time\./);
    assert.match(text, /The 3 tabs open then were kept\./);
    await browser.session.click(await bannerButton('Restore tabs'));
    const tabs = await waitFor('the kept tabs to be open', async () => {
      const now = await browser.tabs();
      return now.length === 4 ? now : null;
    });
    assert.deepEqual(
      tabs.map((t) => t.url),
      ['tovrelin//newtab', 'tovrelin//newtab', ...open],
    );
    assert.deepEqual(
      tabs.map((t) => t.active),
      [false, false, false, true],
    );
    await site.waitForLoads('beta', 2);
    await waitFor('the banner to go', async () => (await browser.session.findAll('.crash-banner')).length === 0);
  });

  await step('the reopened tabs are the session now, and the kept copy is gone', async () => {
    await waitFor('the kept copy to go', () => profile.read('crashed-session.json') === null);
    assert.deepEqual(urlsOf(profile.read('session.json')), [['tovrelin//newtab', 'tovrelin//newtab', ...open]]);
    await browser.quit();
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    assert.equal((await browser.invoke('previous_run')).outcome, 'clean');
    assert.equal(await browser.invoke('crashed_session'), null);
    await browser.quit();
  });
});

// The windows of the start after a crash show the banner, the one the restore opened for the
// crashed run's second window too, and say the tabs are open again while that is so: not once
// the history, which the crashed run's pages belong to, was cleared. A window opened later in
// the run, private or not, shows no banner.
journey('after a crash that the start reopened, the banner says so only where it is true', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } } });
  let browser;
  const reopened = 'Your tabs were kept and are open again - nothing was lost.';
  const bannerText = () =>
    waitFor('the crash banner', async () => {
      const found = await browser.session.findAll('.crash-banner');
      return found.length ? browser.session.text(found[0]) : null;
    });
  const launchMain = async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
  };

  // A window opened later in the run: the browser says it shows no banner, and once its
  // interface has heard so, none is there.
  const noBanner = async (label) => {
    await browser.use(label);
    await browser.ready(label);
    await browser.log.waitFor(`[TRACE] call crash_banner from ${label}: ok`);
    assert.equal(await browser.invoke('crash_banner'), false);
    assert.equal((await browser.session.findAll('.crash-banner')).length, 0);
  };
  let restoredWindow;

  await step('pages are open in two windows when the browser is killed, and the next start reopens them', async () => {
    await launchMain();
    await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
    const second = await browser.invoke('create_window');
    await browser.use(second);
    await browser.ready(second);
    await browser.invoke('create_tab', { url: site.pageUrl('beta') });
    await site.waitForLoads('beta');
    await waitFor('session.json to hold the pages', () =>
      JSON.stringify(profile.read('session.json')?.windows.map((w) => w.tabs.map((t) => t.url))) ===
      JSON.stringify([['tovrelin//newtab', site.pageUrl('alpha')], ['tovrelin//newtab', site.pageUrl('beta')]]),
    );
    await browser.crash();
    await launchMain();
    assert.ok((await browser.tabs()).some((t) => t.url === site.pageUrl('alpha')));
    // The banner says the tabs are open again once the window has heard so.
    await waitFor('the crash banner to say the tabs are open again', async () => (await bannerText()).includes(reopened));
    assert.match(await bannerText(), /Tovrelin did not close properly last time\./);
    restoredWindow = await waitFor('the window the restore opened', async () => (await browser.labels()).find((l) => l !== 'main') ?? null);
    await browser.use(restoredWindow);
    await browser.ready(restoredWindow);
    assert.ok((await browser.tabs()).some((t) => t.url === site.pageUrl('beta')));
    await waitFor('its crash banner to say the tabs are open again', async () => (await bannerText()).includes(reopened));
  });

  await step('a window opened later shows no banner, private or not', async () => {
    await browser.use('main');
    await noBanner(await browser.invoke('create_private_window'));
    await browser.use('main');
    await noBanner(await browser.invoke('create_window'));
  });

  await step('once the history is cleared, no window speaks of kept tabs', async () => {
    await browser.use('main');
    await browser.invoke('clear_history');
    for (const label of ['main', restoredWindow]) {
      await browser.use(label);
      await waitFor(`the banner of ${label} to drop the kept tabs`, async () => !(await bannerText()).includes('kept'));
      assert.match(await bannerText(), /Tovrelin did not close properly last time\./);
    }
    await browser.quit();
  });

  await step('the page the next start reopens into the cleared history is listed by its title', async () => {
    await launchMain();
    // Its tab had the title already; the visit its load made gets it too.
    await waitFor('the history to list the reopened page by its title', () => {
      const visits = (profile.read('history.json')?.entries ?? []).filter((e) => e.url === site.pageUrl('alpha'));
      return visits.length > 0 && visits.every((e) => e.title === 'alpha');
    });
    await browser.quit();
  });
});

// Many tabs, three of them the same Downloads page side by side, and a kill: every tab comes
// back, the three alike included, and only then does the banner say nothing was lost.
journey('after a crash, every tab comes back, tabs alike included, and the banner says so', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const stored = Array.from({ length: 37 }, (_, i) => ({ url: `https://tab${i}.example/`, title: `Tab ${i}` }));
  profile.seed({
    'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } },
    'session.json': { windows: [{ tabs: stored }] },
  });
  let browser;
  const urls = () => profile.read('session.json')?.windows.map((w) => w.tabs.map((t) => t.url));
  const launchMain = async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
  };
  let expected;

  await step('the user opens three Downloads tabs and a page among 37 tabs, and the browser is killed', async () => {
    await launchMain();
    for (let i = 0; i < 3; i++) await browser.invoke('create_tab', { url: 'tovrelin//downloads' });
    await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
    expected = [...stored.map((t) => t.url), 'tovrelin//downloads', 'tovrelin//downloads', 'tovrelin//downloads', site.pageUrl('alpha')];
    assert.equal(expected.length, 41);
    await waitFor('session.json to hold the 41 tabs', () => JSON.stringify(urls()) === JSON.stringify([expected]));
    await browser.crash();
  });

  await step('the next start reopens all 41, and the banner says nothing was lost', async () => {
    await launchMain();
    assert.deepEqual((await browser.tabs()).map((t) => t.url), expected);
    await waitFor('the crash banner to say the tabs are open again', async () => {
      const found = await browser.session.findAll('.crash-banner');
      const text = found.length ? await browser.session.text(found[0]) : '';
      return text.includes('Your tabs were kept and are open again - nothing was lost.');
    });
    await browser.quit();
  });
});
