// Signing in to Kestrany ID in the real program against the loopback identity service and
// backend: the account page opens the login page in a tab, the service sends the tab to the
// callback, the page shows the signed-in user, a restart keeps the session (it lives in the
// keyring), sign-out clears it, and a second start carrying a callback address completes a
// sign-in that was waiting.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { binaryPath, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { TestSite } from '../lib/site.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

journey('signing in to Kestrany ID and out again', async ({ step, track, cleanup }) => {
  // Plain http on 127.0.0.2: tabs refuse 127.0.0.1, and a test build takes an http service.
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada Lovelace', country: 'NO' });
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  const textOf = (css) =>
    browser.session.execute('return document.querySelector(arguments[0])?.textContent?.trim() ?? null;', css);
  const clickOn = async (css) => {
    const button = await waitFor(`${css} to be enabled`, async () => {
      const found = await browser.session.findAll(`${css}:not([disabled])`);
      return found[0] ?? null;
    });
    await browser.session.click(button);
  };
  const openAccountPage = async () => {
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://account' });
  };
  const start = async () => {
    browser = track(await Tovrelin.launch(profile, { env: s.env }));
  };

  await step('Sign in on the account page opens the login page in a tab and ends signed in', async () => {
    await start();
    await passSetup(browser);
    await browser.ready();
    await openAccountPage();
    await waitFor('the signed-out card', async () => (await textOf('.account-signed-out h2')) === 'Sign in to Kestrany ID');
    await browser.record('kestrany-id-auth-result');
    await clickOn('.account-signed-out .mf-button-solid');
    await waitFor('the login page to be asked for', () => s.identity.logins.length === 1);
    assert.deepEqual(
      s.identity.logins[0].map(([name]) => name),
      ['client_id', 'redirect_uri', 'code_challenge', 'code_challenge_method', 'state', 'response_type'],
    );
    await waitFor('the token request', () => s.identity.tokenRequests.length === 1);
    assert.equal(JSON.parse(s.identity.tokenRequests[0].text).client_id, 'app.tovrelin.Browser');
    assert.equal(s.identity.tokenRequests[0].headers['user-agent'], undefined);
    // The login tab stays where the service left it; the account page is in the first tab.
    const tabs = await browser.tabs();
    assert.equal(tabs.length, 2);
    await browser.invoke('activate_tab', { tabId: tabs[0].id });
    await waitFor('the signed-in name', async () => (await textOf('.account-identity-copy h2')) === 'Ada Lovelace');
    assert.deepEqual(await browser.events('kestrany-id-auth-result'), [{ success: true, message: null }]);
    const status = await browser.invoke('account_status');
    assert.deepEqual(
      [status.signedIn, status.userId, status.email, status.profile.displayName, status.profile.country],
      [true, 'user-1', 'ada@example.test', 'Ada Lovelace', 'NO'],
    );
    assert.ok(!browser.log.has(JSON.parse(s.identity.tokenRequests[0].text).code), 'the code reached the output');
    // Nor the login address's state and challenge, which the login tab's lines would carry.
    const login = Object.fromEntries(s.identity.logins[0]);
    assert.ok(browser.log.has('[LOAD] '), 'the login tab wrote its lines');
    for (const secret of [login.state, login.code_challenge]) assert.ok(!browser.log.has(secret), `${secret} reached the output`);
  });

  await step('a restart still shows the signed-in user', async () => {
    await browser.quit();
    await start();
    await browser.use('main');
    await browser.ready();
    await openAccountPage();
    await waitFor('the signed-in name after the restart', async () => (await textOf('.account-identity-copy h2')) === 'Ada Lovelace');
  });

  await step('sign-out clears it', async () => {
    await clickOn('.account-footer .mf-button:last-child');
    await waitFor('the signed-out card', async () => (await textOf('.account-signed-out h2')) === 'Sign in to Kestrany ID');
    assert.equal(await textOf('.account-message'), 'Signed out on this device.');
    assert.equal((await browser.invoke('account_status')).signedIn, false);
  });

  await step('a second start with the callback address completes a waiting sign-in', async () => {
    s.identity.flow = 'waiting';
    await browser.session.execute('window.__e2eEvents = {};');
    await browser.record('kestrany-id-auth-result');
    await browser.invoke('begin_login');
    await waitFor('the waiting login page', () => s.identity.pendingCallbacks.length === 1);
    const second = spawnSync(binaryPath(), [s.identity.pendingCallbacks[0]], {
      env: profile.env(s.env),
      timeout: 20000,
      encoding: 'utf8',
    });
    assert.equal(second.error, undefined);
    await waitFor('the sign-in result', async () => (await browser.events('kestrany-id-auth-result')).length === 1);
    assert.deepEqual(await browser.events('kestrany-id-auth-result'), [{ success: true, message: null }]);
    assert.equal((await browser.invoke('account_status')).userId, 'user-1');
    assert.equal(s.identity.tokenRequests.length, 2);
  });

  await step("a redirect to the identity service's redirect page hands its callback over before it loads", async () => {
    await browser.invoke('sign_out');
    s.identity.flow = 'redirecting';
    await browser.invoke('begin_login');
    await waitFor('the third token request', () => s.identity.tokenRequests.length === 3);
    await waitFor('signed in again', async () => (await browser.invoke('account_status')).signedIn === true);
    assert.ok(!s.identity.requests.some((r) => r.path === '/auth/connect/redirecting'));
  });

  await step('a page that goes to the callback address while no sign-in waits changes nothing and says nothing', async () => {
    const site = await TestSite.start();
    cleanup(() => site.close());
    await browser.session.execute('window.__e2eEvents = {};');
    await browser.record('kestrany-id-auth-result');
    site.setPage(
      '/fake-callback',
      `<!doctype html><title>fake-callback</title><script>
let tries = 0;
const timer = setInterval(() => {
  location.href = 'tovrelin://auth/callback?code=forged&state=forged' + tries;
  if (++tries === 6) {
    clearInterval(timer);
    setTimeout(() => fetch('/beacon?page=fake-callback-tried', { cache: 'no-store' }), 100);
  }
}, 40);
</script>`,
    );
    await browser.invoke('create_tab', { url: site.url('/fake-callback') });
    await site.waitForLoads('fake-callback-tried');
    // The same address from outside the browser is answered: that answer is the only one.
    const second = spawnSync(binaryPath(), ['tovrelin://auth/callback?code=outside&state=outside'], {
      env: profile.env(s.env),
      timeout: 20000,
      encoding: 'utf8',
    });
    assert.equal(second.error, undefined);
    const expired = { success: false, message: 'This sign-in request has expired. Please try again.' };
    await waitFor('the answer to the outside address', async () => (await browser.events('kestrany-id-auth-result')).length >= 1);
    await sleep(500);
    assert.deepEqual(await browser.events('kestrany-id-auth-result'), [expired]);
    assert.equal((await browser.invoke('account_status')).signedIn, true);
  });
});
