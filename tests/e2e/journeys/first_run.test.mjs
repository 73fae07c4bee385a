// A new user's first start: the setup window, whose steps the pointer and the keys both take on,
// then the browser window with a new-tab page; a clean quit, and a second start that goes
// straight to the browser.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup, windowTitles } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('first start on a fresh profile', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  await step('a fresh profile opens the setup window and keeps the browser window hidden', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('setup');
    assert.equal(await browser.visible(), true);
    assert.deepEqual(await browser.labels(), ['main', 'setup']);
    await browser.use('main');
    assert.equal(await browser.visible(), false, 'the browser window waits for setup');
    // On X11 the display shows the setup window alone (it may take a moment to be mapped).
    if (windowTitles(browser.pid, desktop.env()) !== null) {
      await waitFor('the setup window alone on the display', () => {
        const titles = windowTitles(browser.pid, desktop.env());
        return titles?.length === 1 && titles[0] === 'Welcome to Tovrelin';
      }, { timeout: 10000 });
    }
    assert.equal(await browser.invoke('bui_complete'), false);
  });

  await step('after a click of the pointer on the first step, Enter takes the next one', async () => {
    await browser.use('setup');
    const windowId = await waitFor('the setup window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the setup window to have the keyboard', () => desktop.activeWindow() === windowId);
    const heading = () => browser.session.execute("return document.querySelector('.bui-content h1')?.textContent.trim() ?? null;");
    const at = await waitFor('the first step’s button on the screen', () =>
      browser.session.execute(
        `const b = document.querySelector('.bui-content .bui-primary'); if (!b) return null;
         const r = b.getBoundingClientRect(); return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
      ),
    );
    const box = desktop.geometry(windowId);
    // A --sync move waits for the pointer to move, so it must not already stand there.
    desktop.xdotool('mousemove', box.x + Math.round(at.x) + 40, box.y + Math.round(at.y) + 40);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(at.x), box.y + Math.round(at.y), 'click', 1);
    await waitFor('the tour to show', async () => (await heading()) === 'Keep each task in reach.');
    desktop.key('Return');
    await waitFor('Enter to take the tour on', async () => (await heading()) === 'Search or go anywhere.');
    const focused = await browser.session.execute('return document.activeElement?.textContent.trim() ?? null;');
    assert.equal(focused, 'Next');
  });

  await step('finishing setup shows the browser window and remembers it', async () => {
    await passSetup(browser);
    assert.deepEqual(await browser.labels(), ['main']);
    assert.equal(await browser.invoke('bui_complete'), true);
    await waitFor('settings.json to say setup is complete', () => profile.read('settings.json')?.bui_complete === true);
  });

  await step('the ready browser window gets a new-tab page', async () => {
    await browser.ready();
    const tabs = await browser.tabs();
    assert.equal(tabs.length, 1);
    assert.equal(tabs[0].id, 'tab-1');
    assert.match(tabs[0].url, /newtab$/);
    assert.equal(tabs[0].active, true);
    assert.deepEqual(await browser.invoke('window_info'), { platform: 'linux', kind: 'main', chrome: 'full', isPrivate: false });
  });

  await step('quitting records a clean run', async () => {
    await browser.quit();
    assert.equal(profile.read('run.json')?.outcome, 'clean');
  });

  await step('the next start goes straight to the browser window with its new-tab page', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await waitFor('the browser window to be shown', () => browser.visible());
    assert.deepEqual(await browser.labels(), ['main']);
    assert.equal((await browser.invoke('previous_run')).outcome, 'clean');
    await browser.ready();
    const tabs = await browser.tabs();
    assert.equal(tabs.length, 1);
    assert.match(tabs[0].url, /newtab$/);
    await browser.quit();
  });
});
