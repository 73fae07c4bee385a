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

  await step('tab search finds a tab by its title and brings it forward', async () => {
    const other = await browser.invoke('create_tab', { url: site.pageUrl('other') });
    await site.waitForLoads('other');
    await waitFor('the new tab to be active', async () => (await browser.tabs()).find((t) => t.active)?.id === other.id);
    // The window's own key for tab search, pressed in the address field.
    await click('.address-display');
    const field = await waitFor('the address input', async () => (await browser.session.findAll('.address-field input'))[0]);
    await browser.session.sendKeys(field, '\uE009\uE008a\uE000');
    const search = await waitFor('the tab search to open', async () => (await browser.session.findAll('.tab-search.is-open .tab-search-input'))[0]);
    await browser.session.sendKeys(search, 'wide');
    await waitFor('one row for the page', async () =>
      (await browser.session.execute("return [...document.querySelectorAll('.tab-search-row')].map((r) => r.textContent);")).length === 1);
    assert.match(await browser.session.execute("return document.querySelector('.tab-search-window').textContent;"), /This window/);
    await browser.session.sendKeys(search, '\uE007');
    await waitFor('the page\'s tab to be active again', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/size/wide'));
    await browser.invoke('close_tab', { tabId: other.id });
  });

  await step('a PDF shows its bar, whose zoom buttons zoom the window', async () => {
    const doc = await browser.invoke('create_tab', { url: site.url('/size/report.pdf') });
    await site.waitForLoads('report.pdf');
    const shown = await waitFor('the PDF bar', async () => (await browser.session.findAll('.pdf-bar-zoom'))[0]);
    await waitFor('the level to read 100%', async () => (await browser.session.text(shown)) === '100%');
    const before = site.lastWidth('report.pdf');
    await click('.pdf-bar button[aria-label="Zoom in"]');
    await waitFor('the level to read 110%', async () => (await browser.session.text(shown)) === '110%');
    // The page itself is laid out larger: fewer CSS pixels across the same view.
    await waitFor('the page to reflow', () => Math.abs(site.lastWidth('report.pdf') - before / 1.1) <= 1);
    await click('.pdf-bar-zoom');
    await waitFor('the level to read 100% again', async () => (await browser.session.text(shown)) === '100%');
    await browser.invoke('close_tab', { tabId: doc.id });
  });

  await step('split view shows a chosen tab beside the page, each in half the width', async () => {
    const beside = await browser.invoke('create_tab', { url: site.url('/size/beside') });
    await site.waitForLoads('beside');
    const wide = (await browser.tabs()).find((t) => t.url === site.url('/size/wide'));
    await browser.invoke('activate_tab', { tabId: wide.id });
    await click('button[aria-label="Toggle split screen"]:not([disabled])');
    await click('.split-screen-choice');
    const half = Math.floor((fullWidth - 8) / 2);
    await waitFor('both panes to be half wide', () =>
      Math.abs(site.lastWidth('wide') - half) <= 1 && Math.abs(site.lastWidth('beside') - half) <= 1);
    await click('button[aria-label="Toggle split screen"][aria-pressed="true"]');
    await widthSettles(fullWidth);
    await browser.invoke('close_tab', { tabId: beside.id });
  });
});
