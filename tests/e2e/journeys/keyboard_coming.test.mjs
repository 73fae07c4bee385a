// Keys typed while what they are for is still coming, with real keys under a window manager: the
// page an address opens (letters and Page Down typed before its server has answered) and
// a window opened with Ctrl+N that shows before its interface has drawn itself (an address, then
// Ctrl+T, Ctrl+W, Ctrl+L and another address typed at once). Each key reaches, in order, the
// page or field it was typed for once that has come.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, plainPage } from '../lib/keyboard.mjs';
import { windowTitles } from '../lib/moves.mjs';
import { descendants, signal } from '../lib/procs.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A long page without a field that reports every plain key it is given as `name:keys` and its
// first move down as `name:scrolled`.
const comingPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title>
<style>body { margin: 0; height: 8000px; }</style></head>
<body><p>${name}</p>
<script>
const seen = [];
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.altKey || e.metaKey) return;
  seen.push(e.key);
  report(${JSON.stringify(name)} + ':' + seen.join(','));
}, true);
let moved = false;
addEventListener('scroll', () => {
  if (moved || scrollY <= 0) return;
  moved = true;
  report(${JSON.stringify(name)} + ':scrolled');
});
</script></body></html>`;

journey('keys typed while a page or a window is still coming reach it in order', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site } = keys;
  site.setPage('/coming', comingPage('coming'));
  for (const name of ['alpha', 'bravo', 'charlie']) site.setPage(`/${name}`, plainPage(name));
  let browser;
  const urlsOf = async (window) => (await browser.invoke('get_open_tabs')).filter((t) => t.window === window).map((t) => t.url);
  const saveDialogs = () => (windowTitles(browser.pid, desktop.env()) ?? []).filter((title) => title === 'Save page');

  await step('the browser starts with the keyboard', async () => {
    // A window shows as soon as it is made, before its interface has drawn itself, as on a
    // machine too busy to draw it in the time a window waits for that.
    browser = await keys.launch({ TOVRELIN_WINDOW_DRAW_WAIT_MS: '1' });
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
  });

  await step('Ctrl+T, an address and Return, then letters and Page Down before the server answers: the page gets them in order once it is drawn; then Ctrl+S opens the save dialog for it', async () => {
    site.holdPage('/coming');
    desktop.key('ctrl+t');
    desktop.type(site.url('/coming'));
    desktop.key('Return');
    await waitFor('the page to be asked for', () => site.pageAsked('/coming'));
    // Nothing of the page can be drawn yet: its server has not answered.
    desktop.type('hello');
    desktop.key('Next');
    site.answerPage('/coming');
    await site.waitForLoads('coming:h,e,l,l,o,PageDown');
    await site.waitForLoads('coming:scrolled');
    desktop.key('ctrl+s');
    await waitFor('the save dialog', () => saveDialogs().length === 1);
    await waitFor('the dialog to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && desktop.xdotool('getwindowname', active).trim() === 'Save page';
    });
    const window = desktop.windowsOf(browser.pid).find((id) => desktop.xdotool('getwindowname', id).trim() !== 'Save page');
    desktop.key('Escape');
    await waitFor('the save dialog to close', () => saveDialogs().length === 0);
    await waitFor('the browser window to have the keyboard again', () => desktop.activeWindow() === window);
    assert.deepEqual((await urlsOf('main')).at(-1), site.url('/coming'));
    // The keyboard is the page's: the next key goes there, also after the dialog took the keys
    // of its shortcut that the page handed back while it was up.
    desktop.type('k');
    await site.waitForLoads('coming:h,e,l,l,o,PageDown,k');
  });

  await step('Ctrl+N, then an address and Return, Ctrl+T, an address and Return, Ctrl+W, Ctrl+L, an address and Return, all typed before the new window has drawn itself: each reaches its field or page in that window', async () => {
    const before = desktop.windowsOf(browser.pid);
    const mainTabs = await urlsOf('main');
    desktop.key('ctrl+n');
    const fresh = await waitFor('the new window to show', () => desktop.windowsOf(browser.pid).find((id) => !before.includes(id)));
    // The pages' and interfaces' engines stand still while the user types: the new window's
    // interface cannot draw itself meanwhile.
    const engines = descendants(browser.process).filter((proc) => proc.comm.startsWith('WebKitWebProc'));
    for (const engine of engines) signal(engine, 'SIGSTOP');
    try {
      await waitFor('the new window to have the keyboard', () => desktop.activeWindow() === fresh);
      desktop.type(site.url('/alpha'));
      desktop.key('Return');
      desktop.key('ctrl+t');
      desktop.type(site.url('/bravo'));
      desktop.key('Return');
      desktop.key('ctrl+w');
      desktop.key('ctrl+l');
      desktop.type(site.url('/charlie'));
      desktop.key('Return');
    } finally {
      for (const engine of engines) signal(engine, 'SIGCONT');
    }
    await site.waitForLoads('charlie');
    const labels = (await browser.labels()).filter((label) => label !== 'main' && label !== null);
    assert.equal(labels.length, 1);
    await waitFor('the new window to hold the last address alone', async () =>
      JSON.stringify(await urlsOf(labels[0])) === JSON.stringify([site.url('/charlie')]));
    assert.equal(site.loadsOf('alpha').length, 1);
    assert.equal(site.loadsOf('bravo').length, 1);
    assert.deepEqual(await urlsOf('main'), mainTabs);
    await browser.quit();
  });
}, { timeout: 600000 });
