// The vault sidebar in the real program against the loopback identity service and backend: the
// toolbar's Kofra button opens it beside a page, which narrows; enrolling shows the pairing code,
// another device's approval unlocks it, the stand-in's login is listed and its password revealed,
// a save after signing out fails without losing the form, and locking clears it.
import assert from 'node:assert/strict';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { approve, insertVault } from '../lib/kofra.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const VAULT_WIDTH = 352; // 22rem of the interface

journey('the vault sidebar: enrol, approve, unlock, see the items, lock', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada Lovelace' });
  insertVault(s.backend, 'user-1');
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  const browser = track(await Tovrelin.launch(profile, { env: s.env }));

  const findAll = (css) => browser.session.findAll(css);
  const click = async (css) => browser.session.click(await waitFor(`the element ${css}`, async () => (await findAll(css))[0]));
  const texts = (css) => browser.session.execute(`return [...document.querySelectorAll(${JSON.stringify(css)})].map((e) => e.textContent.trim());`);
  const shows = (what, css, text) => waitFor(what, async () => (await texts(css)).includes(text));
  // The boxes of the open sidebar that reach past their width: its buttons' hidden bubbles too.
  const sideways = () =>
    browser.session.execute(`return [...document.querySelectorAll('#vault-sidebar, #vault-sidebar *')]
      .filter((e) => getComputedStyle(e).overflowX !== 'visible' && e.scrollWidth > e.clientWidth)
      .map((e) => e.className + ': ' + e.scrollWidth + ' > ' + e.clientWidth);`);
  let fullWidth;

  await step('signed in, a page open: the sidebar opens beside it and the page narrows', async () => {
    await browser.use('main');
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    await browser.invoke('create_tab', { url: site.url('/size/wide') });
    await site.waitForLoads('wide');
    fullWidth = await waitFor('the page to report a width', () => site.lastWidth('wide') || null);
    await click('button[aria-label="Kofra"]');
    await shows('the enrolment notice', '.vault-notice h3', 'This device is not enrolled');
    assert.deepEqual(await texts('.vault-identity-value'), ['ada@example.test']);
    await waitFor(`the page to be ${fullWidth - VAULT_WIDTH} pixels wide`, () => site.lastWidth('wide') === fullWidth - VAULT_WIDTH);
    assert.deepEqual(await sideways(), []);
  });

  await step('enrolling shows the pairing code of the waiting device row', async () => {
    await click('.vault-notice .mf-button');
    const label = await waitFor('the pairing code', async () => {
      const found = await browser.session.execute("return document.querySelector('.vault-code')?.getAttribute('aria-label') ?? null;");
      return found;
    });
    assert.match(label, /^Pairing code \d{6}$/);
    const device = s.backend.rows('kofra_devices').at(-1);
    assert.equal(device.status, 'pending');
    assert.equal((await texts('.vault-code span')).join(''), label.slice('Pairing code '.length));
    approve(device);
  });

  await step('the approval unlocks the vault and the stand-in\'s login is listed and revealed', async () => {
    await shows('the login', '.vault-item-title', 'Example');
    assert.deepEqual(await texts('.vault-item-sub'), ['ada']);
    assert.deepEqual(await sideways(), []);
    await click('.vault-item button[aria-label="Reveal the password"]');
    await shows('the password', '.vault-secret', 'hunter2');
    assert.deepEqual(await sideways(), []);
  });

  await step('a save that cannot reach the vault (signed out meanwhile) fails and keeps what was typed', async () => {
    const rowsBefore = s.backend.rows('kofra_items').length;
    await browser.invoke('sign_out');
    await click('.vault-add');
    const fields = await waitFor('the add form', async () => {
      const found = await findAll('.vault-add-form input');
      return found.length === 4 ? found : null;
    });
    const typed = ['Mail', 'ada', 'correct horse', 'mail.example.org'];
    for (const [i, text] of typed.entries()) await browser.session.sendKeys(fields[i], text);
    await click('.vault-add-form button[type="submit"]');
    await shows('the failure', '.vault-message', 'Could not save that login.');
    const values = await browser.session.execute(
      "return [...document.querySelectorAll('.vault-add-form input')].map((i) => i.value);",
    );
    assert.deepEqual(values, typed);
    assert.equal(s.backend.rows('kofra_items').length, rowsBefore);
    assert.ok(!(await texts('.vault-message')).includes('Saved to your vault.'));
    // Signing in again opens the login in a tab of its own: the page goes back to the front.
    await browser.invoke('begin_login');
    await waitFor('signed in again', async () => (await browser.invoke('account_status')).signedIn === true);
    const page = (await browser.tabs()).find((t) => String(t.url ?? '').endsWith('/size/wide'));
    await browser.invoke('activate_tab', { tabId: page.id });
  });

  await step('locking hides the password and lists nothing; closing gives the page its width back', async () => {
    await click('button[aria-label="Lock the vault"]');
    await shows('the locked notice', '.vault-notice h3', 'Your vault is locked');
    assert.deepEqual(await texts('.vault-secret'), []);
    assert.deepEqual(await texts('.vault-item'), []);
    assert.equal((await browser.invoke('vault_snapshot')).status, 'locked');
    await click('.vault-sidebar-close');
    await waitFor('the sidebar to leave', async () => (await findAll('#vault-sidebar')).length === 0);
    await waitFor(`the page to be ${fullWidth} pixels wide again`, () => site.lastWidth('wide') === fullWidth);
  });
});
