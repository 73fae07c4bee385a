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
