// Windows on a desktop of their own, with a window manager: a popup opens beside the window of
// the page that asked for it, and a new window beside the one the user was in; a page closes the
// popup or tab it opened (and the user is back at that page), never a tab the user opened; a
// maximized window comes back maximized after a crash. Clicks and keys are the display's own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin, appId } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page of the test site that reports its showings and every click; `script` runs on its click,
// or once the click is reported when `afterReport` (a page that closes would cut its report short).
const clickablePage = (name, script, { afterReport = false } = {}) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } .whole { position: fixed; inset: 0; display: block; }</style>
</head><body><div class="whole"></div>
<script>
addEventListener('click', () => {
  const reported = fetch('/clicked?page=${name}', { cache: 'no-store' });
  ${afterReport ? `reported.finally(() => { ${script} });` : script}
}, true);
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
</body></html>`;

const SCREEN = { width: 1400, height: 900 };

journey('windows open beside their opener, and a page closes only what it opened', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let mainId;

  // A click of the display's pointer into the page shown in the window `id`.
  const clickInto = (id) => {
    const box = desktop.geometry(id);
    const x = box.x + Math.round(box.width / 2);
    const y = box.y + Math.round(box.height * 0.7);
    desktop.xdotool('mousemove', x + 30, y + 30);
    desktop.xdotool('mousemove', '--sync', x, y, 'click', 1);
  };
  const clickUntil = async (id, name) => {
    await site.waitForLoads(name);
    await waitFor(`a click on ${name} to be heard`, async () => {
      clickInto(id);
      return waitFor(`${name} to tell of the click`, () => site.clicksOf(name) > 0, { timeout: 1500 }).catch(() => false);
    });
  };
  const newWindow = (before) =>
    waitFor('a new window on the display', () => desktop.windowsOf(browser.pid).find((id) => !before.includes(id)) ?? null);
  const openUrls = async () => (await browser.invoke('get_open_tabs')).map((t) => t.url);
  const inside = (box) => box.x >= 0 && box.y >= 0 && box.x + box.width <= SCREEN.width && box.y + box.height <= SCREEN.height;

  await step('the browser is up on the desktop', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    mainId = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
  });

  await step('a sized popup opens beside its opener, and closes itself when its page says so', async () => {
    site.setPage('/opens-popup', clickablePage('opens-popup', "window.open('/pay', '', 'width=420,height=320');"));
    site.setPage('/pay', clickablePage('pay', 'window.close();', { afterReport: true }));
    await browser.invoke('create_tab', { url: site.url('/opens-popup') });
    const before = desktop.windowsOf(browser.pid);
    await clickUntil(mainId, 'opens-popup');
    const popupId = await newWindow(before);
    await site.waitForLoads('pay');
    const main = desktop.geometry(mainId);
    const popup = await waitFor('the popup at its size', () => {
      const box = desktop.geometry(popupId);
      return box.width === 420 ? box : null;
    });
    // Beside its opener, cascaded from it, not over the opener's tab strip at the screen's corner.
    assert.deepEqual([popup.x - main.x, popup.y - main.y], [32, 32]);
    assert.ok(inside(popup), JSON.stringify(popup));
    // At that width the popup's toolbar keeps every button in the window: the address bar gives
    // up its room, not the vault or the side panel at the end.
    const popupLabel = await waitFor('the popup’s interface', async () => (await browser.labels()).find((label) => label !== 'main') ?? null);
    await browser.use(popupLabel);
    const outside = await browser.session.execute(
      "return [...document.querySelectorAll('.toolbar button')].filter((b) => b.getBoundingClientRect().right > innerWidth + 0.5).map((b) => b.getAttribute('aria-label'));",
    );
    assert.deepEqual(outside, []);
    await browser.use('main');

    await clickUntil(popupId, 'pay');
    await waitFor('the popup window to close', () => !desktop.windowsOf(browser.pid).includes(popupId));
    assert.ok(!(await openUrls()).includes(site.url('/pay')));
    await waitFor('the opener window to have the keyboard again', () => desktop.activeWindow() === mainId);
    const active = (await browser.tabs()).find((t) => t.active);
    assert.equal(active.url, site.url('/opens-popup'));
  });

  await step('a tab a page opened closes itself, and the page that opened it comes back', async () => {
    site.setPage('/opens-tab', clickablePage('opens-tab', "window.open('/signin');"));
    site.setPage('/signin', clickablePage('signin', 'window.close();', { afterReport: true }));
    await browser.invoke('create_tab', { url: site.url('/opens-tab') });
    await browser.invoke('create_tab', { url: site.pageUrl('beside') });
    await browser.invoke('activate_tab', { tabId: (await browser.tabs()).find((t) => t.url === site.url('/opens-tab')).id });
    await clickUntil(mainId, 'opens-tab');
    await waitFor('the page’s tab to come to the front', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/signin'));
    await clickUntil(mainId, 'signin');
    await waitFor('the page’s tab to close', async () => !(await openUrls()).includes(site.url('/signin')));
    // Not the tab the strip would show next: the one the user came from.
    const active = (await browser.tabs()).find((t) => t.active);
    assert.equal(active.url, site.url('/opens-tab'));
  });

  await step('a tab the user opened stays when its page asks to close', async () => {
    site.setPage('/closes', clickablePage('closes', 'window.close();', { afterReport: true }));
    await browser.invoke('create_tab', { url: site.url('/closes') });
    const tab = (await browser.tabs()).find((t) => t.active);
    await clickUntil(mainId, 'closes');
    // The engine asks (a page on its first document may close itself), and the browser declines.
    await browser.log.waitFor(`[TRACE] view ${tab.label} asked to close: ignored`);
    assert.ok((await openUrls()).includes(site.url('/closes')));
    assert.equal((await browser.tabs()).find((t) => t.active).id, tab.id);
  });

  await step('a new window opens beside the one the user was in, inside the screen', async () => {
    const before = desktop.windowsOf(browser.pid);
    desktop.key('ctrl+n');
    const secondId = await newWindow(before);
    const main = desktop.geometry(mainId);
    const second = await waitFor('the new window placed', () => {
      const box = desktop.geometry(secondId);
      return box.x !== 0 || box.y !== 0 ? box : null;
    });
    assert.deepEqual([second.x - main.x, second.y - main.y], [32, 32]);
    assert.ok(inside(second), JSON.stringify(second));
    await browser.quit();
  });
});

journey('a maximized window comes back maximized after a crash', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;

  const maximized = (id) => {
    const text = execFileSync('xprop', ['-id', id, '_NET_WM_STATE'], { encoding: 'utf8', env: desktop.env() });
    return text.includes('_NET_WM_STATE_MAXIMIZED_VERT') && text.includes('_NET_WM_STATE_MAXIMIZED_HORZ');
  };
  const launch = async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    return waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
  };

  let secondAt;
  await step('the user opens a second window, maximizes the first with its button, and the browser is killed', async () => {
    const id = await launch();
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === id);
    desktop.key('ctrl+n');
    const secondId = await waitFor('a second window on the display', () => desktop.windowsOf(browser.pid).find((w) => w !== id) ?? null);
    secondAt = await waitFor('the second window placed beside the first', () => {
      const box = desktop.geometry(secondId);
      return box.x !== 0 || box.y !== 0 ? box : null;
    });
    const at = await waitFor('the maximize button', () =>
      browser.session.execute(
        `const e = document.querySelector('button[aria-label="Maximize"]'); if (!e) return null;
         const r = e.getBoundingClientRect(); return r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
      ),
    );
    const box = desktop.geometry(id);
    desktop.xdotool('mousemove', box.x + Math.round(at.x) - 30, box.y + Math.round(at.y) + 30);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(at.x), box.y + Math.round(at.y), 'click', 1);
    await waitFor('the window to be maximized', () => maximized(id));
    // The button now offers what a click on it does.
    await waitFor('the button to say "Restore"', () =>
      browser.session.execute(
        `return document.querySelector('button[aria-label="Restore"]') !== null &&
                document.querySelector('button[aria-label="Maximize"]') === null;`,
      ),
    );
    // Written as it changes: a crash right after it keeps it.
    const stateFile = join(profile.root, 'config', appId(), '.window-state.json');
    await waitFor('the window state to be written', () => {
      try {
        return JSON.parse(readFileSync(stateFile, 'utf8')).main?.maximized === true;
      } catch {
        return false;
      }
    });
    // The session is written a moment after a change, and the second window is in it only once
    // its first tab is: the crash comes once the session lists both windows with a tab each.
    await waitFor('the session to list both windows', () => {
      const windows = profile.read('session.json')?.windows ?? [];
      return windows.length === 2 && windows.every((w) => w.tabs.length > 0);
    });
    await browser.crash();
  });

  await step('the next start shows the window maximized, and the second window at its place', async () => {
    await launch();
    const id = await waitFor('the window to come back maximized', () => desktop.windowsOf(browser.pid).find((w) => maximized(w)) ?? null);
    const box = desktop.geometry(id);
    assert.equal(box.width, SCREEN.width);
    await waitFor('the restored maximized window to say "Restore"', () =>
      browser.session.execute(`return document.querySelector('button[aria-label="Restore"]') !== null;`),
    );
    // Not at the screen's corner: the crashed run wrote where it was, though never its size.
    const secondId = await waitFor('the second window back', () => desktop.windowsOf(browser.pid).find((w) => w !== id) ?? null);
    await waitFor(`the second window back at ${secondAt.x},${secondAt.y}`, () => {
      const back = desktop.geometry(secondId);
      return back.x === secondAt.x && back.y === secondAt.y;
    });
    await browser.quit();
  });
});
