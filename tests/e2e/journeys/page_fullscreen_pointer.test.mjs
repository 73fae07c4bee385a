// A game that takes the whole screen and the pointer on the user's click: one Escape gives both
// back, the window and the pointer, as the browser's notice says; the page sees neither the key
// nor its release. Real clicks and keys on a desktop with a window manager.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { browserOnDesk, deskWithSite } from '../lib/desk.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// Takes the whole screen and locks the pointer on a click; tells each change and each key.
const gamePage = `<!doctype html><html><head><meta charset="utf-8"><title>Game</title>
<style>html, body { height: 100%; margin: 0; background: rgb(30, 120, 60); }</style></head><body>
<script>
const tell = (page, more = {}) => fetch('/beacon?' + new URLSearchParams({ page, ...more }), { cache: 'no-store' });
addEventListener('pageshow', () => tell('game'));
addEventListener('click', () => {
  fetch('/clicked?page=game', { cache: 'no-store' });
  if (document.fullscreenElement) return;
  document.documentElement.requestFullscreen();
  document.documentElement.requestPointerLock();
});
document.addEventListener('fullscreenchange', () => tell(document.fullscreenElement ? 'game-full' : 'game-back'));
document.addEventListener('pointerlockchange', () => tell(document.pointerLockElement ? 'game-locked' : 'game-unlocked'));
for (const kind of ['keydown', 'keyup']) addEventListener(kind, (e) => tell('game-key', { href: kind + ' ' + e.key }), true);
</script></body></html>`;

journey('one Escape gives back the screen and the pointer a game took', async ({ step, track, cleanup }) => {
  const { desktop, site, profile } = await deskWithSite(SCREEN, { cleanup });
  site.setPage('/game', gamePage);
  const { browser, id } = await browserOnDesk(desktop, profile, { track });
  const fullscreen = () =>
    execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() }).includes('_NET_WM_STATE_FULLSCREEN');

  await step('a click: the game has the whole screen and the pointer', async () => {
    await browser.invoke('create_tab', { url: site.url('/game') });
    await site.waitForLoads('game');
    await clickUntilHeard(site, 'game', () => desktop.clickPage(browser.pid));
    await waitFor('the game full screen', () => site.loadsOf('game-full').length >= 1 && fullscreen());
    await waitFor('the pointer locked', () => site.loadsOf('game-locked').length >= 1);
  });

  await step('one Escape: the window and the pointer are back; the game saw no key', async () => {
    desktop.key('Escape');
    await waitFor('the game out of full screen', () => site.loadsOf('game-back').length >= 1 && !fullscreen());
    await waitFor('the pointer given back', () => site.loadsOf('game-unlocked').length >= 1);
    // The next key is the game's again: the first it sees.
    const keys = () => site.loadsOf('game-key').map((load) => load.href);
    desktop.key('a');
    await waitFor("the game to see the key's release", () => keys().includes('keyup a'));
    assert.deepEqual(keys(), ['keydown a', 'keyup a']);
    await browser.quit();
  });
}, { timeout: 120000 });
