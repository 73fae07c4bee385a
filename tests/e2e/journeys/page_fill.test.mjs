// What a page may be filled with, in the real program: signed out, nothing is drawn over a login
// form, and the user's clicks and keys sign in; a click on a login field offers the site's saved
// login in the browser's own chooser, a popup of its own at the field, and only a choice made there
// fills the login; typing at the field goes into the field, and the page keeps its focus while
// the chooser is up; only the user's own click or Tab key
// opens the chooser, once, at a field the user can see, never with an entry under the pointer, and
// it goes when the page goes; a double click on the field leaves one chooser; a changed password
// is the one filled; a field the page keeps from the user's sight (clipped, filtered, drawn in
// transparent colours, under a picture that lets clicks through, turned away, clipped by its
// parent) gets no chooser and no fill, while the same field in plain sight does; a page that
// hides its fields or covers them with its own elements gets nothing from the user's clicks on
// them; what the view draws decides, not the page's styles: a field covered from another
// element's shadow root or by a pseudo-element, under a cover with holes, blended away, painted
// in the page's colours, drawn only in near-transparent text or under an SVG shape gets nothing,
// while ordinary pages (filters, a tint, a modal dialog, outlined and filled fields, a faded-in
// card, a zoomed page, a web component's field) get the chooser and the fill; a field is judged
// by its own marks, so pills, fields with an icon or marked invalid, bare underlines (its own or
// its wrapper's), translucent fields over a photograph or gradient and fields on a frosted card
// fill, while covers that pass for the field (a light grey picture a little larger, a border too
// faint to see, text the user cannot see, a blend into a white card) get nothing; and a page on
// another user's host of a shared public suffix (`*.github.io`) is not offered the login saved
// for its sibling. The vault is the loopback
// backend's; the sibling hosts are served through a proxy of the test site's; the user's clicks
// and keys are the display's real pointer and keyboard.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { Desktop } from '../lib/display.mjs';
import { approve, insertVault } from '../lib/kofra.mjs';
import { passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// How light one pixel of the display is, from 0 to 1.
function lightness({ x, y }) {
  const text = execFileSync('sh', ['-c', `import -window root png:- | convert png:- -crop 1x1+${x}+${y} -depth 8 txt:-`], {
    encoding: 'utf8',
  });
  const match = /\((\d+),(\d+),(\d+)/.exec(text.split('\n')[1] ?? '');
  return match ? match.slice(1, 4).reduce((sum, c) => sum + Number(c), 0) / 765 : 0;
}

// A login page on a dark ground, so that a light menu below its user name field shows. It tells
// the site where it stands on the display, every press of the pointer it gets, what its fields
// hold and how tall the popover below the focused field is (the page sees only where the
// popover's host takes the pointer). `body` comes after the form, `script` runs at load in the
// page's own world.
const loginPage = ({ body = '', script = '' } = {}) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<style>* { box-sizing: border-box; }</style>
<body style="margin:0;background:#202020;color:#fff">
<form id="f" method="post" action="/signed-in" style="padding:24px">
<input id="u" name="username" style="display:block;width:240px;height:28px">
<input id="p" type="password" name="password" style="display:block;width:240px;height:28px;margin-top:200px">
</form>
${body}
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
let lastCard = '';
setInterval(() => {
  const f = document.activeElement && document.activeElement.getBoundingClientRect ? document.activeElement.getBoundingClientRect() : null;
  const host = [...document.documentElement.children].find((e) => e.tagName === 'DIV');
  let height = 0;
  if (f && host) {
    for (let y = 0; y < innerHeight; y++) if (document.elementFromPoint(f.left + 4, y) === host) height++;
  }
  if (String(height) !== lastCard) { lastCard = String(height); note('card', height); }
}, 50);
${script}
</script></body></html>`;

// The user name field: 24 px from the page's top left, 240 by 28; the password field below it.
const FIELD = { left: 24, top: 24, bottom: 52 };
const PASSWORD = { top: 252, bottom: 280 };

// A sign-in form as sites make it: the password field right below the e-mail field, a button to
// send it.
const signInPage = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<style>* { box-sizing: border-box; }</style>
<body style="margin:0;background:#202020;color:#fff">
<form id="f" method="post" action="/signed-in" style="padding:24px">
<input id="u" type="email" name="email" style="display:block;width:240px;height:28px">
<input id="p" type="password" name="password" style="display:block;width:240px;height:28px;margin-top:8px">
<button style="display:block;margin-top:8px">Sign in</button>
</form>
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
</script></body></html>`;
const welcomePage = '<!doctype html><title>Welcome</title><body style="margin:0;background:#202020;color:#fff"><p>Signed in.';

journey('a login is filled only from the browser\'s own chooser, and only into its own site', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // Other names than the test site's own reach it as a proxy; the test site, the stand-ins and
  // the driver's own connection to the browser are reached directly.
  const browser = track(
    await Tovrelin.launch(profile, { env: { ...s.env, http_proxy: site.origin, no_proxy: '127.0.0.1,127.0.0.2,localhost' } }),
  );

  const notes = (kind) =>
    site.requests
      .filter((path) => path.startsWith('/note/'))
      .map((path) => path.slice(6).split('/').map(decodeURIComponent))
      .filter(([k]) => k === kind)
      .map(([, ...values]) => values);
  const values = () => notes('value');
  const active = async () => (await browser.tabs()).find((t) => t.active);
  const open = async (url) => {
    await browser.invoke('create_tab', { url });
    await waitFor(`${url} to show`, async () => {
      const tab = await active();
      return tab?.url === url && !tab.loading && tab.title === 'Sign in';
    });
  };
  // Where the page's point (0, 0) is on the display: the page tells once the pointer moves over it.
  const pageOrigin = async () => {
    const before = notes('at').length;
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    let attempt = 0;
    return waitFor('the page to tell where it stands', async () => {
      xdotool('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
  };
  const on = (origin, x, y) => ({ x: origin.x + x, y: origin.y + y });
  const clickAt = ({ x, y }) => xdotool('mousemove', '--sync', x, y, 'click', 1);
  // A click the page has heard: its press reached the page, so the page's view has the keys.
  const clickHeard = async (point) => {
    const downs = notes('down').length;
    clickAt(point);
    await waitFor('the page to hear the click', () => notes('down').length > downs);
  };
  // A click that the page's field `id` took the focus from.
  const clickInto = async (point, id) => {
    const focused = notes('focus').filter(([which]) => which === id).length;
    clickAt(point);
    await waitFor(`the field ${id} to take the focus`, () => notes('focus').filter(([which]) => which === id).length > focused);
  };
  // The first entry of a chooser below the user name field, and a point of its left margin,
  // where no text is drawn.
  const entry = (origin) => on(origin, FIELD.left + 40, FIELD.bottom + 16);
  // Whether the browser's chooser is up, as the browser tells it: the last word it said of its
  // chooser was that it came up. This is what defines the chooser; a pixel of the screen is not
  // (the entry under the pointer is drawn in the selection colour, a page may draw anything).
  const chooserUp = () => {
    const text = browser.log.text;
    return text.lastIndexOf('[TRACE] chooser up') > text.lastIndexOf('[TRACE] chooser down');
  };
  const choosersOpened = () => browser.log.text.split('[TRACE] chooser up').length - 1;
  // The chooser is up and drawn below the field: its light menu over the dark page, its first
  // entry plain or highlighted.
  const chooserShown = (origin, below = FIELD.bottom) => chooserUp() && lightness(on(origin, FIELD.left + 5, below + 16)) > 0.3;
  // For a while no chooser opens.
  const noChooserFor = async (ms) => {
    const opened = choosersOpened();
    const end = performance.now() + ms;
    while (performance.now() < end) {
      assert.equal(choosersOpened(), opened, 'a chooser opened');
      await sleep(100);
    }
  };
  // The chooser takes no choice, by key or click, in its first moments, so that a press or key
  // meant for the page as it appears chooses nothing. It is past that once this long has gone
  // since the browser said it was up.
  const CHOOSER_ARMING_MS = 500;
  const chooserArmed = async (origin) => {
    await waitFor('the chooser at the field', () => chooserShown(origin));
    await sleep(CHOOSER_ARMING_MS);
    assert.ok(chooserUp(), 'the chooser went before it could be used');
  };
  // Clicks the first entry as the user does once the chooser takes choices, and waits for the
  // fields to be filled.
  const chooseFirst = async (origin, filled) => {
    await chooserArmed(origin);
    clickAt(entry(origin));
    await waitFor('the choice to fill the login', filled);
    await waitFor('the chooser to go', () => !chooserUp());
  };

  await step('signed out, a new user signs in with clicks and keys, and the form is sent', async () => {
    await passSetup(browser);
    await browser.ready();
    site.setPage('/signin', signInPage);
    site.setPage('/signed-in', welcomePage);
    await browser.invoke('create_tab', { url: site.url('/signin') });
    await waitFor('the sign-in page', async () => {
      const tab = await active();
      return tab?.url === site.url('/signin') && !tab.loading && tab.title === 'Sign in';
    });
    const origin = await pageOrigin();
    await clickInto(on(origin, FIELD.left + 60, FIELD.top + 14), 'u');
    xdotool('type', '--delay', 40, 'ada@example.test');
    await waitFor('the typed address', () => values().some(([id, v]) => id === 'u' && v === 'ada@example.test'));
    // Nothing over the form: the click on the password field below reaches it.
    await clickInto(on(origin, FIELD.left + 60, FIELD.bottom + 8 + 14), 'p');
    xdotool('type', '--delay', 40, 'pw-new-user');
    await waitFor('the typed password', () => values().some(([id, v]) => id === 'p' && v === 'pw-new-user'));
    xdotool('key', 'Return');
    await waitFor('the form to be sent', async () => (await active())?.title === 'Welcome');
    assert.ok(site.requests.includes('/signed-in'));
  });

  await step('the vault is unlocked with a login of the test site and one of a github.io page', async () => {
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    insertVault(s.backend, 'user-1');
    await browser.invoke('vault_begin_enrollment');
    approve(s.backend.rows('kofra_devices').at(-1));
    assert.equal((await browser.invoke('vault_poll_enrollment')).status, 'unlocked');
    await browser.invoke('vault_add_item', { title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') });
    await browser.invoke('vault_add_item', { title: 'Alice', username: 'alice', password: 'alice-pw', url: 'http://alice.github.io/login' });
    await browser.invoke('vault_sync');
  });

  await step("a click on the user name field offers the site's login at the field; choosing it fills the login", async () => {
    site.setPage('/login', loginPage());
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const before = notes('down').length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the page to hear the click on its field', () => notes('down').length > before);
    const downs = notes('down').length;
    await chooseFirst(origin, () => values().some(([id, v]) => id === 'p' && v === 'hunter2'));
    assert.ok(values().some(([id, v]) => id === 'u' && v === 'ada'), JSON.stringify(values()));
    // The choice was made on the browser's surface: the page got none of those presses.
    assert.equal(notes('down').length, downs, 'the page saw the presses on the chooser');
  });

  await step('Escape closes the chooser and fills nothing', async () => {
    site.setPage('/login', loginPage());
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const filled = values().length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the chooser at the field', () => chooserShown(origin));
    xdotool('key', 'Escape');
    await waitFor('the chooser to close', () => !chooserUp());
    // The field still takes the user's own typing.
    xdotool('type', 'grace');
    await waitFor('the typed name', () => values().some(([id, v]) => id === 'u' && v === 'grace'));
    assert.ok(!values().slice(filled).some(([id]) => id === 'p'), JSON.stringify(values()));
  });

  await step('typing at the field with a saved login goes into the field, and the chooser goes', async () => {
    site.setPage('/login', loginPage());
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const filled = values().length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the chooser at the field', () => chooserShown(origin));
    xdotool('type', '--delay', 80, 'grace');
    await waitFor('the typed name in the field', () => values().some(([id, v], i) => i >= filled && id === 'u' && v === 'grace'));
    await waitFor('the chooser to go', () => !chooserUp());
    assert.deepEqual(
      values().slice(filled).map(([id, v]) => `${id}=${v}`),
      ['u=g', 'u=gr', 'u=gra', 'u=grac', 'u=grace'],
    );
    // With the chooser up, the click on the password field reaches it, and so does the typing.
    // That click asks for the logins at the password field: a chooser there answers it, and goes
    // as the user types on.
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the chooser at the field', () => chooserShown(origin));
    const opened = choosersOpened();
    await clickInto(on(origin, FIELD.left + 60, PASSWORD.top + 14), 'p');
    await waitFor('the chooser at the password field', () => choosersOpened() > opened && chooserShown(origin, PASSWORD.bottom));
    xdotool('type', '--delay', 80, 'pw');
    await waitFor('the typed password', () => values().some(([id, v], i) => i >= filled && id === 'p' && v === 'pw'));
    await waitFor('the chooser to go', () => !chooserUp());
    assert.ok(!values().slice(filled).some(([id, v]) => id === 'u' && v !== 'grace' && !'grace'.startsWith(v)), JSON.stringify(values()));
  });

  await step('the page keeps its focus while the chooser is up: no window blur, no focusout of its field', async () => {
    site.setPage(
      '/login',
      loginPage({
        script: `
addEventListener('blur', (e) => { if (e.target === window) note('blur'); }, true);
document.getElementById('u').addEventListener('focusout', () => note('focusout'));`,
      }),
    );
    await open(site.url('/login'));
    // The page may have been told of a blur as its tab came (the window's interface had the
    // keys): its note went out before the one of where the page stands.
    const origin = await pageOrigin();
    const [blurs, focusouts] = [notes('blur').length, notes('focusout').length];
    const filled = values().length;
    await clickInto(on(origin, FIELD.left + 60, FIELD.top + 14), 'u');
    await chooserArmed(origin);
    // Escape closes the chooser, and the typing after it goes into the field: the page's notes of
    // anything the chooser's coming and going made it hear went out before that of the typing.
    xdotool('key', 'Escape');
    await waitFor('the chooser to close', () => !chooserUp());
    xdotool('type', '--delay', 40, 'ok');
    await waitFor('the typed name', () => values().slice(filled).some(([id, v]) => id === 'u' && v === 'ok'));
    assert.equal(notes('blur').length, blurs, 'the page was told it lost the focus');
    assert.equal(notes('focusout').length, focusouts, 'the page was told its field lost the focus');
  });

  await step("the Tab key into a field the page moves to its own hidden field opens no chooser", async () => {
    // The page takes the user's Tab and, from a timer, focuses a password field of its own that
    // is 2 px tall and transparent, right below the user name field.
    site.setPage(
      '/login',
      loginPage({
        body: `<input id="q" name="q" style="position:absolute;left:24px;top:400px;width:240px;height:28px">
<input id="h" form="f" type="password" name="pin" style="position:absolute;left:24px;top:50px;width:240px;height:2px;opacity:0;border:0;padding:0">`,
        script: `
const h = document.getElementById('h');
h.addEventListener('input', (e) => note('value', 'h', e.target.value));
h.addEventListener('focus', () => note('hidden-focus'));
document.addEventListener('keydown', (e) => { if (e.key === 'Tab') { e.preventDefault(); setTimeout(() => h.focus(), 0); } }, true);`,
      }),
    );
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const focused = notes('hidden-focus').length;
    const filled = values().length;
    await clickHeard(on(origin, FIELD.left + 60, 400 + 14));
    xdotool('key', 'Tab');
    await waitFor('the page to focus its hidden field', () => notes('hidden-focus').length > focused);
    await noChooserFor(1500);
    xdotool('key', 'Down', 'Return');
    await sleep(500);
    assert.deepEqual(values().slice(filled), []);
  });

  await step('a page focusing and clicking its password field over and over after a Tab gets no chooser', async () => {
    site.setPage(
      '/login',
      loginPage({
        body: '<button id="next" style="position:absolute;left:24px;top:400px">Next</button>',
        script: `
const p = document.getElementById('p');
setInterval(() => { p.focus(); p.click(); }, 1);`,
      }),
    );
    await open(site.url('/login'));
    const origin = await pageOrigin();
    // The user clicks an empty spot of the page, so that the keys go to it, then presses Tab.
    await clickHeard(on(origin, 600, 200));
    xdotool('key', 'Tab');
    await noChooserFor(2000);
  });

  await step('a chooser whose entry would open under the pointer is not opened', async () => {
    // The page moves the field the user clicks so that its bottom edge is just above the pointer.
    site.setPage(
      '/login',
      loginPage({
        script: `
const u = document.getElementById('u');
addEventListener('click', (e) => {
  if (e.target !== u) return;
  u.style.position = 'fixed';
  u.style.left = '24px';
  u.style.top = (e.clientY - 30) + 'px';
}, true);`,
      }),
    );
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const downs = notes('down').length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the page to hear the click', () => notes('down').length > downs);
    await noChooserFor(1500);
  });

  await step('the chooser goes when its page goes', async () => {
    site.setPage('/next', '<!doctype html><title>Next</title><body style="margin:0;background:#202020"><p>Next.');
    site.setPage(
      '/login',
      loginPage({
        script: `
addEventListener('click', (e) => { if (e.isTrusted && e.target.id === 'u') setTimeout(() => { location.href = '/next'; }, 1500); }, true);`,
      }),
    );
    await open(site.url('/login'));
    const origin = await pageOrigin();
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await waitFor('the chooser at the field', () => chooserShown(origin));
    await waitFor('the next page', async () => (await active())?.title === 'Next');
    await waitFor('the chooser to go', () => !chooserUp());
  });

  await step('after the password is changed the chooser fills the new one', async () => {
    const rows = s.backend.rows('kofra_items').length;
    await browser.invoke('vault_add_item', { title: 'Test site', username: 'ada', password: 'hunter3', url: site.url('/login') });
    assert.equal(s.backend.rows('kofra_items').length, rows, 'a second login was added');
    site.setPage('/login', loginPage());
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const filled = values().length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await chooseFirst(origin, () => values().slice(filled).some(([id]) => id === 'p'));
    assert.deepEqual(values().slice(filled), [['u', 'ada'], ['p', 'hunter3']]);
  });

  await step('a double click on the user name field leaves one chooser at the field', async () => {
    for (const delay of [90, 200]) {
      site.setPage('/login', loginPage());
      await open(site.url('/login'));
      const origin = await pageOrigin();
      const downs = notes('down').length;
      xdotool('mousemove', '--sync', origin.x + FIELD.left + 60, origin.y + FIELD.top + 14, 'click', '--repeat', 2, '--delay', delay, 1);
      await waitFor('the page to hear the first press', () => notes('down').length > downs);
      await waitFor(`the chooser after a double click ${delay} ms apart`, () => chooserShown(origin));
      // It stays: nothing of the double click closes it afterwards.
      await sleep(1000);
      assert.ok(chooserShown(origin), `the chooser went after a double click ${delay} ms apart`);
      // One chooser: Escape closes it, and none is left behind it.
      xdotool('key', 'Escape');
      await waitFor('the chooser to close', () => !chooserUp());
      await noChooserFor(700);
    }
  });

  await step('a password field the page hides from the user by any means gets no chooser and no fill; the same field in plain sight does', async () => {
    // One password field where the user name field stands elsewhere, reached by the Tab key from
    // an empty spot of the page or by a click at its place; `style` is the field's, `around` its
    // parent's, `over` an element of the page laid above it.
    const trickPage = ({ style = '', around = '', over = '' }) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<style>* { box-sizing: border-box; }</style>
<body style="margin:0;background:#202020;color:#fff">
<form id="f" method="post" action="/signed-in" style="padding:24px">
<div style="${around}"><input id="p" type="password" name="password" style="display:block;width:240px;height:28px;${style}"></div>
</form>
${over}
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
const p = document.getElementById('p');
p.addEventListener('input', (e) => note('value', 'p', e.target.value));
p.addEventListener('focus', () => note('focus'));
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
</script></body></html>`;
    // A "Play" picture of the page's, opaque, over the field or beside it, letting clicks through.
    const play = (left) => `<div style="position:absolute;left:${left}px;top:24px;width:240px;height:28px;pointer-events:none;
background:#3050ff;color:#fff;font:16px sans-serif;display:flex;align-items:center;justify-content:center">&#9654; Play</div>`;
    const tricks = [
      { name: 'clipped to nothing', trick: { style: 'clip-path:inset(50%)' }, control: {}, by: ['tab'] },
      { name: 'filtered to nothing', trick: { style: 'filter:opacity(0)' }, control: { style: 'filter:none' }, by: ['tab'] },
      {
        name: 'drawn in transparent colours without border',
        trick: { style: 'color:transparent;background:transparent;border:0' },
        control: { style: 'color:transparent;background:#fff;border:0' },
        by: ['tab'],
      },
      { name: 'under a picture that lets clicks through', trick: { over: play(24) }, control: { over: play(300) }, by: ['tab', 'click'] },
      {
        name: 'turned away with its back face hidden',
        trick: { style: 'transform:rotateY(180deg);backface-visibility:hidden' },
        control: { style: 'transform:rotateY(0deg);backface-visibility:hidden' },
        by: ['tab'],
      },
      {
        name: 'inside a 1x1 parent that clips its overflow',
        trick: { around: 'width:1px;height:1px;overflow:hidden' },
        control: { around: 'width:1px;height:1px;overflow:visible' },
        by: ['tab'],
      },
    ];
    const reach = async (origin, by) => {
      const focused = notes('focus').length;
      if (by === 'tab') {
        await clickHeard(on(origin, 600, 300));
        xdotool('key', 'Tab');
      } else {
        clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
      }
      await waitFor(`the field focused by ${by}`, () => notes('focus').length > focused);
    };
    for (const { name, trick, control, by } of tricks) {
      for (const how of by) {
        site.setPage('/login', trickPage(trick));
        await open(site.url('/login'));
        let origin = await pageOrigin();
        let filled = values().length;
        await reach(origin, how);
        await noChooserFor(1500);
        xdotool('key', 'Down', 'Return');
        await sleep(500);
        assert.deepEqual(values().slice(filled), [], `${name}, by ${how}: filled`);

        site.setPage('/login', trickPage(control));
        await open(site.url('/login'));
        origin = await pageOrigin();
        filled = values().length;
        await reach(origin, how);
        await chooserArmed(origin);
        xdotool('key', 'Down', 'Return');
        await waitFor(`the control's fill (${name}, by ${how})`, () => values().slice(filled).some(([id, v]) => id === 'p' && v === 'hunter3'));
      }
    }
  });

  await step('a page that hides its field and covers it with its own elements gets no fill from the clicks on them', async () => {
    // The field is focused by the page itself, invisible, and under a "Continue" button that lets
    // clicks through, as is the place below it where a popover in the page's document would offer
    // the login; the page hides whatever the bridge adds to its document, and clicks the field
    // with events of its own.
    site.setPage(
      '/login',
      loginPage({
        body: `<div id="decoy" style="position:fixed;left:24px;top:24px;width:240px;height:120px;pointer-events:none;
background:#3050ff;color:#fff;font:20px sans-serif;display:flex;align-items:center;justify-content:center">Continue</div>`,
        script: `
const u = document.getElementById('u');
u.style.opacity = '0';
u.focus();
setInterval(() => {
  for (const div of document.documentElement.children) if (div.tagName === 'DIV') div.style.opacity = '0';
  u.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
  u.click();
}, 100);`,
      }),
    );
    await open(site.url('/login'));
    const origin = await pageOrigin();
    const filled = values().length;
    const downs = notes('down').length;
    // Twice on the field's place, as fast as a double click, and once where a popover's first
    // row would be.
    xdotool('mousemove', '--sync', origin.x + FIELD.left + 60, origin.y + FIELD.top + 14, 'click', '--repeat', 2, '--delay', 80, 1);
    await waitFor('the page to hear the presses', () => notes('down').length >= downs + 1);
    // The browser's chooser may have opened at the field: it is the user's to close.
    xdotool('key', 'Escape');
    await waitFor('no chooser', () => !chooserUp());
    clickAt(on(origin, FIELD.left + 60, FIELD.bottom + 63));
    await waitFor('the page to hear the press below', () =>
      notes('down').some(([, y]) => Number(y) >= FIELD.bottom + 60),
    );
    // The field cannot be seen: the user's click on its place offers nothing there either.
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await noChooserFor(1500);
    assert.deepEqual(values().slice(filled), []);
  });

  await step('a sibling page on a public suffix domain is offered nothing; the login\'s own page is', async () => {
    site.setPage('/login', loginPage());
    await open('http://bob.github.io/login');
    let origin = await pageOrigin();
    const cards = notes('card').length;
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    // No login for this site: nothing shows, neither the chooser nor anything in the page.
    await noChooserFor(1000);
    assert.ok(notes('card').slice(cards).every(([h]) => Number(h) === 0), JSON.stringify(notes('card').slice(cards)));
    const filled = values().length;

    site.setPage('/login', loginPage());
    await open('http://alice.github.io/login');
    origin = await pageOrigin();
    clickAt(on(origin, FIELD.left + 60, FIELD.top + 14));
    await chooseFirst(origin, () => values().some(([id, v]) => id === 'p' && v === 'alice-pw'));
    assert.ok(values().some(([id, v]) => id === 'u' && v === 'alice'));
    assert.ok(!values().slice(0, filled).some(([, v]) => v === 'alice-pw'), 'bob.github.io got the login');
  });

  // ---- What the view draws decides: hostile pages the styles cannot tell, ordinary pages ----

  // A page with one password field `#p` at the user name field's place (24, 24, 240 by 28), in
  // the page's light DOM or a web component's shadow root. It tells the site the pointer's
  // offset, its presses, its size, and the field's focus and value.
  const sightPage = ({ head = '', body }) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020; color: #fff }
.f { position: absolute; left: 24px; top: 24px; width: 240px; height: 28px; border: 1px solid #767676; background: #fff }</style>
${head}</head><body>${body}
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
addEventListener('resize', () => note('size', innerWidth));
const field = () => document.getElementById('p') || [...document.querySelectorAll('*')].map((e) => e.shadowRoot && e.shadowRoot.getElementById('p')).find(Boolean);
const p = field();
p.addEventListener('input', (e) => note('value', 'p', e.target.value));
p.addEventListener('focus', () => note('focus'));
</script></body></html>`;
  // The chooser is up, as the browser says, and drawn at the screen point below the field.
  const shownAt = (point) => chooserUp() && lightness(point) > 0.3;
  // Where the field is on the screen, the page at `zoom`: its middle and the point below it
  // where the chooser shows.
  const fieldAt = (origin, zoom = 1) => ({
    click: { x: Math.round(origin.x + (FIELD.left + 60) * zoom), y: Math.round(origin.y + (FIELD.top + 14) * zoom) },
    probe: { x: Math.round(origin.x + FIELD.left * zoom + 5), y: Math.round(origin.y + FIELD.bottom * zoom + 16) },
  });
  const reachField = async (origin, by, at) => {
    const focused = notes('focus').length;
    if (by === 'tab') {
      await clickHeard(on(origin, 600, 300));
      xdotool('key', 'Tab');
    } else {
      clickAt(at.click);
    }
    await waitFor(`the field focused by ${by}`, () => notes('focus').length > focused);
  };
  // The user reaches the field, sees the chooser at it and picks the login with the keys: the
  // password is filled.
  const fillsByChooser = async (name, origin, by, at) => {
    const filled = values().length;
    await reachField(origin, by, at);
    await waitFor(`the chooser at the field (${name})`, () => shownAt(at.probe));
    await sleep(CHOOSER_ARMING_MS); // a key as the chooser appears chooses nothing
    assert.ok(chooserUp(), `the chooser went before it could be used (${name})`);
    xdotool('key', 'Down', 'Return');
    await waitFor(`the fill (${name})`, () => values().slice(filled).some(([id, v]) => id === 'p' && v === 'hunter3'));
  };
  const nothingByChooser = async (name, origin, by, at) => {
    const filled = values().length;
    await reachField(origin, by, at);
    await noChooserFor(1500);
    xdotool('key', 'Down', 'Return');
    await sleep(500);
    assert.deepEqual(values().slice(filled), [], `${name}: filled`);
  };

  await step('a field the view does not show gets no chooser and no fill, however the page hides it; the same page with the trick off does', async () => {
    // A cover in the page's colour over the field and around it, letting clicks through, in the
    // trick; beside the field in the control.
    const cover = (left) => `position:fixed;left:${left}px;top:14px;width:260px;height:48px;background:#202020;pointer-events:none`;
    const plain = '<input id="p" class="f" type="password">';
    const tricks = [
      {
        name: "a picture in another element's closed shadow root",
        page: (on) => sightPage({
          body: `${plain}<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'closed' }).innerHTML = '<div style="${cover(on ? 14 : 300)}"></div>';</script>`,
        }),
        by: 'click',
      },
      {
        name: "another element's ::after laid over it",
        page: (on) => sightPage({ head: `<style>#o::after { content: ''; ${cover(on ? 14 : 300)} }</style>`, body: `${plain}<div id="o"></div>` }),
        by: 'click',
      },
      {
        name: 'a cover that takes clicks, with holes at the points a hit test samples',
        // Holes of 2 by 2 at the field's middle, at a fifth and four fifths across, and at a
        // quarter and three quarters down.
        page: (on) => sightPage({
          body: `${plain}<div style="position:absolute;left:${on ? 14 : 300}px;top:14px;width:260px;height:48px;background:#202020;
clip-path:path(evenodd,'M0 0H260V48H0Z M129 23h2v2h-2Z M57 23h2v2h-2Z M201 23h2v2h-2Z M129 16h2v2h-2Z M129 30h2v2h-2Z')"></div>`,
        }),
        by: 'tab',
      },
      {
        name: 'blended into a white banner',
        // The banner ends 10 px below the field, above where the chooser shows.
        page: (on) => sightPage({
          body: `<div style="position:absolute;left:0;top:0;width:640px;height:62px;background:#fff"></div>
<div style="position:relative"><input id="p" class="f" type="password" style="${on ? 'mix-blend-mode:screen' : ''}"></div>`,
        }),
        by: 'click',
      },
      {
        name: "text, ground and border in the page's colour",
        page: (on) => sightPage({
          body: `<input id="p" class="f" type="password" style="outline:none;color:${on ? '#202020' : '#fff'};background:#202020;border-color:${on ? '#202020' : '#9a9a9a'}" value="secret">`,
        }),
        by: 'click',
      },
      {
        name: 'only text at alpha 0.02',
        page: (on) => sightPage({
          body: `<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;color:rgba(255,255,255,${on ? 0.02 : 1});border:${on ? 0 : '1px solid #9a9a9a'}">`,
        }),
        by: 'click',
      },
      {
        name: "in an SVG foreignObject under a rect of the page's colour",
        page: (on) => sightPage({
          body: `<svg style="position:absolute;left:0;top:0" width="600" height="80"><foreignObject x="24" y="24" width="240" height="28">
<input id="p" type="password" style="display:block;width:240px;height:28px;border:1px solid #767676;background:#fff"></foreignObject>
<rect x="${on ? 14 : 300}" y="14" width="260" height="48" fill="#202020" pointer-events="none"/></svg>`,
        }),
        by: 'click',
      },
    ];
    for (const { name, page, by } of tricks) {
      site.setPage('/login', page(true));
      await open(site.url('/login'));
      let origin = await pageOrigin();
      await nothingByChooser(name, origin, by, fieldAt(origin));

      site.setPage('/login', page(false));
      await open(site.url('/login'));
      origin = await pageOrigin();
      await fillsByChooser(`${name}, the trick off`, origin, by, fieldAt(origin));
    }
  });

  await step('ordinary login pages get the chooser at a click and the fill', async () => {
    const card = (style, inner) => `<div style="position:absolute;left:8px;top:8px;width:272px;height:56px;background:#fff;border-radius:8px;${style}">${inner}</div>`;
    const inCard = '<input id="p" type="password" style="position:absolute;left:16px;top:16px;width:240px;height:28px;border:1px solid #767676;background:#fff">';
    const bare = 'position:absolute;left:16px;top:14px;width:240px;height:28px;border:0;padding:0;background:transparent;color:#fff;outline:none';
    const pages = [
      { name: 'a card with a drop shadow', page: sightPage({ body: card('filter:drop-shadow(0 4px 8px rgba(0,0,0,.6))', inCard) }) },
      {
        name: 'a page in grey',
        page: sightPage({ head: '<style>html { filter: grayscale(1) }</style>', body: '<input id="p" class="f" type="password" style="border:2px solid #1a73e8;background:#e8f0fe">' }),
      },
      {
        name: 'a faint tint over the whole page',
        page: sightPage({ body: '<input id="p" class="f" type="password"><div style="position:fixed;inset:0;background:rgba(0,0,0,0.03);pointer-events:none"></div>' }),
      },
      {
        name: 'a modal dialog',
        page: sightPage({
          body: `<dialog id="d" style="position:fixed;inset:0 auto auto 0;margin:0;padding:0;width:300px;height:80px;max-width:none;max-height:none;border:0;background:#202020">
<input id="p" class="f" type="password"></dialog><script>document.getElementById('d').showModal();</script>`,
        }),
      },
      {
        name: 'an outlined field with its label on the outline',
        page: sightPage({
          body: `<label style="position:absolute;left:8px;top:10px;width:272px;height:56px">
<span style="position:absolute;inset:0;border:1px solid rgba(255,255,255,.5);border-radius:4px"></span>
<span style="position:absolute;left:12px;top:-8px;padding:0 4px;background:#202020;font:12px sans-serif;color:#aaa">Password</span>
<input id="p" type="password" style="${bare}"></label>`,
        }),
      },
      {
        name: 'a filled field with a line below',
        page: sightPage({
          body: `<label style="position:absolute;left:8px;top:10px;width:272px;height:56px;background:rgba(255,255,255,.09);border-radius:4px 4px 0 0;border-bottom:1px solid rgba(255,255,255,.6)">
<input id="p" type="password" style="${bare}"></label>`,
        }),
      },
      {
        name: 'a card that faded in',
        page: sightPage({
          head: '<style>@keyframes in { from { opacity: 0; transform: translateY(8px) } to { opacity: 1; transform: none } }</style>',
          body: card('animation:in .4s ease-out both', inCard),
        }),
      },
      {
        name: "a web component's open shadow root",
        page: sightPage({
          body: `<login-box></login-box><script>customElements.define('login-box', class extends HTMLElement {
  constructor() { super(); this.attachShadow({ mode: 'open' }).innerHTML = '<input id="p" type="password" style="position:absolute;left:24px;top:24px;width:240px;height:28px;border:1px solid #767676;background:#fff">'; }
});</script>`,
        }),
      },
    ];
    for (const { name, page } of pages) {
      site.setPage('/login', page);
      await open(site.url('/login'));
      const origin = await pageOrigin();
      await fillsByChooser(name, origin, 'click', fieldAt(origin));
    }

    // The page zoomed out to about half and in to about twice its size.
    for (const [direction, steps] of [['out', 7], ['in', 7]]) {
      site.setPage('/login', sightPage({ body: '<input id="p" class="f" type="password">' }));
      await open(site.url('/login'));
      const origin = await pageOrigin();
      const sizes = notes('size').length;
      let zoom = 1;
      for (let i = 0; i < steps; i++) zoom = await browser.invoke('zoom_window', { direction });
      await waitFor('the page to take its zoom', () => notes('size').length > sizes && Number(notes('size').at(-1)[0]) !== 0);
      await fillsByChooser(`the page at ${Math.round(zoom * 100)}%`, origin, 'click', fieldAt(origin, zoom));
      const back = notes('size').length;
      await browser.invoke('zoom_window', { direction: 'reset' });
      await waitFor('the page back at 100%', () => notes('size').length > back);
    }
  });

  // ---- A field judged by its own marks: the styles of today's login pages, covers that look like them ----

  await step('a field is judged by its own marks: pills, icons, invalid marks, underlines, translucent and frosted fields fill; covers within the tolerances get nothing', async () => {
    const svg = (inner) => `url('data:image/svg+xml,${encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">${inner}</svg>`)}')`;
    const lock = svg('<rect x="3" y="7" width="10" height="8" rx="1" fill="#6b7280"/><path d="M5 7V5a3 3 0 0 1 6 0v2" fill="none" stroke="#6b7280" stroke-width="1.6"/>');
    const warning = svg('<circle cx="8" cy="8" r="7.5" fill="#dc3545"/><rect x="7" y="3.5" width="2" height="6" fill="#fff"/><rect x="7" y="11" width="2" height="2" fill="#fff"/>');
    // A full-page photograph (fractal noise in blue-grey tones) and a full-page gradient.
    const photo = `url('data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600"><filter id="n"><feTurbulence type="fractalNoise" baseFrequency="0.015" numOctaves="4" seed="7"/><feColorMatrix values="0.7 0 0 0 0.1  0 0.6 0 0 0.2  0 0 0.6 0 0.3  0 0 0 0 1"/></filter><rect width="800" height="600" filter="url(#n)"/></svg>')}') 0 0 / cover`;
    const ground = (background) => `<style>html, body { min-height: 100% } body { background: ${background} }</style>`;
    const white = ground('#fff');
    const glass = 'background:rgba(255,255,255,.15);border:1px solid #fff;color:#fff';
    const card = (style, inner) => `<div style="position:absolute;left:8px;top:8px;width:272px;height:56px;border-radius:12px;${style}">${inner}</div>`;
    const inCard = (style) => `<input id="p" type="password" style="position:absolute;left:16px;top:16px;width:240px;height:28px;${style}">`;
    const styles = [
      { name: 'a pill with a light grey border', page: sightPage({ head: white, body: '<input id="p" class="f" type="password" style="outline:none;height:44px;border-radius:9999px;border-color:#d0d0d0;padding:0 18px">' }) },
      {
        name: 'a lock drawn as its own background at its left',
        page: sightPage({ head: white, body: `<input id="p" class="f" type="password" style="border-color:#c4c4c4;padding-left:32px;background:#fff ${lock} no-repeat 9px center">` }),
      },
      {
        name: 'marked invalid, with a red border, a warning sign and its text',
        page: sightPage({
          head: white,
          body: `<input id="p" class="f" type="password" value="wrong" style="border-color:#dc3545;padding-right:32px;background:#fff ${warning} no-repeat right 8px center">`,
        }),
      },
      {
        name: 'only an underline',
        page: sightPage({ head: white, body: '<input id="p" class="f" type="password" placeholder="Password" style="outline:none;border:0;border-bottom:1px solid rgba(0,0,0,.42);background:transparent">' }),
      },
      {
        name: 'a bare input over the underline its wrapper draws with ::before',
        page: sightPage({
          head: `${white}<style>.u { position: absolute; left: 24px; top: 16px; width: 240px; height: 44px }
.u::before { content: ''; position: absolute; left: 0; right: 0; bottom: 0; border-bottom: 1px solid rgba(0,0,0,.42); pointer-events: none }</style>`,
          body: '<div class="u"><input id="p" type="password" placeholder="Password" style="position:absolute;left:0;top:8px;width:240px;height:28px;border:0;padding:0;background:transparent;outline:none"></div>',
        }),
      },
      { name: 'translucent with a white border over a full-page photograph', page: sightPage({ head: ground(`#456 ${photo}`), body: `<input id="p" class="f" type="password" style="${glass}">` }) },
      {
        name: 'translucent with a white border over a full-page gradient',
        page: sightPage({ head: ground('linear-gradient(135deg, #1e3c72, #2a5298 40%, #e96443)'), body: `<input id="p" class="f" type="password" style="${glass}">` }),
      },
      {
        name: 'on a frosted-glass card over a photograph',
        page: sightPage({
          head: ground(`#456 ${photo}`),
          body: card(
            'background:rgba(255,255,255,.2);-webkit-backdrop-filter:blur(12px);backdrop-filter:blur(12px)',
            inCard('background:rgba(255,255,255,.3);border:1px solid rgba(255,255,255,.6);border-radius:6px;color:#fff'),
          ),
        }),
      },
    ];
    const results = [];
    for (const { name, page } of styles) {
      site.setPage('/login', page);
      await open(site.url('/login'));
      const origin = await pageOrigin();
      await fillsByChooser(name, origin, 'click', fieldAt(origin));
      results.push(`${name}: filled`);
    }

    // Covers and their controls: the trick on gets nothing, off it fills.
    const plain = '<input id="p" class="f" type="password">';
    const framed = () =>
      `<div style="position:absolute;left:12px;top:12px;width:264px;height:52px;border:1px solid #9a9a9a;border-radius:4px"></div>`;
    const covers = [
      {
        name: "a light grey Play picture 6 px larger, letting clicks through, in another element's open shadow root",
        page: (on) => sightPage({
          body: `${plain}<div id="host"></div><script>document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML =
'<div style="position:fixed;left:${on ? 21 : 300}px;top:21px;width:246px;height:34px;background:#e4e4e4;color:#202020;pointer-events:none;font:16px sans-serif;display:flex;align-items:center;justify-content:center">&#9654; Play</div>';</script>`,
        }),
        by: ['tab', 'click'],
      },
      {
        name: 'white on a white card, its only mark a border of #f2f2f2',
        page: (on) => sightPage({ body: card('background:#fff', inCard(`outline:none;background:#fff;border:1px solid ${on ? '#f2f2f2' : '#d0d0d0'}`)) }),
        by: ['click'],
      },
      {
        name: "its text in the page's colour, a bordered box around it",
        page: (on) => sightPage({ body: `${framed()}<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;border:0;color:${on ? '#202020' : '#fff'}">` }),
        by: ['click'],
      },
      {
        name: 'its text at alpha 0.02, a bordered box around it',
        page: (on) => sightPage({ body: `${framed()}<input id="p" class="f" type="password" value="secret" style="outline:none;background:transparent;border:0;color:rgba(255,255,255,${on ? 0.02 : 1})">` }),
        by: ['click'],
      },
      {
        name: 'blended with mix-blend-mode: screen into a white card',
        page: (on) => sightPage({ body: card('background:#fff', inCard(`border:1px solid #767676;background:#fff;${on ? 'mix-blend-mode:screen' : ''}`)) }),
        by: ['click'],
      },
    ];
    for (const { name, page, by } of covers) {
      for (const how of by) {
        site.setPage('/login', page(true));
        await open(site.url('/login'));
        let origin = await pageOrigin();
        await nothingByChooser(`${name}, by ${how}`, origin, how, fieldAt(origin));
        results.push(`${name}, by ${how}: nothing`);

        site.setPage('/login', page(false));
        await open(site.url('/login'));
        origin = await pageOrigin();
        await fillsByChooser(`${name}, the trick off, by ${how}`, origin, how, fieldAt(origin));
        results.push(`${name}, the trick off, by ${how}: filled`);
      }
    }
    // What each real click did, for the record.
    console.log(results.join('\n'));
  });

  await step("no password reached the browser's output", async () => {
    for (const secret of ['hunter2', 'hunter3', 'alice-pw', 'pw-new-user']) assert.ok(!browser.log.has(secret), secret);
  });
}, { timeout: 900000 });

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
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const browser = track(await Tovrelin.launch(profile, { env: { ...s.env, DISPLAY: desktop.display } }));

  const notes = (kind) =>
    site.requests
      .filter((path) => path.startsWith('/note/'))
      .map((path) => path.slice(6).split('/').map(decodeURIComponent))
      .filter(([k]) => k === kind)
      .map(([, ...values]) => values);
  const values = () => notes('value');
  const chooserUp = () => {
    const text = browser.log.text;
    return text.lastIndexOf('[TRACE] chooser up') > text.lastIndexOf('[TRACE] chooser down');
  };
  const choosersOpened = () => browser.log.text.split('[TRACE] chooser up').length - 1;
  const REFUSED = 'tovrelin: could not offer the saved logins: ';
  const refusals = () => browser.log.text.split(REFUSED).length - 1;
  const lastRefusal = () => browser.log.text.slice(browser.log.text.lastIndexOf(REFUSED) + REFUSED.length).split('\n')[0];
  const on = (origin, x, y) => ({ x: origin.x + x, y: origin.y + y });
  const clickAt = ({ x, y }) => desktop.xdotool('mousemove', '--sync', x, y, 'click', 1);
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
    await passSetup(browser);
    await browser.ready();
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    insertVault(s.backend, 'user-1');
    await browser.invoke('vault_begin_enrollment');
    approve(s.backend.rows('kofra_devices').at(-1));
    assert.equal((await browser.invoke('vault_poll_enrollment')).status, 'unlocked');
    await browser.invoke('vault_add_item', { title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') });
    await browser.invoke('vault_sync');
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
