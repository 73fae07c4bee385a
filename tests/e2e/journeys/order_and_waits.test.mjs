// Back-to-back bookmark changes land in the order they were sent, a private window's New Tab
// page gets no recent pages from the profile, and a page's context menu in an ordinary window
// wears the theme the user switched that window's interface to.
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { CommandError, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import assert from 'node:assert/strict';

journey('order and waits', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // A white page under the pointer, so a light menu cannot pass for a dark one.
  site.setPage('/white', '<!doctype html><title>white</title><body style="background:#fff">');
  let browser;

  await step('quick bookmark changes end as the last one sent', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    const mark = await browser.invoke('add_bookmark', { url: site.url('/white'), title: 'White', folder: null });
    const one = await browser.invoke('create_bookmark_folder', { name: 'One', parent: null });
    const two = await browser.invoke('create_bookmark_folder', { name: 'Two', parent: null });
    // Sent at once, as quick edits in the interface are, each without waiting for the one before.
    const answers = await browser.session.executeAsync(
      (id, folders) => {
        const sent = [];
        for (let i = 0; i < 40; i += 1) {
          sent.push(window.__TOVRELIN__.invoke('rename_bookmark', { id, title: `White ${i}` }));
          sent.push(window.__TOVRELIN__.invoke('move_bookmark', { id, folder: folders[i % 2] }));
        }
        return Promise.all(sent);
      },
      mark.id,
      [one.id, two.id],
    );
    assert.ok(answers.every((a) => a === true), JSON.stringify(answers));
    const [stored] = await browser.invoke('get_bookmarks');
    assert.equal(stored.title, 'White 39');
    assert.equal(stored.folder, two.id);
  });

  await step("a private window's New Tab page gets no recent pages", async () => {
    await browser.invoke('create_tab', { url: site.url('/white') });
    await waitFor('the visit in the history', async () => (await browser.invoke('recent_pages', { limit: 8 })).some((e) => e.url === site.url('/white')));
    const main = browser.label;
    const label = await browser.invoke('create_private_window');
    await browser.use(label);
    await assert.rejects(browser.invoke('recent_pages', { limit: 8 }), (error) => {
      assert.ok(error instanceof CommandError);
      assert.match(error.message, /recent pages are not shown in private windows/);
      return true;
    });
    const windows = desktop.windowsOf(browser.pid).length;
    await browser.session.closeWindow();
    await waitFor('the private window gone', () => desktop.windowsOf(browser.pid).length < windows);
    await browser.use(main);
  });

  await step("a page's menu wears the theme the user switched the window to", async () => {
    const [id] = await waitFor('the one window on the display', () => {
      const windows = desktop.windowsOf(browser.pid);
      return windows.length === 1 && windows;
    });
    // The user turns the dark theme on with the toolbar's toggle.
    const toggle = await waitFor('the theme toggle', () => browser.session.execute("return document.querySelector('[aria-label=\"Toggle theme\"]');"));
    // The interface tells the browser its window's theme after it has switched: the menu wears
    // the theme the browser has been told, so the right click waits for that answer.
    const told = () => (browser.log.text.match(new RegExp(`\\[TRACE\\] call set_window_theme from ${browser.label}: ok`, 'g')) ?? []).length;
    let toldBefore = 0;
    if ((await browser.session.execute('return document.documentElement.dataset.theme;')) !== 'dark') {
      toldBefore = told();
      await browser.session.click(Object.values(toggle)[0]);
    }
    await waitFor('the dark theme', () => browser.session.execute("return document.documentElement.dataset.theme === 'dark';"));
    await waitFor('the browser to be told of the dark theme', () => told() > toldBefore);
    const box = desktop.geometry(id);
    const at = { x: box.x + Math.round(box.width / 2), y: box.y + Math.round(box.height * 0.7) };
    // Where the menu opens: its corner at the pointer, its items below and to the right. Judged by
    // what most of that part shows, as the user sees a menu: its text or a highlighted item does
    // not make a dark menu light.
    const menuPart = { x: at.x + 8, y: at.y + 8, width: 80, height: 50 };
    await waitFor('the white page under the pointer', () => desktop.boxLightness(menuPart) > 0.9);
    desktop.xdotool('mousemove', '--sync', at.x, at.y, 'click', '3');
    await waitFor('a dark menu under the pointer', () => desktop.boxLightness(menuPart) < 0.35);
    desktop.key('Escape');
  });
});
