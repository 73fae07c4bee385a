import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { Desktop } from '../lib/display.mjs';
import { loginBrowser } from '../lib/login_pages.mjs';
import { pointOnScreen } from '../lib/moves.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

// The chooser comes only while the user is still where the click or Tab asked for it: a request
// that takes its time (here a card that keeps moving until the page lets it settle, as a slow
// machine makes any request wait) opens nothing for a window the user has left for a new one,
// nor once the user has typed at the field; a request nothing overtakes opens the chooser, which
// goes when another browser window takes the keyboard. The keys the chooser takes are its own to
// their release: the page never hears Down, the Return that chose or the Escape that closed it
// come up. A desktop with a window manager: a new window takes the keyboard as it does for a
// user.
journey('the login chooser comes only while the user is still at the field', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const at = await loginBrowser({ track, cleanup }, { env: { DISPLAY: desktop.display } });
  const { browser, site } = at;
  const notes = (kind) => at.notes(kind);
  const values = () => at.values();
  const chooserUp = () => at.chooserUp();
  const choosersOpened = () => at.choosersOpened();
  const REFUSED = 'tovrelin: could not offer the saved logins: ';
  const refusals = () => browser.log.text.split(REFUSED).length - 1;
  const lastRefusal = () => browser.log.text.slice(browser.log.text.lastIndexOf(REFUSED) + REFUSED.length).split('\n')[0];
  const on = (origin, x, y) => ({ x: origin.x + x, y: origin.y + y });
  const clickAt = (point) => at.clickAt(point);
  const fieldPoint = (origin) => on(origin, 24 + 60, 24 + 14);

  // A login card whose fields stand where the other journey's do (24, 24, 240 by 28; the
  // password below). The card slides in and keeps sliding (its last second played over and
  // over) until, after the user's press on a field, the page lets it settle: when the window
  // loses the focus (`?settle=blur`), at the user's first key (`key`), or when the pointer moves
  // (`pointer`). The page notes the trusted key presses and releases it hears.
  const movingCard = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020; color: #fff }
#card { position: absolute; left: 8px; top: 8px; width: 272px; height: 104px; background: #fff; border-radius: 8px }
#card input { position: absolute; left: 16px; width: 240px; height: 28px; border: 1px solid #767676; background: #fff; color: #000 }</style>
</head><body><form id="card" method="post" action="/signed-in"><input id="u" name="username" style="top:16px"><input id="p" type="password" name="password" style="top:60px"></form>
<script>
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
addEventListener('keydown', (e) => e.isTrusted && note('key', 'down', e.key), true);
addEventListener('keyup', (e) => e.isTrusted && note('key', 'up', e.key), true);
const settle = new URLSearchParams(location.search).get('settle');
const moving = document.getElementById('card').animate([{ transform: 'translateY(3px)' }, { transform: 'none' }], { duration: 1400 });
let pressed = false, held = true;
const letGo = (why) => { if (pressed && held) { held = false; note('settling', why); } };
const rewind = setInterval(() => {
  if (settle === 'blur' && !document.hasFocus()) letGo('blur');
  if (held) moving.currentTime = 0; else clearInterval(rewind);
}, 100);
addEventListener('mousedown', (e) => { if (e.isTrusted && e.target.tagName === 'INPUT') pressed = true; }, true);
addEventListener('blur', (e) => { if (settle === 'blur' && e.target === window) letGo('blur'); }, true);
addEventListener('keydown', (e) => { if (settle === 'key' && e.isTrusted) letGo('key'); }, true);
addEventListener('mousemove', (e) => { if (settle === 'pointer' && e.isTrusted) letGo('pointer'); }, true);
</script></body></html>`;

  const active = async () => (await browser.tabs()).find((t) => t.active);
  const open = async (settle) => {
    site.setPage('/login', movingCard);
    const url = site.url(`/login?settle=${settle}`);
    await browser.invoke('create_tab', { url });
    await waitFor(`${url} to show`, async () => {
      const tab = await active();
      return tab?.url === url && !tab.loading && tab.title === 'Sign in';
    });
    // Where the page's point (0, 0) is on the display: the page tells once the pointer moves
    // over it.
    const before = notes('at').length;
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    let attempt = 0;
    return waitFor('the page to tell where it stands', async () => {
      desktop.xdotool('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
  };
  // The user's click on the user name field, which takes the focus; the pointer stays on it.
  const clickField = async (origin) => {
    const focused = notes('focus').length;
    clickAt(fieldPoint(origin));
    await waitFor('the user name field to take the focus', () => notes('focus').length > focused);
  };
  // The page's card settled after the user did `why`, and the browser then decided the request:
  // it opened no chooser and said why.
  const refusedAfter = async (why, refused, opened) => {
    await waitFor(`the card to settle (${why})`, () => notes('settling').some(([w]) => w === why));
    await waitFor('the browser to decide the request', () => refusals() > refused || choosersOpened() > opened);
    assert.equal(choosersOpened(), opened, `a chooser opened after ${why}`);
    return lastRefusal();
  };
  // The page heard no key come up that it did not hear go down.
  const noLoneRelease = (keys) => {
    const down = new Set();
    for (const [kind, key] of keys) {
      if (kind === 'down') down.add(key);
      else assert.ok(down.delete(key), `the page heard ${key} come up alone: ${JSON.stringify(keys)}`);
    }
  };
  // The key notes from `from` on, once the page has heard a Shift pressed and let go after them.
  const keysUntilShift = async (from) => {
    desktop.key('shift');
    await waitFor('the page to hear Shift come up', () => notes('key').slice(from).some(([k, key]) => k === 'up' && key === 'Shift'));
    return notes('key').slice(from).filter(([, key]) => key !== 'Shift');
  };

  await step('a new user has the vault unlocked with a login of the test site', async () => {
    await at.unlockVault([{ title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') }], {
      ready: () => waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow())),
    });
  });

  await step('a key typed at the field before the chooser came: no chooser for that click; the text stays the user\'s', async () => {
    const origin = await open('key');
    const [refused, opened, filled] = [refusals(), choosersOpened(), values().length];
    await clickField(origin);
    desktop.type('g');
    await waitFor('the typed letter in the field', () => values().slice(filled).some(([id, v]) => id === 'u' && v === 'g'));
    const why = await refusedAfter('key', refused, opened);
    assert.match(why, /key was pressed/);
    // Nothing chooses anything for the user now: Down and Return are the page's.
    assert.ok(!chooserUp());
    assert.deepEqual(values().slice(filled), [['u', 'g']]);
  });

  await step('a request nothing overtakes opens the chooser; the page never hears the keys the chooser took come up', async () => {
    const origin = await open('pointer');
    const opened = choosersOpened();
    await clickField(origin);
    // The pointer moves off the field (and off where the chooser opens): the card settles.
    desktop.xdotool('mousemove', origin.x + 600, origin.y + 300);
    await waitFor('the chooser at the field', () => choosersOpened() > opened && chooserUp());
    await sleep(500); // a key as the chooser appears chooses nothing
    let keys = notes('key').length;
    desktop.key('Escape');
    await waitFor('the chooser to close', () => !chooserUp());
    noLoneRelease(await keysUntilShift(keys));

    // Again, and Down, Return choose the login.
    const filled = values().length;
    const again = choosersOpened();
    clickAt(fieldPoint(origin));
    await waitFor('the chooser at the field again', () => choosersOpened() > again && chooserUp());
    await sleep(500);
    keys = notes('key').length;
    desktop.xdotool('key', 'Down', 'Return');
    await waitFor('the choice to fill the login', () => values().slice(filled).some(([id, v]) => id === 'p' && v === 'hunter2'));
    noLoneRelease(await keysUntilShift(keys));
  });

  let origin;
  let [firstWindow, newWindow] = [null, null];
  await step('Ctrl+N right after a click on the field: no chooser for the window left behind', async () => {
    origin = await open('blur');
    const [refused, opened] = [refusals(), choosersOpened()];
    firstWindow = desktop.activeWindow();
    const windows = desktop.windowsOf(browser.pid);
    await clickField(origin);
    desktop.key('ctrl+n');
    newWindow = await waitFor('the new window to have the keyboard', () => {
      const now = desktop.activeWindow();
      return now !== null && desktop.windowsOf(browser.pid).includes(now) && !windows.includes(now) ? now : null;
    });
    const why = await refusedAfter('blur', refused, opened);
    assert.match(why, /focus|key was pressed/);
    // The user types on in the new window; nothing came up for the old one.
    desktop.type('ada');
    assert.equal(choosersOpened(), opened, 'a chooser opened for the window left behind');
  });

  await step('a chooser goes when its window gives the keyboard to another browser window', async () => {
    desktop.xdotool('windowactivate', firstWindow);
    await waitFor('the first window to have the keyboard', () => desktop.activeWindow() === firstWindow);
    const opened = choosersOpened();
    // The card has settled: the click asks at once. (Not where the pointer already is: a move
    // there would wait for the pointer to move.)
    clickAt(on(origin, 24 + 90, 24 + 14));
    await waitFor('the chooser at the field', () => choosersOpened() > opened && chooserUp());
    desktop.xdotool('windowactivate', newWindow);
    await waitFor('the chooser to go', () => !chooserUp());
  });

  await step("no password reached the browser's output", async () => {
    assert.ok(!browser.log.has('hunter2'));
  });
}, { timeout: 300000 });
