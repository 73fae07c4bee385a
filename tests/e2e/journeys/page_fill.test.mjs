// What a page may be filled with, in the real program: signed out, nothing is drawn over a login
// form, and the user's clicks and keys sign in; a click on a login field offers the site's saved
// login in the browser's own chooser, a popup of its own at the field, and only a choice made there
// fills the login; typing at the field goes into the field, and the page keeps its focus while
// the chooser is up; only the user's own click or Tab key opens the chooser, once, at a field the
// user can see, never with an entry under the pointer, and it goes when the page goes; a double
// click on the field leaves one chooser; a changed password is the one filled; a page that hides
// its field and covers it with its own elements gets nothing from the user's clicks on them; and
// a page on another user's host of a shared public suffix (`*.github.io`) is not offered the
// login saved for its sibling. The vault is the loopback backend's; the sibling hosts are served
// through a proxy of the test site's; the user's clicks and keys are the display's real pointer
// and keyboard.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { FIELD, PASSWORD, LoginMoves, loginBrowser, loginPage, lightness } from '../lib/login_pages.mjs';
import { approve, insertVault } from '../lib/kofra.mjs';
import { passSetup } from '../lib/moves.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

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
  const at = await loginBrowser({ track, cleanup }, { proxy: true });
  const { browser, site, standins: s } = at;
  const xdotool = (...args) => at.xdotool(...args);
  const notes = (kind) => at.notes(kind);
  const values = () => at.values();
  const active = () => at.active();
  const open = (url) => at.open(url);
  const pageOrigin = () => at.pageOrigin();
  const on = (origin, x, y) => at.on(origin, x, y);
  const clickAt = (point) => at.clickAt(point);
  const clickHeard = (point) => at.clickHeard(point);
  const clickInto = (point, id) => at.clickInto(point, id);
  const chooserUp = () => at.chooserUp();
  const choosersOpened = () => at.choosersOpened();
  const noChooserFor = (ms) => at.noChooserFor(ms);
  // The first entry of a chooser below the user name field, and a point of its left margin,
  // where no text is drawn.
  const entry = (origin) => on(origin, FIELD.left + 40, FIELD.bottom + 16);
  // The chooser is up and drawn below the field: its light menu over the dark page, its first
  // entry plain or highlighted.
  const chooserShown = (origin, below = FIELD.bottom) => chooserUp() && lightness(on(origin, FIELD.left + 5, below + 16)) > 0.3;
  const chooserArmed = (origin) => at.armed(on(origin, FIELD.left + 5, FIELD.bottom + 16));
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

  await step("no password reached the browser's output", async () => {
    for (const secret of ['hunter2', 'hunter3', 'alice-pw', 'pw-new-user']) assert.ok(!browser.log.has(secret), secret);
  });
}, { timeout: 900000 });
