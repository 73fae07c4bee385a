// What the save offer's journeys share: a browser whose vault is the loopback backend's, signed
// in and unlocked, with the offers it raises recorded; login forms the test site serves; and the
// user's moves on them with the display's real pointer. Other hosts than the test site's own are
// served through a proxy of the test site's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startStandins } from '../../standins/index.mjs';
import { approve, insertVault } from './kofra.mjs';
import { clickAt, passSetup, pointOnScreen } from './moves.mjs';
import { TestSite } from './site.mjs';
import { Profile, Tovrelin } from './tovrelin.mjs';
import { waitFor } from './webdriver.mjs';

export const pointer = (...args) => execFileSync('xdotool', args.map(String));

// A login form whose fields the page fills itself (`user`, `password`), with a submit button
// covering the lower part of the page. The page keeps its place (it cancels the navigation of
// every submit) and tells the site of each submit and its user name. `script` runs at load.
export const formPage = (user, password, script = '') => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<body style="margin:0;background:#fff">
<form id="f" method="post" action="/signed-in">
<input id="u" name="username" style="width:240px;height:28px">
<input id="p" type="password" name="password" style="width:240px;height:28px">
<button id="go" style="position:fixed;left:0;right:0;top:25vh;bottom:0;width:100%">Sign in</button>
</form>
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
const form = document.getElementById('f');
const fill = (u, p) => { document.getElementById('u').value = u; document.getElementById('p').value = p; };
fill(${JSON.stringify(user)}, ${JSON.stringify(password)});
form.addEventListener('submit', (e) => { e.preventDefault(); note('submit', document.getElementById('u').value); });
${script}
</script></body></html>`;

// The user clicks the form's button (it covers the lower page) until `told()` says the page has
// had the submit: the first click may land before the page takes it.
export async function clickUntilSubmitted(browser, what, told) {
  await waitFor(what, async () => {
    if (told()) return true;
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    clickAt(frame.x, frame.y);
    return false;
  }, { interval: 1500 });
}

// Starts the stand-ins, the test site and the browser, and runs the journey's first step: the
// user signs in and the vault is unlocked with the backend. Returns the journey's means.
export async function startWithVault({ step, track, cleanup }) {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // Other names than the test site's own reach it as a proxy (hosts of one site); the test site,
  // the stand-ins and the driver's own connection to the browser are reached directly.
  const browser = track(
    await Tovrelin.launch(profile, { env: { ...s.env, http_proxy: site.origin, no_proxy: '127.0.0.1,127.0.0.2,localhost' } }),
  );

  // What the pages told the site, by kind: each note's values.
  const notes = (kind) =>
    site.requests
      .filter((path) => path.startsWith('/note/'))
      .map((path) => path.slice(6).split('/').map(decodeURIComponent))
      .filter(([k]) => k === kind)
      .map(([, ...values]) => values);
  const submitted = () => notes('submit').map(([user]) => user);
  const offers = async () => (await browser.events('password-save-offer')) ?? [];
  const active = async () => (await browser.tabs()).find((t) => t.active);
  const open = async (path) => {
    await browser.invoke('create_tab', { url: site.url(path) });
    await waitFor(`${path} to show`, async () => {
      const tab = await active();
      return tab?.url === site.url(path) && !tab.loading;
    });
  };
  const clickSubmit = async (user) => {
    const before = submitted().filter((u) => u === user).length;
    await clickUntilSubmitted(browser, `the user's click to submit as ${user}`, () => submitted().filter((u) => u === user).length > before);
  };
  const offerOnScreen = () =>
    waitFor('the offer on screen', () =>
      browser.session.execute("return document.querySelector('.password-save-offer')?.textContent ?? null;"),
    );
  const offerGone = () =>
    waitFor('the offer to go', () => browser.session.execute("return document.querySelector('.password-save-offer') === null;"));
  const items = () => s.backend.rows('kofra_items');

  await step('the vault is unlocked with the backend', async () => {
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    insertVault(s.backend, 'user-1');
    await browser.invoke('vault_begin_enrollment');
    approve(s.backend.rows('kofra_devices').at(-1));
    assert.equal((await browser.invoke('vault_poll_enrollment')).status, 'unlocked');
    await browser.record('password-save-offer');
  });

  return { s, site, browser, notes, submitted, offers, active, open, clickSubmit, offerOnScreen, offerGone, items };
}

// The journey's last step: none of the passwords it used reached the browser's output.
export async function noPasswordInOutput(step, browser, secrets) {
  await step('no password reached the browser\'s output', async () => {
    for (const secret of secrets) assert.ok(!browser.log.has(secret), secret);
  });
}
