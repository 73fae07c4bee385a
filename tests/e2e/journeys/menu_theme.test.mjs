// The native tab menu drawn over a page, in a window whose interface shows the dark theme (a
// private window's): the menu is dark too, not the desktop's light look.
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('menus wear the browser theme', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // A white page under the pointer, so a light menu cannot pass for a dark one.
  site.setPage('/white', '<!doctype html><title>white</title><body style="background:#fff">');
  let browser;

  await step("a private window's tab menu opens dark over a white page", async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    const before = desktop.windowsOf(browser.pid);
    const label = await browser.invoke('create_private_window');
    await browser.use(label);
    await waitFor('the dark theme', () => browser.session.execute("return document.documentElement.dataset.theme === 'dark';"));
    const tab = await browser.invoke('create_tab', { url: site.url('/white') });
    const id = await waitFor('the private window on the display', () => desktop.windowsOf(browser.pid).find((w) => !before.includes(w)));
    const box = desktop.geometry(id);
    const at = { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height * 0.7) };
    // Where the menu opens: its corner at the pointer, its items below and to the right. Judged by
    // what most of that part shows, as the user sees a menu: its text or a highlighted item does
    // not make a dark menu light.
    const menuPart = { x: at.x + 8, y: at.y + 8, width: 80, height: 50 };
    await waitFor('the white page under the pointer', () => desktop.boxLightness(menuPart) > 0.9);
    desktop.xdotool('mousemove', '--sync', at.x, at.y);
    await browser.invoke('show_tab_menu', { tabId: tab.id });
    await waitFor('a dark menu under the pointer', () => desktop.boxLightness(menuPart) < 0.35);
    desktop.key('Escape');
  });
});
