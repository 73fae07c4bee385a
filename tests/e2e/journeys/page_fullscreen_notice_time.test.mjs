// The browser's notice over a page's full screen names the page the user sees, for long enough to
// be read over it: not the site a load the page started was sent on to while that load never
// comes, and its seconds count from when the page is drawn over the whole screen, however long the
// page (or a busy machine) takes to get there. Real clicks and keys on a desktop with a window
// manager; the notice's window is found by its title, which says what it shows.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { Desktop } from '../lib/display.mjs';
import { browserOnDesk } from '../lib/desk.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };
const HINT = 'Press Esc to leave full screen';

// A page that goes full screen on a click and tells its changes. On the key "n" it sends its tab
// on to an address of its own (which sends it elsewhere). With `busy`, its script is busy for
// that many milliseconds as it goes full screen, before it can draw there; it tells once it has
// drawn itself full screen (two frames after its busy time).
const playerPage = (name, busy = 0) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; background: #fff; }</style></head><body>
<script>
const tell = (page) => fetch('/beacon?page=' + page, { cache: 'no-store' });
addEventListener('pageshow', () => tell('${name}'));
addEventListener('click', () => {
  fetch('/clicked?page=${name}', { cache: 'no-store' });
  if (!document.fullscreenElement) document.documentElement.requestFullscreen();
});
addEventListener('keydown', (e) => { if (e.key === 'n') location.href = '/onward'; });
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement) return tell('${name}-back');
  tell('${name}-full');
  const end = performance.now() + ${busy};
  while (performance.now() < end) {}
  requestAnimationFrame(() => requestAnimationFrame(() => tell('${name}-drawn')));
});
</script></body></html>`;

journey("the notice over a page's full screen names the page shown, over it for its seconds once it is drawn", async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  // Another site, which never answers.
  const elsewhere = await TestSite.start();
  cleanup(() => elsewhere.close());
  elsewhere.setPage('/never', 'never');
  elsewhere.holdPage('/never');
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  site.setPage('/player', playerPage('player'));
  site.setPage('/busy', playerPage('busy', 5000));
  site.setRedirect('/onward', elsewhere.url('/never'));
  const { browser, id } = await browserOnDesk(desktop, profile, { track });
  const fullscreen = () =>
    execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() }).includes('_NET_WM_STATE_FULLSCREEN');
  // What the notice shows (its window's title), or null while none shows.
  const notice = () => {
    const [window] = desktop.search('--name', HINT);
    if (!window) return null;
    try {
      return desktop.xdotool('getwindowname', window).trim();
    } catch {
      return null; // gone meanwhile
    }
  };
  const leave = async (name, count) => {
    desktop.key('Escape');
    await waitFor('the page to leave full screen', () => site.loadsOf(`${name}-back`).length >= count);
    await waitFor('the window out of full screen', () => !fullscreen());
  };

  await step("a page whose load of its own is sent on to another site that never answers goes full screen: the notice names the page's site", async () => {
    await browser.invoke('create_tab', { url: site.url('/player') });
    await site.waitForLoads('player');
    // A click gives the page the keyboard; the page's key sends its tab on.
    await clickUntilHeard(site, 'player', () => desktop.clickPage(browser.pid));
    await waitFor('the page to go full screen', () => site.loadsOf('player-full').length >= 1);
    await leave('player', 1);
    desktop.key('n');
    await waitFor('the load sent on to the other site', () => elsewhere.pageAsked('/never'));
    // The page still shown no longer reaches its server while its tab's load is coming: the
    // window says that it went full screen.
    await waitFor('the page to go full screen again', () => {
      if (fullscreen()) return true;
      desktop.clickPage(browser.pid);
      return false;
    }, { interval: 1000 });
    const shown = `${site.host}:${site.port}`;
    const said = new Set();
    await waitFor(`the notice to name ${shown}`, () => {
      const now = notice();
      if (now !== null) said.add(now);
      return now === `${shown}: ${HINT}`;
    }, { timeout: 10000 }).catch(() => {
      throw new Error(`the notice said ${JSON.stringify([...said])}`);
    });
    desktop.key('Escape');
    await waitFor('the window out of full screen', () => !fullscreen());
    await waitFor('the notice to go with the full screen', () => notice() === null);
  });

  await step('a page slow to draw itself full screen still has the notice over it once it is drawn there', async () => {
    await browser.invoke('create_tab', { url: site.url('/busy') });
    await site.waitForLoads('busy');
    await clickUntilHeard(site, 'busy', () => desktop.clickPage(browser.pid));
    await waitFor('the page to go full screen', () => site.loadsOf('busy-full').length >= 1);
    await waitFor('the page drawn full screen', () => site.loadsOf('busy-drawn').length >= 1, { timeout: 30000 });
    assert.ok(fullscreen(), 'the window is not full screen');
    assert.equal(notice(), `${site.host}:${site.port}: ${HINT}`, 'the notice went before the page was drawn full screen');
    // It goes by itself, the page still full screen.
    await waitFor('the notice to go', () => notice() === null, { timeout: 15000 });
    assert.ok(fullscreen());
    await leave('busy', 1);
    await browser.quit();
  });
}, { timeout: 180000 });
