// What the keyboard journeys share: a desktop of the journey's own (real keys under a window
// manager), the test site's pages that tell what keys they were given, and the checks of where
// the keys went: a field of the chrome or the page.
import { Desktop } from './display.mjs';
import { passSetup } from './moves.mjs';
import { TestSite } from './site.mjs';
import { Profile, Tovrelin } from './tovrelin.mjs';
import { waitFor } from './webdriver.mjs';

// A page with a field that has the focus; it reports its showing as `name`, and its field's
// whole text at every change as `name:text`.
export const typingPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
box.addEventListener('input', () => report(${JSON.stringify(name)} + ':' + box.value));
</script></body></html>`;

// A page with a field that has the focus; it notes every key it is given (a key pressed, its
// character, a text input), and reports its whole list at every change as `name:list`.
export const keylogPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const seen = [];
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
const note = (entry) => {
  seen.push(entry);
  report(${JSON.stringify(name)} + ':' + seen.join(','));
};
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
addEventListener('keydown', (e) => {
  if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) note('d' + e.key);
}, true);
addEventListener('keypress', (e) => note('p' + e.key), true);
addEventListener('input', (e) => note('i' + e.data), true);
</script></body></html>`;

// A page that only shows.
export const plainPage = (name) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title></head>
<body><p>${name}</p><script>addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));</script></body></html>`;

// Starts the journey's desktop, test site and profile; `launch()` starts the browser on that
// desktop and passes its setup. The checks read the browser last launched.
export async function keyboardDesk({ track, cleanup }) {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  // `env`: more of the browser's environment.
  const launch = async (env = {}) => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display, ...env } }));
    await passSetup(browser);
    await browser.ready();
    return browser;
  };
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
  // Closing a field of the chrome hands the keyboard back to the page through the browser, a
  // moment after the field has gone: the user's next key is for the page once that is done.
  const keysMoved = () => (browser.log.text.match(/\[TRACE\] call set_keyboard_focus from main: ok/g) ?? []).length;
  // The page's field text as it last reported it.
  const pageText = (name) => {
    const last = site.loads.filter((load) => load.page.startsWith(`${name}:`)).at(-1);
    return last ? last.page.slice(name.length + 1) : '';
  };
  const escapeToPage = async (what, closed) => {
    const moved = keysMoved();
    desktop.key('Escape');
    await waitFor(what, closed);
    await waitFor('the keyboard to go back to the page', () => keysMoved() > moved);
  };
  // The page's field takes a key only once the page has drawn it: `key` is typed until the
  // page `name` has told of one.
  const typeUntilTaken = (name, key) =>
    waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith(`${name}:`))) return true;
      desktop.type(key);
      return false;
    }, { interval: 500 });

  // The journey's first step: the browser starts on the desktop and a page it shows, with a
  // field, has the keyboard.
  const pageHasTheKeyboard = (step) =>
    step('a page shown in the window has the keyboard', async () => {
      site.setPage('/typing', typingPage('typing'));
      await launch();
      await browser.invoke('create_tab', { url: site.url('/typing') });
      await site.waitForLoads('typing');
      await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
      await typeUntilTaken('typing', 'a');
      // Whatever else arrived meanwhile is cleared away first.
      desktop.key('ctrl+a');
      desktop.type('p');
      await pageHolds('typing', 'p');
    });

  return {
    desktop,
    site,
    profile,
    browser: () => browser,
    launch,
    pageHasTheKeyboard,
    pageHolds,
    focusedValue,
    fieldHolds,
    focusedIn,
    keysMoved,
    pageText,
    escapeToPage,
    typeUntilTaken,
  };
}
