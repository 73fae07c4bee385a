// A page's full screen, as a video player asks for it on the user's click: the page alone over the
// whole screen; Escape and F11 leave it; closing its tab (Ctrl+W, the tab's close button) or
// showing another tab ends it; the browser lives on and the window comes back to its place, size
// and maximized state. Real clicks and keys on a desktop with a window manager.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { browserOnDesk, deskWithSite } from '../lib/desk.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard, pointOnScreen } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// A page that goes full screen on a click and tells each change, and each new size of its own.
const playerPage = `<!doctype html><html><head><meta charset="utf-8"><title>Player</title>
<style>html, body { height: 100%; margin: 0; background: rgb(200, 30, 40); }</style></head><body>
<script>
const tell = (page) => fetch('/beacon?' + new URLSearchParams({ page, width: innerWidth, height: innerHeight }), { cache: 'no-store' });
addEventListener('pageshow', () => tell('player'));
addEventListener('click', () => {
  fetch('/clicked?page=player', { cache: 'no-store' });
  if (!document.fullscreenElement) document.documentElement.requestFullscreen().catch(() => tell('player-refused'));
});
document.addEventListener('fullscreenchange', () => tell(document.fullscreenElement ? 'player-full' : 'player-back'));
addEventListener('resize', () => tell('player-size'));
</script></body></html>`;

async function playerDesktop({ track, cleanup }) {
  const { desktop, site, profile } = await deskWithSite(SCREEN, { cleanup });
  site.setPage('/player', playerPage);
  const { browser, id } = await browserOnDesk(desktop, profile, { track });
  const maximized = () => {
    const text = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() });
    return text.includes('_NET_WM_STATE_MAXIMIZED_VERT') && text.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
  };
  const fullscreen = () =>
    execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() }).includes('_NET_WM_STATE_FULLSCREEN');
  // Opens the player in a tab of its own (after `others` plain tabs) and clicks it into full
  // screen: `count` is how many times it has gone full screen by then.
  const playerFull = async (count) => {
    await waitFor('the window to have the keyboard', () => desktop.activeWindow() === id);
    await clickUntilHeard(site, 'player', () => desktop.clickPage(browser.pid));
    await waitFor('the player to go full screen', () => site.loadsOf('player-full').length >= count);
  };
  // The player's size as it last told it.
  const size = () => site.loadsOf('player-size').at(-1) ?? site.loadsOf('player').at(-1);
  // The browser still answers and its other tab still loads.
  const lives = async (name) => {
    assert.ok(browser.running(), 'the browser ended');
    const tab = await browser.invoke('create_tab', { url: site.pageUrl(name) });
    await site.waitForLoads(name);
    assert.ok(tab.id);
    assert.ok(browser.running(), 'the browser ended');
  };
  return { desktop, site, browser, id, maximized, fullscreen, playerFull, size, lives };
}

journey("a page's full screen shows the page alone and ends with Escape, F11 and Ctrl+W", async ({ step, track, cleanup }) => {
  const { desktop, site, browser, id, fullscreen, playerFull, size, lives } = await playerDesktop({ track, cleanup });
  let before;

  await step('a click in the player puts the page alone over the whole screen', async () => {
    before = desktop.geometry(id);
    await browser.invoke('create_tab', { url: site.pageUrl('other') });
    await site.waitForLoads('other');
    await browser.invoke('create_tab', { url: site.url('/player') });
    await playerFull(1);
    assert.ok(fullscreen(), 'the window is not full screen');
    await waitFor('the window over the whole screen', () => JSON.stringify(desktop.geometry(id)) === JSON.stringify({ x: 0, y: 0, ...SCREEN }));
    // No tab strip, toolbar or side panel: the page has the whole screen.
    await waitFor('the page to have the whole screen', () => size().width === SCREEN.width && size().height === SCREEN.height);
    // What is drawn at the top of the screen, where the tab strip was, is the page.
    assert.ok(desktop.boxLightness({ x: 0, y: 0, width: SCREEN.width, height: 60 }) < 0.4, 'the top of the screen is not the page');
  });

  await step('Escape leaves it: the window is back where it was, at its size', async () => {
    desktop.key('Escape');
    await waitFor('the player to leave full screen', () => site.loadsOf('player-back').length >= 1);
    await waitFor('the window back at its place and size', () => JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    assert.ok(!fullscreen());
    await waitFor('the page back in its tab, under the toolbar', () => size().height < before.height - 40);
  });

  await step('F11 leaves it too', async () => {
    await playerFull(2);
    desktop.key('F11');
    await waitFor('the player to leave full screen', () => site.loadsOf('player-back').length >= 2);
    await waitFor('the window back at its place and size', () => JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    assert.ok(!fullscreen());
  });

  await step('Ctrl+W in full screen closes the tab; the browser lives and the window is back', async () => {
    await playerFull(3);
    desktop.key('ctrl+w');
    await waitFor('the player tab to close', async () => (await browser.tabs()).every((tab) => !String(tab.url).includes('/player')));
    await lives('after-ctrl-w');
    await waitFor('the window back at its place and size', () => JSON.stringify(desktop.geometry(id)) === JSON.stringify(before));
    assert.ok(!fullscreen());
    await browser.quit();
  });
});

journey("a maximized window's page full screen ends with its tab, and the window stays maximized", async ({ step, track, cleanup }) => {
  const { desktop, site, browser, id, maximized, fullscreen, playerFull, lives } = await playerDesktop({ track, cleanup });

  await step('the user maximizes the window with its button', async () => {
    const at = await pointOnScreen(browser, 'main', 'button[aria-label="Maximize"]');
    desktop.xdotool('mousemove', at.x - 30, at.y + 30);
    desktop.xdotool('mousemove', '--sync', at.x, at.y, 'click', 1);
    await waitFor('the window to be maximized', () => maximized());
  });

  await step('another tab shown by Ctrl+Tab ends the full screen', async () => {
    await browser.invoke('create_tab', { url: site.pageUrl('other') });
    await site.waitForLoads('other');
    await browser.invoke('create_tab', { url: site.url('/player') });
    await playerFull(1);
    await waitFor('the window over the whole screen', () => fullscreen());
    desktop.key('ctrl+Tab');
    await waitFor('the window to be maximized again', () => maximized() && !fullscreen());
    // A hidden page hears of it once it is shown again.
    desktop.key('ctrl+shift+Tab');
    await waitFor('the player to have left full screen', () => site.loadsOf('player-back').length >= 1);
    assert.ok(maximized() && !fullscreen());
  });

  await step("Escape, then the tab's close button: the browser lives, the window stays maximized", async () => {
    await playerFull(2);
    desktop.key('Escape');
    await waitFor('the player to leave full screen', () => site.loadsOf('player-back').length >= 2);
    await waitFor('the window to be maximized again', () => maximized() && !fullscreen());
    const close = await pointOnScreen(browser, 'main', '.tab[aria-selected="true"] .tab-close');
    desktop.xdotool('mousemove', '--sync', close.x, close.y, 'click', 1);
    await waitFor('the player tab to close', async () => (await browser.tabs()).every((tab) => !String(tab.url).includes('/player')));
    await lives('after-close-button');
    assert.ok(maximized(), 'the window is no longer maximized');
    await browser.quit();
  });
});
