// The Kofra vault in the real program against the loopback identity service and backend: a
// signed-in user without a vault, enrolling this device, another device approving it (its
// wrapped access key made by the independent Python implementation), the poll that unlocks,
// revealing, matching and saving a login, a sync, locking and unlocking, and the vault page.
import assert from 'node:assert/strict';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { approve, fixture, insertVault } from '../lib/kofra.mjs';
import { passSetup } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('enrolling this device in the vault, unlocking it and saving a login', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada Lovelace' });
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const browser = track(await Tovrelin.launch(profile, { env: s.env }));
  let device;

  await step('signed in without a vault, then with one but not enrolled', async () => {
    await passSetup(browser);
    await browser.ready();
    assert.equal((await browser.invoke('vault_snapshot')).status, 'signedOut');
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    const snapshot = await browser.invoke('vault_snapshot');
    assert.deepEqual([snapshot.status, snapshot.email], ['noVault', 'ada@example.test']);
    insertVault(s.backend, 'user-1');
    assert.equal((await browser.invoke('vault_snapshot')).status, 'notEnrolled');
  });

  await step('enrolling shows a pairing code while the device row waits', async () => {
    const snapshot = await browser.invoke('vault_begin_enrollment');
    assert.equal(snapshot.status, 'notEnrolled');
    assert.match(snapshot.pairingCode, /^\d{6}$/);
    device = s.backend.rows('kofra_devices').at(-1);
    assert.deepEqual([device.status, device.name, device.platform], ['pending', 'Tovrelin on Linux', 'linux']);
    const polled = await browser.invoke('vault_poll_enrollment');
    assert.deepEqual([polled.status, polled.pairingCode], ['notEnrolled', snapshot.pairingCode]);
  });

  await step('approval from another device unlocks at the next poll', async () => {
    approve(device);
    const snapshot = await browser.invoke('vault_poll_enrollment');
    assert.equal(snapshot.status, 'unlocked');
    assert.equal(snapshot.pairingCode, null);
    assert.equal(snapshot.autoLockMinutes, 5);
    assert.deepEqual(snapshot.items.map((i) => [i.title, i.username]), [['Example', 'ada']]);
    assert.equal(await browser.invoke('vault_reveal', { itemId: item0(), field: 'password' }), 'hunter2');
    const matches = await browser.invoke('vault_matches', { host: 'WWW.Example.com.' });
    assert.deepEqual(matches.map((m) => m.id), [item0()]);
  });

  await step('a saved login is posted sealed, listed and revealed at once and after a sync', async () => {
    const snapshot = await browser.invoke('vault_add_item', {
      title: 'Mail',
      username: 'ada',
      password: 'correct horse',
      url: 'https://mail.example.org',
    });
    assert.deepEqual(snapshot.items.map((i) => i.title), ['Example', 'Mail']);
    const posted = s.backend.rows('kofra_items').at(-1);
    assert.equal(posted.schema_version, 1);
    assert.ok(!JSON.stringify(posted).includes('correct horse'));
    const id = snapshot.items[1].id;
    // Saved in this run, it reads like any other login before a sync too.
    assert.equal(await browser.invoke('vault_reveal', { itemId: id, field: 'password' }), 'correct horse');
    await browser.invoke('vault_sync');
    assert.equal(await browser.invoke('vault_reveal', { itemId: id, field: 'password' }), 'correct horse');
    assert.deepEqual((await browser.invoke('vault_search', { query: ' MAIL ' })).map((i) => i.id), [id]);
  });

  await step('locking drops everything; unlocking opens it again', async () => {
    const locked = await browser.invoke('vault_lock');
    assert.deepEqual([locked.status, locked.items, locked.locksAt], ['locked', [], null]);
    assert.equal(await browser.invoke('vault_reveal', { itemId: item0(), field: 'password' }), null);
    const unlocked = await browser.invoke('vault_unlock');
    assert.equal(unlocked.status, 'unlocked');
    assert.equal(unlocked.items.length, 2);
    const now = Math.floor(Date.now() / 1000);
    assert.ok(Math.abs(unlocked.locksAt - (now + 300)) <= 5, `locksAt ${unlocked.locksAt}`);
    assert.equal((await browser.invoke('vault_set_auto_lock', { minutes: 15 })).autoLockMinutes, 15);
  });

  await step('the vault page opens as the active tab of this window', async () => {
    const before = (await browser.tabs()).length;
    assert.equal(await browser.invoke('vault_open_home'), null);
    await waitFor('the vault page tab', async () => {
      const tabs = await browser.tabs();
      const active = tabs.find((t) => t.active);
      return tabs.length === before + 1 && String(active?.url ?? '').endsWith('/id/vault');
    });
  });
});

function item0() {
  return fixture.chain.items[0].id;
}
