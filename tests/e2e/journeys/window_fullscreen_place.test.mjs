// The window manager's own full screen (its key, not the browser's F11 nor a page's) is no place
// of the user's: a run that ends while the window is so, by a quit or a crash, opens the window
// at the last place it had outside full screen. Real keys on a desktop whose window manager has a
// key of its own for full screen.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { Profile, Tovrelin, appId } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Large enough that the window at its places lies wholly on it (a window manager moves one that
// does not).
const SCREEN = { width: 1600, height: 1000 };
// The window manager's key for full screen, and where the user puts the window.
const FULL_KEY = 'super+F11';
const PLACE = { x: 300, y: 200, width: 1100, height: 720 };
const OTHER_PLACE = { x: 420, y: 140, width: 1150, height: 760 };

journey("the window manager's own full screen is not kept as the window's place", async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN, { keys: { 'W-F11': 'ToggleFullscreen' } });
  cleanup(() => desktop.stop());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let id;

  const stored = () => {
    try {
      return JSON.parse(readFileSync(join(profile.root, 'config', appId(), '.window-state.json'), 'utf8')).main ?? null;
    } catch {
      return null;
    }
  };
  const at = (place) => {
    const box = desktop.geometry(id);
    return box.x === place.x && box.y === place.y && box.width === place.width && box.height === place.height;
  };
  const storedAt = (place) => {
    const entry = stored();
    return entry && entry.x === place.x && entry.y === place.y && entry.width === place.width && entry.height === place.height;
  };
  // Whether the window is at `place`; a time-out says where it was and what the file held.
  const backAt = (place) => () => {
    if (at(place)) return true;
    throw new Error(`the window at ${JSON.stringify(desktop.geometry(id))}, the file holding ${JSON.stringify(stored())}`);
  };
  const fullscreen = () =>
    execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() }).includes('_NET_WM_STATE_FULLSCREEN');
  const launch = async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    id = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === id);
  };
  const putAt = async (place) => {
    desktop.xdotool('windowmove', id, place.x, place.y);
    desktop.xdotool('windowsize', id, place.width, place.height);
    await waitFor('the window at its place', () => at(place));
    await waitFor('the place written', () => storedAt(place));
  };
  const managerFull = async () => {
    desktop.key(FULL_KEY);
    await waitFor('the window over the whole screen', () => fullscreen() && at({ x: 0, y: 0, ...SCREEN }));
  };

  await step("the user puts the window at its place and takes it full screen with the window manager's key; the browser quits", async () => {
    await launch();
    await putAt(PLACE);
    await managerFull();
    // The browser's own full screen is not on: F11 would have shown it in the chrome.
    assert.ok(storedAt(PLACE), `the file holds ${JSON.stringify(stored())}`);
    await browser.quit();
    assert.ok(storedAt(PLACE), `the place written at the quit: ${JSON.stringify(stored())}`);
  });

  await step('the next start opens the window at its place', async () => {
    await launch();
    await waitFor('the window back at its place', backAt(PLACE));
  });

  await step("full screen and back with the window manager's key, then another place and full screen again: a crash keeps the other place", async () => {
    await managerFull();
    desktop.key(FULL_KEY);
    await waitFor('the window back at its place', () => !fullscreen() && at(PLACE));
    await putAt(OTHER_PLACE);
    await managerFull();
    await browser.crash();
    await launch();
    await waitFor('the window back at the other place', backAt(OTHER_PLACE));
    await browser.quit();
  });
}, { timeout: 180000 });
