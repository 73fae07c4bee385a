// A second browser window: the test driver's "new window" opens a browser window the way the
// browser opens its own; both windows' tabs are saved, and closing one leaves the other's.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const urlsOfWindows = (session) => session?.windows.map((w) => w.tabs.map((t) => t.url));

journey('a second browser window', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let second;

  await step('the first window has a page open', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
  });

  await step("the driver's new window is a browser window of the browser's own", async () => {
    const { handle } = await browser.session.newWindow('window');
    await browser.session.switchTo(handle);
    second = await waitFor('the new window to say its label', () => browser.session.execute('return window.__TOVRELIN__?.label;'));
    assert.match(second, /^window-\d+$/);
    await browser.use(second);
    await waitFor('the new window to be shown', () => browser.visible());
    assert.deepEqual(await browser.invoke('window_info'), { platform: 'linux', kind: 'normal', chrome: 'full', isPrivate: false });
    assert.deepEqual(await browser.labels(), [second, 'main'].sort());
  });

  await step('the new window opens with a new-tab page and takes tabs of its own', async () => {
    await browser.ready(second);
    await browser.invoke('create_tab', { url: site.pageUrl('beta') });
    await site.waitForLoads('beta');
    const open = await browser.invoke('get_open_tabs');
    assert.deepEqual(
      open.map((t) => [t.window, t.url.replace(site.origin, '')]),
      [
        ['main', 'tovrelin//newtab'],
        ['main', '/page/alpha'],
        [second, 'tovrelin//newtab'],
        [second, '/page/beta'],
      ],
    );
    // The file is written a moment after each change: wait for the last one.
    await waitFor('session.json to hold both windows', () => urlsOfWindows(profile.read('session.json'))?.[1]?.length === 2);
    assert.deepEqual(urlsOfWindows(profile.read('session.json')), [
      ['tovrelin//newtab', site.pageUrl('alpha')],
      ['tovrelin//newtab', site.pageUrl('beta')],
    ]);
  });

  await step('closing the new window leaves the session with the first window only', async () => {
    await browser.session.closeWindow();
    await waitFor('the window to go', async () => (await browser.labels()).join() === 'main');
    await browser.use('main');
    await waitFor('session.json to drop the closed window', () => urlsOfWindows(profile.read('session.json'))?.length === 1);
    assert.deepEqual(urlsOfWindows(profile.read('session.json')), [['tovrelin//newtab', site.pageUrl('alpha')]]);
    const open = await browser.invoke('get_open_tabs');
    assert.deepEqual(
      open.map((t) => t.window),
      ['main', 'main'],
    );
    await browser.quit();
  });
});
