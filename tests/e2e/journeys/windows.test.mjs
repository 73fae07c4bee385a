// A second browser window: the test driver's "new window" opens a browser window the way the
// browser opens its own; both windows' tabs are saved, and closing one leaves the other's. A tab
// dragged with the display's pointer from one window's strip onto the other's moves there.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { arrangeWindows, dragWithPointer, passSetup, pointOnScreen } from '../lib/moves.mjs';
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

journey('dragging a tab into another window', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let second;

  await step('two windows: a muted page in the first, a page in the second', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    const tab = (await browser.invoke('create_tab', { url: site.url('/media/travelling') })).id;
    await site.waitForLoads('travelling');
    assert.equal(await browser.invoke('set_tab_muted', { tabId: tab, muted: true }), true);
    // The engine mutes the tab's view (the page itself is not touched).
    await browser.log.waitFor(`[TRACE] view ${tab} muted`);

    const { handle } = await browser.session.newWindow('window');
    await browser.session.switchTo(handle);
    second = await waitFor('the new window to say its label', () => browser.session.execute('return window.__TOVRELIN__?.label;'));
    await browser.use(second);
    await browser.ready(second);
    await browser.invoke('create_tab', { url: site.pageUrl('staying') });
    await site.waitForLoads('staying');
  });

  await step("the user drags the page's tab from the first window's strip onto the second's", async () => {
    // The second window below and right of the first, clear of the first one's strip.
    await arrangeWindows(browser, { main: { x: 0, y: 0 }, [second]: { x: 420, y: 300 } });
    await browser.use('main');
    await waitFor('the first strip to draw its two tabs', () => browser.session.execute("return document.querySelectorAll('.tabs > .tab').length === 2;"));
    await browser.use(second);
    await waitFor('the second strip to draw its two tabs', () => browser.session.execute("return document.querySelectorAll('.tabs > .tab').length === 2;"));
    const from = await pointOnScreen(browser, 'main', '.tabs > .tab:nth-child(2)');
    // The left part of the second window's page tab: the drop lands before it.
    const to = await pointOnScreen(browser, second, '.tabs > .tab:nth-child(2)', 0.25);
    await dragWithPointer(from, to);
  });

  await step('the tab lands where it was dropped, still muted, and the first window keeps a tab', async () => {
    await browser.use(second);
    const landed = await waitFor('the tab to land in the second window', async () => {
      const tabs = await browser.tabs();
      return tabs.map((t) => t.url).join() === ['tovrelin//newtab', site.url('/media/travelling'), site.pageUrl('staying')].join() ? tabs : null;
    });
    assert.equal(landed[1].active, true);
    assert.equal(landed[1].muted, true);
    assert.equal(landed[1].title, 'travelling');
    await waitFor('its strip to draw it', () =>
      browser.session.execute("return [...document.querySelectorAll('.tabs > .tab .tab-title')].map((t) => t.textContent).join();").then((titles) => titles.split(',')[1] === 'travelling'),
    );
    // The page loads again in its new window and is muted there too.
    await site.waitForLoads('travelling', 2);
    await browser.log.waitFor(`[TRACE] view ${landed[1].label} muted`);

    await browser.use('main');
    const left = await browser.tabs();
    assert.deepEqual(
      left.map((t) => [t.url, t.active]),
      [['tovrelin//newtab', true]],
    );
    await waitFor('session.json to hold the move', () =>
      urlsOfWindows(profile.read('session.json'))?.join('|') ===
      [['tovrelin//newtab'], ['tovrelin//newtab', site.url('/media/travelling'), site.pageUrl('staying')]].join('|'),
    );
    await browser.quit();
  });
});
