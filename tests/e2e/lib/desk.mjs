// A display of its own with a window manager, a test site and a fresh profile past its first-run
// set-up, each ended by the journey's clean-up; then the browser on that display, its window in
// front with the keyboard.
import { Desktop } from './display.mjs';
import { TestSite } from './site.mjs';
import { Profile, Tovrelin } from './tovrelin.mjs';
import { waitFor } from './webdriver.mjs';

export async function deskWithSite(screen, { cleanup }) {
  const desktop = await Desktop.start(screen);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  return { desktop, site, profile };
}

// The browser on `desktop` with `profile`: it and its window's id on the display.
export async function browserOnDesk(desktop, profile, { track }) {
  const browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
  await browser.use('main');
  await browser.ready();
  const id = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
  await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === id);
  return { browser, id };
}
