// The find bar on a desktop, with real keys: the keys typed into it stay there while a tab opens
// and closes again, while the user switches away and back, and a tab opened and closed from the
// page gives the keys back to where the focus shows.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, plainPage, typingPage } from '../lib/keyboard.mjs';
import { pointOnScreen } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('the find bar keeps the keys while tabs come and go', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site, fieldHolds, focusedIn, focusedValue, pageText } = keys;

  await keys.pageHasTheKeyboard(step);
  const browser = keys.browser();

  await step('a tab that opens and closes again while the user types in the find bar leaves the keys there', async () => {
    site.setPage('/passing', plainPage('passing'));
    desktop.key('ctrl+t');
    await focusedIn('.address-input');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ab');
    await fieldHolds('.findbar-input', 'ab');
    // Not the user's: a tab that comes to the front (as a page's own tab would) and goes.
    const passing = await browser.invoke('create_tab', { url: site.url('/passing') });
    await site.waitForLoads('passing');
    await browser.invoke('close_tab', { tabId: passing.id });
    const count = (await browser.tabs()).length;
    // Once the interface shows the tab gone and has drawn since, whatever it does about it is done.
    await waitFor('the strip to show the tab gone', () =>
      browser.session.execute('return document.querySelectorAll(".tab-title").length === arguments[0];', count));
    await browser.session.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));');
    desktop.type('cd');
    await fieldHolds('.findbar-input', 'abcd');
    assert.equal(await browser.session.execute("return document.querySelector('.address-input') === document.activeElement;"), false);
  });

  await step('on a page, a switch away and back leaves the keys in the find bar', async () => {
    site.setPage('/findhere', typingPage('findhere'));
    await browser.invoke('create_tab', { url: site.url('/findhere') });
    await site.waitForLoads('findhere');
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('findhere:'))) return true;
      desktop.type('a');
      return false;
    }, { interval: 500 });
    const before = pageText('findhere');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ice');
    await fieldHolds('.findbar-input', 'ice');
    // The user's own switch away and back, with the keys.
    desktop.key('ctrl+shift+Tab');
    await waitFor('another tab to be in front', async () => (await browser.tabs()).find((t) => t.active)?.url !== site.url('/findhere'));
    desktop.key('ctrl+Tab');
    await waitFor('the page to be in front again', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/findhere'));
    desktop.type('s');
    await fieldHolds('.findbar-input', 'ices');
    assert.equal(pageText('findhere'), before);
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
  });

  await step('on a page, a tab opened and closed again gives the keys back to where the focus shows', async () => {
    const pageUrl = site.url('/findhere');
    const inFront = () => waitFor('the page to be in front again', async () => (await browser.tabs()).find((t) => t.active)?.url === pageUrl);
    const findFocused = () => browser.session.execute("return document.querySelector('.findbar-input')?.matches(':focus') ?? false;");
    const before = pageText('findhere');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ic');
    await fieldHolds('.findbar-input', 'ic');
    // Ctrl+T, its address field taking the keys, then Ctrl+W: the find bar has them again.
    desktop.key('ctrl+t');
    await focusedIn('.address-input');
    desktop.key('ctrl+w');
    await inFront();
    desktop.type('e');
    await fieldHolds('.findbar-input', 'ice');
    assert.equal(pageText('findhere'), before);
    // "+" and a close: the keys go where the focus shows, the find bar or the page.
    const plus = await pointOnScreen(browser, 'main', '.strip-button');
    desktop.xdotool('mousemove', plus.x, plus.y, 'click', 1);
    await focusedIn('.address-input');
    desktop.key('ctrl+w');
    await inFront();
    desktop.type('s');
    await waitFor('the key to land', async () => pageText('findhere') !== before || (await focusedValue('.findbar-input')) === 'ices');
    if (pageText('findhere') !== before) {
      assert.equal(pageText('findhere'), `${before}s`);
      assert.equal(await findFocused(), false);
      assert.equal(await browser.session.execute("return document.querySelector('.findbar-input').value;"), 'ice');
      desktop.key('ctrl+f');
      await focusedIn('.findbar-input');
    } else {
      assert.equal(await findFocused(), true);
    }
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
  });

}, { timeout: 600000 });
