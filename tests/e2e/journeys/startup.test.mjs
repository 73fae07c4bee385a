// A start with a stored one-tab session: the window appears once its interface can draw itself,
// the stored page loads in its tab, and the interface's ready report keeps its answers.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';

journey('a start brings back the stored tab in a window that appears drawn', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({
    'settings.json': { bui_complete: true, update: { auto_check: false } },
    'session.json': { windows: [{ tabs: [{ url: site.pageUrl('stored') }] }] },
  });
  let browser;

  await step('the window appears because its interface was ready, not for want of time', async () => {
    // A window is shown all the same after 2 s without its interface's word; a loaded machine
    // can take longer than that to draw, and what is checked here is the word, not the time.
    browser = track(await Tovrelin.launch(profile, { env: { TOVRELIN_WINDOW_DRAW_WAIT_MS: '60000' } }));
    await browser.log.waitFor('[TRACE] window main shown: its interface was ready', { timeout: 60000 });
    assert.equal(browser.log.has('window main shown: its interface did not say it was ready in time'), false);
    await browser.use('main');
  });

  await step('the stored page loads in the only tab, which the interface hears of', async () => {
    await site.waitForLoads('stored');
    await browser.ready();
    const tabs = await browser.tabs();
    assert.deepEqual(
      tabs.map((t) => [t.url, t.active]),
      [[site.pageUrl('stored'), true]],
    );
    // A later report (an interface that reloads) keeps what the window has.
    assert.equal(await browser.invoke('browser_ui_ready'), 'existing');
  });
});
