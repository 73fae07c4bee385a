// The keyboard on a busy desktop, with real keys: letters typed into a slow page and a shortcut
// right after them, an interface that answers late, a window the window manager closes or another
// window that takes the keyboard for a moment: the keys go to the field and the window they were
// typed for.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, plainPage } from '../lib/keyboard.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page with no field that is slow to take each key: the keys typed into it all go back to the
// window, each a good while after it was typed. It reports the letters it was given so far as
// `name:letters`.
const slowPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><p>${name}</p>
<script>
let seen = '';
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.key.length !== 1) return;
  seen += e.key;
  const end = performance.now() + 120;
  while (performance.now() < end) {}
  fetch('/beacon?' + new URLSearchParams({ page: '${name}:' + seen }), { cache: 'no-store' });
}, true);
</script></body></html>`;

journey('on a busy desktop the keys go to the field and the window they were typed for', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site, focusedValue } = keys;
  site.setPage('/slow', slowPage('slow'));
  for (const name of ['alpha', 'bravo', 'charlie', 'delta']) site.setPage(`/${name}`, plainPage(name));
  let browser;
  const urlsOf = async (window) => (await browser.invoke('get_open_tabs')).filter((t) => t.window === window).map((t) => t.url);

  await step('a slow page has the keyboard', async () => {
    browser = await keys.launch();
    await browser.invoke('create_tab', { url: site.url('/slow') });
    await site.waitForLoads('slow');
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    desktop.clickPage(browser.pid);
    await waitFor('the page to take a key', () => {
      if (site.loads.some((load) => load.page.startsWith('slow:'))) return true;
      desktop.type('k');
      return false;
    }, { interval: 1000 });
  });

  const letters = 'lohgjklmnpqrstuvwxyzabcdeijklmnopqrstuv';

  await step('letters typed into a slow page, then Ctrl+L, an address and Return while the interface is busy: the address opens in the tab as typed, and the find bar opened next is empty', async () => {
    // The interface answers nothing for a while: it says the address field has the caret only
    // after the whole address and its Return were typed, and the page is still on its letters.
    await browser.session.execute('setTimeout(() => { const end = performance.now() + 3000; while (performance.now() < end) {} }); return true;');
    desktop.xdotool('type', '--delay', 0, letters);
    desktop.key('ctrl+l');
    desktop.type(site.url('/alpha'));
    desktop.key('Return');
    await site.waitForLoads('alpha');
    assert.deepEqual(await urlsOf('main'), ['tovrelin//newtab', site.url('/alpha')]);
    desktop.key('ctrl+f');
    await waitFor('the find bar to have the focus', async () => (await focusedValue('.findbar-input')) !== null);
    assert.equal(await focusedValue('.findbar-input'), '');
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
  });

  await step('letters typed into a slow page, then Ctrl+N and an address: the new window opens that address, the page keeps its letters', async () => {
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url('/slow') });
    await site.waitForLoads('slow', 2);
    desktop.clickPage(browser.pid);
    const before = site.loads.filter((load) => load.page.startsWith('slow:')).length;
    await waitFor('the page to take a key', () => {
      if (site.loads.filter((load) => load.page.startsWith('slow:')).length > before) return true;
      desktop.type('k');
      return false;
    }, { interval: 1000 });
    const others = desktop.windowsOf(browser.pid);
    // At full speed: the page is still on the first letters when the shortcut comes.
    desktop.xdotool('type', '--delay', 0, letters);
    desktop.xdotool('key', '--clearmodifiers', 'ctrl+n', 'type', '--delay', 0, site.url('/bravo'));
    desktop.key('Return');
    await site.waitForLoads('bravo');
    await waitFor('the new window to show', () => desktop.windowsOf(browser.pid).some((id) => !others.includes(id)));
    const labels = (await browser.labels()).filter((label) => label !== 'main' && label !== null);
    assert.equal(labels.length, 1);
    assert.deepEqual(await urlsOf(labels[0]), [site.url('/bravo')]);
    await waitFor('the page to have been given every letter', () =>
      site.loads.some((load) => load.page.startsWith('slow:') && load.page.endsWith(letters)));
  });

  await step('the window manager closes the new window; Ctrl+T in the one left: its address field has the keys', async () => {
    const others = desktop.windowsOf(browser.pid);
    await waitFor('the new window to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && others.includes(active);
    });
    const closing = desktop.activeWindow();
    desktop.key('alt+F4');
    await waitFor('the new window to go', () => !desktop.windowsOf(browser.pid).includes(closing));
    // At once, as the user does: the window manager may be giving the window left the keyboard.
    desktop.key('ctrl+t');
    desktop.type(site.url('/charlie'));
    desktop.key('Return');
    await site.waitForLoads('charlie');
    await browser.use('main');
    assert.deepEqual((await urlsOf('main')).at(-1), site.url('/charlie'));
  });

  await step("the window loses the keyboard to another window for a moment while Ctrl+T's address field has it: the field keeps it", async () => {
    const window = desktop.activeWindow();
    assert.ok(desktop.windowsOf(browser.pid).includes(window));
    const hasFocus = (focused) => waitFor(`the interface to ${focused ? 'have' : 'lose'} the keyboard`, async () =>
      (await browser.session.execute('return document.hasFocus();')) === focused);
    desktop.key('ctrl+t');
    await waitFor('the address field to have the focus', async () => (await focusedValue('.address-input')) === '');
    await hasFocus(true);
    // Another window comes up and takes the keyboard, and the user comes back.
    const before = desktop.windowsOf(browser.pid);
    await browser.invoke('create_window');
    const other = await waitFor('the other window to show', () => desktop.windowsOf(browser.pid).find((id) => !before.includes(id)));
    desktop.xdotool('windowactivate', '--sync', other);
    await hasFocus(false);
    desktop.xdotool('windowactivate', '--sync', window);
    await hasFocus(true);
    desktop.type(site.url('/delta'));
    desktop.key('Return');
    await site.waitForLoads('delta');
    assert.deepEqual((await urlsOf('main')).at(-1), site.url('/delta'));
    await browser.quit();
  });
}, { timeout: 600000 });
