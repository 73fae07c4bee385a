// The keyboard on a desktop, with real keys: the shortcuts pressed in a page open the chrome's
// fields and what is typed next goes there; closing a field gives the page the keyboard again;
// a new tab opened from a page takes keys at once.
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page with a field that has the focus; it reports its showing as `name`, and its field's
// whole text at every change as `name:text`.
const typingPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
box.addEventListener('input', () => report(${JSON.stringify(name)} + ':' + box.value));
</script></body></html>`;

journey('the keyboard goes where the user types', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/typing', typingPage('typing'));
  site.setPage('/again', typingPage('again'));
  let browser;

  // The page `name` reported `text` as its field's whole text.
  const pageHolds = (name, text) => site.waitForLoads(`${name}:${text}`);
  // The value of the interface's element `css` once it has the focus there.
  const focusedValue = (css) =>
    browser.session.execute(
      'const e = document.querySelector(arguments[0]); return e && document.activeElement === e ? e.value : null;',
      css,
    );
  const fieldHolds = (css, text) =>
    waitFor(`${css} to hold ${JSON.stringify(text)}`, async () => (await focusedValue(css)) === text);
  const focusedIn = (css) => waitFor(`${css} to have the focus`, async () => (await focusedValue(css)) !== null);

  await step('a page shown in the window has the keyboard', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.url('/typing') });
    await site.waitForLoads('typing');
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    // The page's field takes a key only once the page has drawn it: type until it has.
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('typing:'))) return true;
      desktop.type('a');
      return false;
    }, { interval: 500 });
    // Whatever else arrived meanwhile is cleared away first.
    desktop.key('ctrl+a');
    desktop.type('p');
    await pageHolds('typing', 'p');
  });

  await step('after Ctrl+L what is typed goes to the address field', async () => {
    desktop.key('ctrl+l');
    await focusedIn('.address-input');
    desktop.type('abc');
    await fieldHolds('.address-input', 'abc');
  });

  await step('Escape gives the page the keyboard back', async () => {
    // The first Escape closes the suggestions, the second ends the edit.
    desktop.key('Escape');
    await waitFor('the suggestions to close', () =>
      browser.session.execute("return document.querySelector('.address-input')?.getAttribute('aria-expanded') === 'false';"));
    desktop.key('Escape');
    await waitFor('address editing to end', async () => (await browser.session.findAll('.address-input')).length === 0);
    desktop.type('q');
    await pageHolds('typing', 'pq');
  });

  await step('after Ctrl+F what is typed goes to the find field; closing the bar gives the page the keyboard', async () => {
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('needle');
    await fieldHolds('.findbar-input', 'needle');
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
    desktop.type('r');
    await pageHolds('typing', 'pqr');
  });

  await step('after Ctrl+Shift+A what is typed searches the tabs, and Escape closes the search', async () => {
    desktop.key('ctrl+shift+a');
    await focusedIn('.tab-search-input');
    desktop.type('zz');
    await fieldHolds('.tab-search-input', 'zz');
    desktop.key('Escape');
    await waitFor('the tab search to close', async () => (await browser.session.findAll('.tab-search.is-open')).length === 0);
    desktop.type('s');
    await pageHolds('typing', 'pqrs');
  });

  await step('after Ctrl+T in a page the new tab takes keys, and an address opened there has the keyboard', async () => {
    desktop.key('ctrl+t');
    await waitFor('the new tab to be active', async () => (await browser.tabs()).find((t) => t.active)?.url === 'tovrelin//newtab');
    desktop.key('ctrl+l');
    await focusedIn('.address-input');
    desktop.type(site.url('/again'));
    await fieldHolds('.address-input', site.url('/again'));
    desktop.key('Return');
    await site.waitForLoads('again');
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('again:'))) return true;
      desktop.type('t');
      return false;
    }, { interval: 500 });
  });
});
