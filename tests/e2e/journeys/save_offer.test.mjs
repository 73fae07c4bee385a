// The save offer in the real program, driven by what a page can do on its own and by the user's
// own clicks (the display's real pointer): a submit the page dispatches itself or asks for from a
// timer raises no offer, the user's click on the form's button does; a login saved from the offer
// is not offered again; a new password for that user name is offered as an update, changes that
// login and is kept exactly as typed; the same user name on another port of the host is another
// login; with the vault locked "Save" says so and the offer unlocks the vault and saves; a login
// of another host of the site, chosen in the chooser and signed in with, is not offered again,
// while a new password there is saved as a new login beside it. The vault is the loopback
// backend's; other hosts are served through a proxy of the test site's.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { approve, insertVault } from '../lib/kofra.mjs';
import { passSetup, pointOnScreen, press } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';
import { searchWindows } from '../lib/window_search.mjs';

const pointer = (...args) => execFileSync('xdotool', args.map(String));

// How long the login chooser takes no choice after it opens.
const CHOOSER_ARMING_MS = 500;

// The program's visible windows on the display, its open menus among them (a menu's window is
// the program's own too).
function programWindows(pid) {
  return searchWindows(['--onlyvisible', '--pid', pid]);
}

// Where the window `id` stands on the display; null once it has gone.
function geometry(id) {
  try {
    const shell = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  } catch {
    return null;
  }
}

// A login form whose fields the page fills itself (`user`, `password`), with a submit button
// covering the lower part of the page. The page keeps its place (it cancels the navigation of
// every submit) and tells the site of each submit and its user name. `script` runs at load.
const formPage = (user, password, script = '') => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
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

journey('the save offer follows the user, not the page, and saves what the user typed', async ({ step, track, cleanup }) => {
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
  // The user clicks the form's button (it covers the lower page) until the page tells of the
  // submit: the first click may land before the page takes it.
  const clickSubmit = async (user) => {
    const before = submitted().filter((u) => u === user).length;
    await waitFor(`the user's click to submit as ${user}`, async () => {
      if (submitted().filter((u) => u === user).length > before) return true;
      const frame = await pointOnScreen(browser, 'main', '.content-frame');
      pointer('mousemove', '--sync', frame.x, frame.y, 'click', 1);
      return false;
    }, { interval: 1500 });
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

  await step('a submit the page makes on its own raises no offer; the user\'s click does', async () => {
    site.setPage(
      '/login',
      formPage('robot', 'pw-robot', `
// A submit event of the page's own, and a requested submit from a timer with nobody there;
// then the values the user sends.
form.dispatchEvent(new Event('submit', { cancelable: true }));
setTimeout(() => { form.requestSubmit(); fill('grace', 'correct horse'); note('ready'); }, 300);
// Right behind the user's click, from a timer: the values are the page's, the click handled.
addEventListener('click', () => setTimeout(() => { fill('late', 'pw-late'); form.requestSubmit(); }, 0), true);`),
    );
    await open('/login');
    await waitFor('the page\'s own submits', () => submitted().filter((u) => u === 'robot').length >= 2 && notes('ready').length > 0);
    await clickSubmit('grace');
    await waitFor('the timer\'s submit after the click', () => submitted().includes('late'));
    const offer = await waitFor('the offer', async () => (await offers()).at(-1));
    assert.deepEqual(offer, { title: 'Sign in', username: 'grace', password: 'correct horse', url: site.url('/login'), update: false });
    await sleep(800); // what the page alone sent has had its time to arrive
    assert.deepEqual((await offers()).map((o) => o.username), ['grace']);
  });

  await step('"Save" stores the login, and the same login is not offered again', async () => {
    await offerOnScreen();
    const before = items().length;
    await press(browser, '.password-save-offer button', 'Save');
    await waitFor('the login in the backend', () => items().length === before + 1);
    await offerGone();
    site.setPage('/again', formPage('grace', 'correct horse'));
    await open('/again');
    await clickSubmit('grace');
    await sleep(800);
    assert.equal((await offers()).length, 1, 'the saved login was offered again');
  });

  await step('a new password for that user changes that login, kept exactly as typed', async () => {
    const before = items().length;
    const row = items().at(-1);
    site.setPage('/changed', formPage('grace', ' new horse '));
    await open('/changed');
    await clickSubmit('grace');
    const offer = await waitFor('the offer of the new password', async () => ((await offers()).length === 2 ? (await offers()).at(-1) : null));
    assert.equal(offer.password, ' new horse ');
    assert.equal(offer.update, true);
    // The offer says it replaces the saved password.
    assert.match(await offerOnScreen(), /Update the saved password for grace\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, before, 'a second login was added');
    assert.equal(items().at(-1).id, row.id);
    assert.equal(items().at(-1).revision, 2);
    const logins = (await browser.invoke('vault_matches', { host: site.host })).filter((i) => i.username === 'grace');
    assert.equal(logins.length, 1, JSON.stringify(logins));
    assert.equal(await browser.invoke('vault_reveal', { itemId: row.id, field: 'password' }), ' new horse ');
  });

  await step('a submit on another port of the host is another login: offered as new, saved beside it', async () => {
    const other = await TestSite.start();
    cleanup(() => other.close());
    const row = items().find((r) => r.revision === 2);
    const before = items().length;
    other.setPage('/login', formPage('grace', 'port horse'));
    await browser.invoke('create_tab', { url: other.url('/login') });
    await waitFor('the other port\'s page', async () => {
      const tab = await active();
      return tab?.url === other.url('/login') && !tab.loading;
    });
    const sent = () => other.requests.filter((path) => path === '/note/submit/grace').length;
    await waitFor('the user\'s click to submit there', async () => {
      if (sent() > 0) return true;
      const frame = await pointOnScreen(browser, 'main', '.content-frame');
      pointer('mousemove', '--sync', frame.x, frame.y, 'click', 1);
      return false;
    }, { interval: 1500 });
    const offer = await waitFor('the offer there', async () => ((await offers()).length === 3 ? (await offers()).at(-1) : null));
    assert.equal(offer.update, false);
    assert.equal(offer.url, other.url('/login'));
    assert.match(await offerOnScreen(), /Save password\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, before + 1);
    const kept = items().find((r) => r.id === row.id);
    assert.equal(kept.revision, 2);
    assert.equal(await browser.invoke('vault_reveal', { itemId: row.id, field: 'password' }), ' new horse ');
  });

  await step('with the vault locked "Save" says so, and the offer unlocks the vault and saves', async () => {
    await browser.invoke('vault_lock');
    const before = items().length;
    site.setPage('/locked', formPage('hopper', 'cobol'));
    await open('/locked');
    await clickSubmit('hopper');
    await waitFor('the offer for hopper', async () => (await offers()).at(-1)?.username === 'hopper');
    await offerOnScreen();
    await press(browser, '.password-save-offer button', 'Save');
    await waitFor('the offer to say why', () =>
      browser.session.execute(
        "return document.querySelector('.password-save-offer-error')?.textContent === 'Unlock your vault to save this password.';",
      ),
    );
    await press(browser, '.password-save-offer button', 'Unlock and save');
    await waitFor('the login in the backend', () => items().length === before + 1);
    await offerGone();
    assert.equal((await browser.invoke('vault_snapshot')).status, 'unlocked');
  });

  await step('a login of another host of the site, chosen and signed in with, is not offered again; a new password there is a new login', async () => {
    // The login of mail.example.test is offered on every host of example.test.
    const rows = items().length;
    await browser.invoke('vault_add_item', { title: 'Mail', username: 'lin', password: 'mail-pw', url: 'http://mail.example.test/login' });
    await browser.invoke('vault_sync');
    assert.equal(items().length, rows + 1);
    const mail = items().at(-1);
    const seenOffers = (await offers()).length;
    const script = `
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
document.getElementById('p').addEventListener('input', (e) => note('filled', e.target.value));`;
    const openAt = async (url) => {
      await browser.invoke('create_tab', { url });
      await waitFor(`${url} to show`, async () => {
        const tab = await active();
        return tab?.url === url && !tab.loading && tab.title === 'Sign in';
      });
    };
    // The user picks the login in the chooser at the user name field, and signs in.
    site.setPage('/login', formPage('', '', script));
    await openAt('http://example.test/login');
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    const before = notes('at').length;
    let attempt = 0;
    const origin = await waitFor('the page to tell where it stands', async () => {
      pointer('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
    const filled = notes('filled').length;
    // The chooser is a window of the browser's own on the display, below the field; it takes no
    // choice for a moment after it opens (a click or key made as it appears was not meant for
    // it), so the user picks the login once it has been up past that time.
    const shown = programWindows(browser.pid);
    pointer('mousemove', '--sync', origin.x + 60, origin.y + 12, 'click', 1);
    const seen = await waitFor('the chooser at the user name field', () => {
      const chooser = programWindows(browser.pid)
        .filter((id) => !shown.includes(id))
        .map(geometry)
        .find((box) => box && box.width > 40 && box.x >= origin.x - 8 && box.y >= origin.y + 10);
      return chooser ? performance.now() : null;
    });
    await sleep(seen + CHOOSER_ARMING_MS + 100 - performance.now());
    pointer('key', 'Down', 'Return');
    await waitFor('the chooser\'s login in the field', () => notes('filled').slice(filled).some(([v]) => v === 'mail-pw'));
    await clickSubmit('lin');
    await sleep(800);
    assert.equal((await offers()).length, seenOffers, 'the login the chooser offered was offered for saving');
    // The same login typed on a third host of the site: saved already.
    site.setPage('/login', formPage('lin', 'mail-pw'));
    await openAt('http://accounts.example.test/login');
    await clickSubmit('lin');
    await sleep(800);
    assert.equal((await offers()).length, seenOffers, 'the login of another host was offered for saving');
    assert.equal(items().length, rows + 1);

    // Another password there changes no login of another host: it is offered as a new login.
    site.setPage('/login', formPage('lin', 'shop-pw'));
    await openAt('http://example.test/login');
    await clickSubmit('lin');
    const offer = await waitFor('the offer of the new password', async () =>
      (await offers()).length > seenOffers ? (await offers()).at(-1) : null,
    );
    assert.equal(offer.update, false);
    assert.equal(offer.url, 'http://example.test/login');
    assert.match(await offerOnScreen(), /Save password\?/);
    await press(browser, '.password-save-offer button', 'Save');
    await offerGone();
    assert.equal(items().length, rows + 2);
    assert.equal(items().find((r) => r.id === mail.id).revision, mail.revision);
    assert.equal(await browser.invoke('vault_reveal', { itemId: mail.id, field: 'password' }), 'mail-pw');
  });

  await step('no password reached the browser\'s output', async () => {
    for (const secret of ['correct horse', 'correct+horse', 'new horse', 'port horse', 'cobol', 'pw-robot', 'pw-late', 'mail-pw', 'shop-pw']) {
      assert.ok(!browser.log.has(secret), secret);
    }
  });
}, { timeout: 600000 });
