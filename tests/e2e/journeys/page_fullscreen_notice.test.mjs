// What the user can trust of a page's full screen: each time a page takes the whole screen, the
// browser's own notice names its site and says how to leave, at the top middle of the screen,
// over a page that draws a browser of its own there; the notice takes no click and no key, and
// goes by itself. The Escape that leaves is not the page's, its release neither. A permission the
// page asks for, or its tab moving to another window, ends the full screen, and the window comes
// back as it was. Real clicks and keys on a desktop with a window manager.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { browserOnDesk, deskWithSite } from '../lib/desk.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// A white page that draws a tab strip and an address bar of its own at the top, as a page that
// would pass for the browser does; it goes full screen on a click, asks to show notifications on
// the key "p", and tells its changes, its clicks and the keys it sees.
const spoofPage = `<!doctype html><html><head><meta charset="utf-8"><title>Spoof</title>
<style>html, body { height: 100%; margin: 0; background: #fff; }
.strip { height: 40px; background: #f1f3f4; } .bar { height: 44px; background: #fff; border-bottom: 1px solid #dadce0; }</style>
</head><body><div class="strip"></div><div class="bar"></div>
<script>
const tell = (page, more = {}) => fetch('/beacon?' + new URLSearchParams({ page, ...more }), { cache: 'no-store' });
addEventListener('pageshow', () => tell('spoof'));
addEventListener('click', () => {
  fetch('/clicked?page=spoof', { cache: 'no-store' });
  if (!document.fullscreenElement) document.documentElement.requestFullscreen().catch(() => tell('spoof-refused'));
});
document.addEventListener('fullscreenchange', () => tell(document.fullscreenElement ? 'spoof-full' : 'spoof-back'));
// The test site keeps a report's href: the key rides on it.
for (const kind of ['keydown', 'keyup']) addEventListener(kind, (e) => tell('spoof-key', { href: kind + ' ' + e.key }), true);
addEventListener('keydown', (e) => { if (e.key === 'p') Notification.requestPermission(); });
</script></body></html>`;

// Where the notice's ground shows above its first line: the top middle of the screen.
const NOTICE_GROUND = { x: SCREEN.width / 2 - 40, y: 27, width: 80, height: 6 };

journey("the browser's notice names the page's site over its full screen, which a permission prompt or a tab's move ends", async ({ step, track, cleanup }) => {
  const { desktop, site, profile } = await deskWithSite(SCREEN, { cleanup });
  site.setPage('/spoof', spoofPage);
  const { browser, id } = await browserOnDesk(desktop, profile, { track });
  const state = () => execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() });
  const fullscreen = () => state().includes('_NET_WM_STATE_FULLSCREEN');
  const spoofFull = async (count) => {
    await waitFor('the window to have the keyboard', () => desktop.activeWindow() === id);
    await clickUntilHeard(site, 'spoof', () => desktop.clickPage(browser.pid));
    await waitFor('the page to go full screen', () => site.loadsOf('spoof-full').length >= count);
    await waitFor('the window over the whole screen', () => fullscreen());
  };
  const noticeShows = () => desktop.boxLightness(NOTICE_GROUND) < 0.3;
  const keysSeen = () => site.loadsOf('spoof-key').map((load) => load.href);
  let before;

  await step('the page goes full screen: the notice shows over its fake browser, and clicks and keys pass it by', async () => {
    before = desktop.geometry(id);
    await browser.invoke('create_tab', { url: site.url('/spoof') });
    await site.waitForLoads('spoof');
    await spoofFull(1);
    // Where the page draws a white address bar of its own, the browser's dark notice lies above.
    await waitFor('the notice over the top middle of the screen', () => noticeShows());
    if (process.env.TOV_FULLSCREEN_NOTICE_SHOT) {
      execFileSync('import', ['-window', 'root', process.env.TOV_FULLSCREEN_NOTICE_SHOT], { env: desktop.env() });
    }
    // It took neither the keyboard nor the pointer: a click on it is the page's.
    assert.equal(desktop.activeWindow(), id);
    const clicks = site.clicksOf('spoof');
    desktop.xdotool('mousemove', '--sync', SCREEN.width / 2, 50, 'click', 1);
    await waitFor('the page to hear the click made on the notice', () => site.clicksOf('spoof') > clicks);
    // It goes by itself; the page keeps the whole screen.
    await waitFor('the notice to go', () => desktop.boxLightness(NOTICE_GROUND) > 0.8, { timeout: 15000 });
    assert.ok(fullscreen(), 'the page left full screen with the notice');
  });

  await step('Escape leaves: the page sees neither it nor its release, and its next key is its own', async () => {
    desktop.key('Escape');
    await waitFor('the page to leave full screen', () => site.loadsOf('spoof-back').length >= 1);
    await waitFor('the window back at its place and size', () => JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    desktop.key('a');
    await waitFor("the page to see the key's release", () => keysSeen().includes('keyup a'));
    assert.deepEqual(keysSeen(), ['keydown a', 'keyup a']);
  });

  await step('the notice shows again at the next full screen; a permission the page asks for ends it', async () => {
    await spoofFull(2);
    await waitFor('the notice over the top middle of the screen', () => noticeShows());
    desktop.key('p');
    // The prompt is the browser's, which the page would cover: the window is back, with it.
    await waitFor('the page to leave full screen', () => site.loadsOf('spoof-back').length >= 2);
    await waitFor('the window back at its place and size', () => !fullscreen() && JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    assert.ok(browser.running());
  });

  await step("its tab moved to a new window ends it: the old window is back as it was", async () => {
    await spoofFull(3);
    const tab = (await browser.tabs()).find((t) => String(t.url).includes('/spoof'));
    const others = desktop.windowsOf(browser.pid);
    await browser.invoke('move_tab_to_new_window', { tabId: tab.id });
    await waitFor('a new window on the display', () => desktop.windowsOf(browser.pid).some((w) => !others.includes(w)));
    await waitFor('the old window back at its place and size, out of full screen', () => !fullscreen() && JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    await browser.quit();
  });
}, { timeout: 240000 });
