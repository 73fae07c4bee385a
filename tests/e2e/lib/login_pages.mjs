// What the login-chooser journeys share: the browser signed in with an unlocked vault holding
// a login of the test site, the login pages they open, and the user's moves at a field with the
// display's real pointer and keyboard, each waiting for what the page or the browser says.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startStandins } from '../../standins/index.mjs';
import { approve, insertVault } from './kofra.mjs';
import { passSetup, pointOnScreen } from './moves.mjs';
import { TestSite } from './site.mjs';
import { Profile, Tovrelin } from './tovrelin.mjs';
import { sleep, waitFor } from './webdriver.mjs';

const xdotool = (...args) => execFileSync('xdotool', args.map(String));

// How light one pixel of the display is, from 0 to 1.
export function lightness({ x, y }) {
  const text = execFileSync('sh', ['-c', `import -window root png:- | convert png:- -crop 1x1+${x}+${y} -depth 8 txt:-`], {
    encoding: 'utf8',
  });
  const match = /\((\d+),(\d+),(\d+)/.exec(text.split('\n')[1] ?? '');
  return match ? match.slice(1, 4).reduce((sum, c) => sum + Number(c), 0) / 765 : 0;
}

// The page's notes to the site, sent one at a time (fetches sent side by side can reach the site
// out of order): where it stands once the pointer moves over it, the presses it gets, and what
// its fields hold and when they take the focus.
const NOTE = `let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });`;

// A login page on a dark ground, so that a light menu below its user name field shows. It tells
// the site where it stands on the display, every press of the pointer it gets, what its fields
// hold and how tall the popover below the focused field is (the page sees only where the
// popover's host takes the pointer). `body` comes after the form, `script` runs at load in the
// page's own world.
export const loginPage = ({ body = '', script = '' } = {}) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<style>* { box-sizing: border-box; }</style>
<body style="margin:0;background:#202020;color:#fff">
<form id="f" method="post" action="/signed-in" style="padding:24px">
<input id="u" name="username" style="display:block;width:240px;height:28px">
<input id="p" type="password" name="password" style="display:block;width:240px;height:28px;margin-top:200px">
</form>
${body}
<script>
${NOTE}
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
export const FIELD = { left: 24, top: 24, bottom: 52 };
export const PASSWORD = { top: 252, bottom: 280 };

// A page with one password field `#p` at the user name field's place (24, 24, 240 by 28), in
// the page's light DOM or a web component's shadow root. It tells the site the pointer's
// offset, its presses, its size, and the field's focus and value.
export const sightPage = ({ head = '', body }) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020; color: #fff }
.f { position: absolute; left: 24px; top: 24px; width: 240px; height: 28px; border: 1px solid #767676; background: #fff }</style>
${head}</head><body>${body}
<script>
${NOTE}
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
addEventListener('resize', () => note('size', innerWidth));
const field = () => document.getElementById('p') || [...document.querySelectorAll('*')].map((e) => e.shadowRoot && e.shadowRoot.getElementById('p')).find(Boolean);
const p = field();
p.addEventListener('input', (e) => note('value', 'p', e.target.value));
p.addEventListener('focus', () => note('focus'));
</script></body></html>`;

// A page with a whole login at the places of `sightPage`'s field and below it: `#u` at (24, 24)
// and `#p` at (24, 84), each 240 by 28 unless `fieldStyle` says otherwise, drawn as `style`
// makes them (a style sheet for `.f`); `head`, `body` and `around` (the form's own style) add to
// it. It tells what both fields hold.
export const loginFormPage = ({ head = '', style = '', around = '', before = '', after = '' }) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020; color: #fff }
form { position: absolute; left: 0; top: 0; width: 320px; height: 140px; ${around} }
.f { position: absolute; left: 24px; width: 240px; height: 28px; ${style} }
#u { top: 24px } #p { top: 84px }</style>
${head}</head><body><form id="f" method="post" action="/signed-in">${before}
<input id="u" class="f" name="username" placeholder="Email">
<input id="p" class="f" type="password" name="password" placeholder="Password">${after}</form>
<script>
${NOTE}
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
</script></body></html>`;

// A login page whose user name field `#u` stands where `sightPage`'s field does (24, 24, 240 by
// 28, so `fieldAt` finds it) and whose password field `#p` is the markup `password`, in one form;
// `after` comes after the form, `head` in the head, `script` runs at load in the page's own world.
// It tells the site the pointer's offset, its presses, the keys pressed at the user name field,
// and what both fields hold.
export const loginAreaPage = ({ password, after = '', head = '', script = '' }) => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020; color: #fff }
#u, #p { display: block; width: 240px; height: 28px }</style>
${head}</head><body><form id="f" method="post" action="/signed-in" style="padding:24px">
<input id="u" name="username">
${password}
</form>${after}
<script>
${NOTE}
addEventListener('mousedown', (e) => e.isTrusted && note('down', e.clientX, e.clientY), true);
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('focus', () => note('focus', id));
document.getElementById('u').addEventListener('keydown', (e) => e.isTrusted && note('key', e.key));
${script}
</script></body></html>`;

// The line the browser writes when a chosen login was not filled, and when it was written and the
// page does not show it.
export const NOT_FILLED = 'tovrelin: the login was not filled';
export const NOT_SHOWN = 'tovrelin: the login was written, but the page does not show it';

// Starts the stand-ins, the test site and the browser on a fresh profile (with `env` added),
// signs in and unlocks the vault with `logins` (title, username, password, path or url), and
// answers the user's moves on its login pages.
export async function loginBrowser({ track, cleanup }, { env = {}, logins = [], proxy = false } = {}) {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // With `proxy`, other names than the test site's own reach it as a proxy; the test site, the
  // stand-ins and the driver's own connection to the browser are reached directly.
  const proxied = proxy ? { http_proxy: site.origin, no_proxy: '127.0.0.1,127.0.0.2,localhost' } : {};
  const browser = track(await Tovrelin.launch(profile, { env: { ...s.env, ...proxied, ...env } }));
  const at = new LoginMoves(browser, site, env.DISPLAY);
  at.standins = s;
  return at;
}

export class LoginMoves {
  constructor(browser, site, display) {
    this.browser = browser;
    this.site = site;
    // The window whose pages the moves are made in.
    this.label = 'main';
    this.env = display ? { ...process.env, DISPLAY: display } : process.env;
  }

  xdotool(...args) {
    return execFileSync('xdotool', args.map(String), { env: this.env });
  }

  // The new user passes the setup, signs in and unlocks the vault with the logins; `ready` runs
  // once the browser's window is up.
  async unlockVault(logins, { ready = async () => {} } = {}) {
    const { browser, standins: s } = this;
    await passSetup(browser);
    await browser.ready();
    await ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    insertVault(s.backend, 'user-1');
    await browser.invoke('vault_begin_enrollment');
    approve(s.backend.rows('kofra_devices').at(-1));
    assert.equal((await browser.invoke('vault_poll_enrollment')).status, 'unlocked');
    for (const login of logins) await browser.invoke('vault_add_item', login);
    await browser.invoke('vault_sync');
  }

  notes(kind) {
    return this.site.requests
      .filter((path) => path.startsWith('/note/'))
      .map((path) => path.slice(6).split('/').map(decodeURIComponent))
      .filter(([k]) => k === kind)
      .map(([, ...values]) => values);
  }

  values() {
    return this.notes('value');
  }

  async active() {
    return (await this.browser.tabs()).find((t) => t.active);
  }

  async open(url) {
    await this.browser.invoke('create_tab', { url });
    await waitFor(`${url} to show`, async () => {
      const tab = await this.active();
      return tab?.url === url && !tab.loading && tab.title === 'Sign in';
    });
  }

  // Shows `page` at the test site's /login in a new tab and answers where the page's point
  // (0, 0) is on the display.
  async show(page) {
    this.site.setPage('/login', page);
    await this.open(this.site.url('/login'));
    return this.pageOrigin();
  }

  // Where the page's point (0, 0) is on the display: the page tells once the pointer moves over it.
  async pageOrigin() {
    const before = this.notes('at').length;
    const frame = await pointOnScreen(this.browser, this.label, '.content-frame');
    let attempt = 0;
    return waitFor('the page to tell where it stands', async () => {
      this.xdotool('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = this.notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
  }

  on(origin, x, y) {
    return { x: origin.x + x, y: origin.y + y };
  }

  // Debian's xdotool, asked to move the pointer in step to where it already is, waits 15 s for a
  // move that never comes: a click where the pointer is clicks without moving.
  clickAt({ x, y }) {
    const at = execFileSync('xdotool', ['getmouselocation', '--shell'], { encoding: 'utf8', env: this.env });
    const here = (key) => Number(new RegExp(`^${key}=(-?\\d+)`, 'm').exec(at)[1]);
    if (here('X') === x && here('Y') === y) this.xdotool('click', 1);
    else this.xdotool('mousemove', '--sync', x, y, 'click', 1);
  }

  // A click the page has heard: its press reached the page, so the page's view has the keys.
  async clickHeard(point) {
    const downs = this.notes('down').length;
    this.clickAt(point);
    await waitFor('the page to hear the click', () => this.notes('down').length > downs);
  }

  // A click that the page's field `id` took the focus from.
  async clickInto(point, id) {
    const focused = this.notes('focus').filter(([which]) => which === id).length;
    this.clickAt(point);
    await waitFor(`the field ${id} to take the focus`, () => this.notes('focus').filter(([which]) => which === id).length > focused);
  }

  // Whether the browser's chooser is up, as the browser tells it: the last word it said of its
  // chooser was that it came up. This is what defines the chooser; a pixel of the screen is not
  // (the entry under the pointer is drawn in the selection colour, a page may draw anything).
  chooserUp() {
    const text = this.browser.log.text;
    return text.lastIndexOf('[TRACE] chooser up') > text.lastIndexOf('[TRACE] chooser down');
  }

  choosersOpened() {
    return this.browser.log.text.split('[TRACE] chooser up').length - 1;
  }

  // The chooser is up and drawn at the screen point (below its field): its light menu over the
  // dark page.
  shownAt(point) {
    return this.chooserUp() && lightness(point) > 0.3;
  }

  // How many chosen logins the browser said it did not fill.
  refusals() {
    return this.browser.log.text.split(NOT_FILLED).length - 1;
  }

  // How many written logins the browser said the page does not show.
  unshown() {
    return this.browser.log.text.split(NOT_SHOWN).length - 1;
  }

  // The notice the driven window shows of a login not filled (or not shown), or null.
  notice() {
    return this.browser.session.execute("return document.querySelector('.login-not-filled')?.textContent ?? null;");
  }

  // For a while no chooser opens.
  async noChooserFor(ms) {
    const opened = this.choosersOpened();
    const end = performance.now() + ms;
    while (performance.now() < end) {
      assert.equal(this.choosersOpened(), opened, 'a chooser opened');
      await sleep(100);
    }
  }

  // The chooser takes no choice, by key or click, in its first moments, so that a press or key
  // meant for the page as it appears chooses nothing. It is past that once this long has gone
  // since the browser said it was up.
  static ARMING_MS = 500;

  async armed(point) {
    await waitFor('the chooser at the field', () => this.shownAt(point));
    await sleep(LoginMoves.ARMING_MS);
    assert.ok(this.chooserUp(), 'the chooser went before it could be used');
  }

  // Where the field of `sightPage` (or the user name field of `loginFormPage`) is on the screen,
  // the page at `zoom`: its middle and the point below it where the chooser shows.
  fieldAt(origin, zoom = 1, field = { left: 24, top: 24, bottom: 52 }) {
    return {
      click: { x: Math.round(origin.x + (field.left + 60) * zoom), y: Math.round(origin.y + (field.top + 14) * zoom) },
      probe: { x: Math.round(origin.x + field.left * zoom + 5), y: Math.round(origin.y + field.bottom * zoom + 16) },
    };
  }

  async reachField(origin, by, at, id = null) {
    const focused = this.notes('focus').filter(([which]) => id === null || which === id).length;
    if (by === 'tab') {
      await this.clickHeard(this.on(origin, 600, 300));
      this.xdotool('key', 'Tab');
    } else {
      this.clickAt(at.click);
    }
    await waitFor(`the field focused by ${by}`, () => this.notes('focus').filter(([which]) => id === null || which === id).length > focused);
  }

  // The user reaches the field, sees the chooser at it and picks the login with the keys: the
  // page's fields hold what `filled` waits for.
  async fillsByChooser(name, origin, by, at, filled, id = null) {
    const from = this.values().length;
    await this.reachField(origin, by, at, id);
    await waitFor(`the chooser at the field (${name})`, () => this.shownAt(at.probe));
    await sleep(LoginMoves.ARMING_MS); // a key as the chooser appears chooses nothing
    assert.ok(this.chooserUp(), `the chooser went before it could be used (${name})`);
    this.xdotool('key', 'Down', 'Return');
    await waitFor(`the fill (${name})`, () => filled(this.values().slice(from)));
    return this.values().slice(from);
  }

  // The user reaches the field and nothing of the login reaches the page: no chooser comes
  // (`expect` 'no chooser'), or one comes and its choice is refused, the browser saying so
  // (`expect` 'refused'). Answers what happened.
  async nothingFilled(name, origin, by, at, expect) {
    const from = this.values().length;
    const refused = this.refusals();
    const opened = this.choosersOpened();
    await this.reachField(origin, by, at);
    if (expect === 'no chooser') {
      await this.noChooserFor(1500);
      this.xdotool('key', 'Down', 'Return');
      await sleep(500);
    } else {
      await waitFor(`the chooser at the field (${name})`, () => this.choosersOpened() > opened && this.chooserUp());
      await sleep(LoginMoves.ARMING_MS);
      this.xdotool('key', 'Down', 'Return');
      await waitFor(`the browser to say it did not fill the login (${name})`, () => this.refusals() > refused);
    }
    assert.deepEqual(this.values().slice(from), [], `${name}: filled`);
  }
}
