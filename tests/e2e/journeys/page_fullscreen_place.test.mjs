// A run that ends while a page is full screen keeps the window's place and size from before it:
// whether the user closes the window (Alt+F4, the window manager's own close), the desktop ends
// the browser (SIGTERM, SIGINT, SIGHUP) or takes its display away, the next start
// opens the window where the user put it, not over the screen's corner. Real clicks and keys on a
// desktop with a window manager.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard } from '../lib/moves.mjs';
import { signal } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin, appId } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Large enough that the window at its place lies wholly on it (a window manager moves one that
// does not).
const SCREEN = { width: 1600, height: 1000 };
// Where the user puts the window: away from the corner a full screen takes it to.
const PLACE = { x: 300, y: 200, width: 1100, height: 720 };

const playerPage = `<!doctype html><html><head><meta charset="utf-8"><title>Player</title>
<style>html, body { height: 100%; margin: 0; background: rgb(200, 30, 40); }</style></head><body>
<script>
const tell = (page) => fetch('/beacon?page=' + page, { cache: 'no-store' });
addEventListener('pageshow', () => tell('player'));
addEventListener('click', () => {
  fetch('/clicked?page=player', { cache: 'no-store' });
  if (!document.fullscreenElement) document.documentElement.requestFullscreen();
});
document.addEventListener('fullscreenchange', () => tell(document.fullscreenElement ? 'player-full' : 'player-back'));
</script></body></html>`;

journey('a run ended during a page full screen, in every way, opens the window where the user put it', async ({ step, track, cleanup }) => {
  let desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  site.setPage('/player', playerPage);
  let browser;
  let id;

  const stored = () => {
    try {
      return JSON.parse(readFileSync(join(profile.root, 'config', appId(), '.window-state.json'), 'utf8')).main ?? null;
    } catch {
      return null;
    }
  };
  const placed = () => {
    const box = desktop.geometry(id);
    return box.x === PLACE.x && box.y === PLACE.y && box.width === PLACE.width && box.height === PLACE.height;
  };
  // Whether the window is at its place; a time-out says where it was and what the file held.
  const backAtPlace = () => {
    if (placed()) return true;
    throw new Error(`the window at ${JSON.stringify(desktop.geometry(id))}, the file holding ${JSON.stringify(stored())}`);
  };
  const storedAtPlace = () => {
    const entry = stored();
    return entry && entry.x === PLACE.x && entry.y === PLACE.y && entry.width === PLACE.width && entry.height === PLACE.height && !entry.maximized;
  };
  const launch = async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    id = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === id);
  };
  const fullscreen = () =>
    execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() }).includes('_NET_WM_STATE_FULLSCREEN');
  let fulls = 0;
  const playerFull = async () => {
    const loads = site.loadsOf('player').length;
    await browser.invoke('create_tab', { url: site.url('/player') });
    await site.waitForLoads('player', loads + 1);
    await clickUntilHeard(site, 'player', () => desktop.clickPage(browser.pid));
    fulls += 1;
    await waitFor('the player to go full screen', () => site.loadsOf('player-full').length >= fulls);
    await waitFor('the window over the whole screen', () => fullscreen() && desktop.geometry(id).x === 0 && desktop.geometry(id).width === SCREEN.width);
  };
  const ended = async (how, end) => {
    const helpers = browser.helpers();
    end();
    await waitFor(`the browser to end by ${how}`, () => !browser.running(), { timeout: 30000 });
    await browser.end(helpers);
    assert.ok(storedAtPlace(), `the place written at the end by ${how}: ${JSON.stringify(stored())}`);
  };

  await step('the user puts the window at its place', async () => {
    await launch();
    desktop.xdotool('windowmove', id, PLACE.x, PLACE.y);
    desktop.xdotool('windowsize', id, PLACE.width, PLACE.height);
    await waitFor('the window at its place', () => placed());
    await waitFor('the place written', () => storedAtPlace());
  });

  const endings = [
    ['Alt+F4', () => desktop.key('alt+F4')],
    ["the window manager's close, from its window menu", () => {
      desktop.key('alt+space');
      desktop.key('Up');
      desktop.key('Return');
    }],
    ['SIGTERM', () => signal(browser.process, 'SIGTERM')],
    ['SIGINT', () => signal(browser.process, 'SIGINT')],
    ['SIGHUP', () => signal(browser.process, 'SIGHUP')],
    ["the display's end", () => desktop.server.kill('SIGKILL')],
  ];
  for (const [how, end] of endings) {
    await step(`a page full screen, then ${how}: the next start opens the window at its place`, async () => {
      await playerFull();
      await ended(how, end);
      if (how === "the display's end") {
        desktop.stop();
        desktop = await Desktop.start(SCREEN);
      }
      await launch();
      await waitFor('the window back at its place', backAtPlace);
    });
  }

  await step('the browser quits as usual', async () => {
    await browser.quit();
  });
}, { timeout: 400000 });
