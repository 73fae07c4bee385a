// The chrome's panels and bars around a real page: the side panel takes its width from the page
// beside it and gives it back, as the page itself measures its web view.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const PANEL_WIDTH = 272; // 17rem of the interface

journey('chrome panels and bars', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let fullWidth;

  const click = async (css) => browser.session.click(await waitFor(`the element ${css}`, async () => (await browser.session.findAll(css))[0]));
  const widthSettles = (want) =>
    waitFor(`the page to be ${want} pixels wide`, () => site.lastWidth('wide') === want);

  await step('a page fills the window beside the closed side panel', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    await browser.invoke('create_tab', { url: site.url('/size/wide') });
    await site.waitForLoads('wide');
    fullWidth = await waitFor('the page to report a width', () => site.lastWidth('wide') || null);
    assert.ok(fullWidth > PANEL_WIDTH, `the page is only ${fullWidth} pixels wide`);
  });

  await step('opening the side panel narrows the page by the panel width; closing gives it back', async () => {
    await click('button[aria-label="Side panel"]');
    await widthSettles(fullWidth - PANEL_WIDTH);
    await waitFor('the menu to be drawn', async () => (await browser.session.findAll('#browser-side-panel .side-panel-item')).length > 0);
    await click('.side-panel-close');
    await widthSettles(fullWidth);
    await waitFor('the side panel to leave', async () => (await browser.session.findAll('#browser-side-panel')).length === 0);
  });
});
