// Working on a real page with the page tools: find in page from the keyboard (the page gives the
// bar its height while it is open), zoom, and the page's source in a tab of its own.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const FIND_BAR_HEIGHT = 46;
const ESCAPE = '\uE00C';
const CONTROL = '\uE009';

journey('page tools on a real page', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let page;
  let full;

  const last = () => site.loadsOf('findme').at(-1);
  const sizeSettles = (what, test) => waitFor(`the page to be ${what}`, () => (last() && test(last()) ? last() : null));
  const text = async (css) => {
    const found = await browser.session.findAll(css);
    return found.length ? browser.session.text(found[0]) : null;
  };

  await step('a page fills the window', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    page = await browser.invoke('create_tab', { url: site.url('/size/findme') });
    await site.waitForLoads('findme');
    full = await sizeSettles('measured', (load) => load.height > 0);
  });

  await step('Ctrl+F opens the find bar, the typed word is found, and the page makes room for the bar', async () => {
    await browser.session.request('POST', '/actions', {
      actions: [{ type: 'key', id: 'keyboard', actions: [
        { type: 'keyDown', value: CONTROL }, { type: 'keyDown', value: 'f' },
        { type: 'keyUp', value: 'f' }, { type: 'keyUp', value: CONTROL },
      ] }],
    });
    const field = await waitFor('the find field', async () => (await browser.session.findAll('.findbar-input'))[0]);
    await browser.session.sendKeys(field, 'FINDME');
    await waitFor('the count of the one match', async () => (await text('.findbar-count')) === '1 / 1');
    await sizeSettles(`${FIND_BAR_HEIGHT} pixels shorter`, (load) => load.height === full.height - FIND_BAR_HEIGHT);
    const state = await browser.invoke('find_status');
    assert.equal(state.match_count, 1);
    assert.equal(state.open, true);

    await browser.session.sendKeys(field, ESCAPE);
    await waitFor('the find bar to leave', async () => (await browser.session.findAll('.findbar-dock')).length === 0);
    await sizeSettles('as tall as before', (load) => load.height === full.height);
  });

  await step('zooming in makes the page narrower in its own pixels; reset gives them back', async () => {
    assert.equal(await browser.invoke('zoom_window', { direction: 'in' }), 1.1);
    assert.equal(await browser.invoke('get_zoom'), 1.1);
    await sizeSettles('zoomed', (load) => Math.abs(load.width - full.width / 1.1) <= 1);
    assert.equal(await browser.invoke('zoom_window', { direction: 'reset' }), 1);
    await sizeSettles('at full width', (load) => load.width === full.width);
  });

  await step('view source opens the live page in a tab of its own', async () => {
    const source = await browser.invoke('view_source');
    assert.equal(source.url, 'tovrelin//viewsource');
    const held = await browser.invoke('view_source_for', { tabId: source.id });
    assert.equal(held.from, site.url('/size/findme'));
    assert.match(held.source, /^<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page\. -->\n<!-- Title: findme -->\n<html>/);
    await browser.invoke('close_tab', { tabId: source.id });
    assert.equal(await browser.invoke('view_source_for', { tabId: source.id }), null);
    assert.ok((await browser.tabs()).some((t) => t.id === page.id));
  });
});
