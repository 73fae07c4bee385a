// The desktop's keyring unlock prompt left up: the browser is signed in, the keyring is locked and
// the browser started again, and the window's own status read raises the prompt. However many
// reads come to wait for it, they hold up nothing else: tabs still open, switch, navigate and close,
// and one prompt answers them all. Once unlocked and locked again by the desktop, a page that
// navigates to the sign-in callback on its own raises no prompt. The browser runs on a session
// bus with a keyring of its own; the prompt is answered by typing the keyring's password.
import assert from 'node:assert/strict';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { answerPrompt, answersWithin, KEYRING_PASSWORD, keyringOnItsBus, lockKeyring, privateKeyring, promptCount, promptShown } from '../lib/keyring.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { appId, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

// More reads waiting than the browser has task workers on any machine it runs on: the vault
// sidebar's timer and new windows add as many within minutes of an unanswered prompt.
const WAITING_READS = 80;

journey('the keyring prompt left up holds nothing up, and no page raises it', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada Lovelace' });
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const keyring = privateKeyring();
  cleanup(() => keyring.close());
  await keyringOnItsBus(keyring);
  const env = { ...s.env, ...keyring.env };
  let browser;

  await step('signed in, then the keyring is locked while the browser is closed', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    await browser.quit();
    lockKeyring(keyring);
  });

  await step('while the prompt is up, tab commands answer, and one prompt answers every waiting read', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await browser.use('main');
    await browser.ready();
    await waitFor('the prompt', () => promptShown());
    await browser.session.execute(`
window.__reads = [];
for (let i = 0; i < arguments[0]; i++) {
  window.__TOVRELIN__.invoke('vault_snapshot', {}).then(
    () => window.__reads.push('answered'),
    (error) => window.__reads.push(typeof error === 'string' ? error : String(error?.message ?? error)));
}`, WAITING_READS);
    const tab = await answersWithin(20000, 'create_tab', browser.invoke('create_tab', { url: 'about:blank' }));
    const tabs = await answersWithin(20000, 'get_tabs', browser.tabs());
    await answersWithin(20000, 'activate_tab', browser.invoke('activate_tab', { tabId: tabs[0].id }));
    await answersWithin(20000, 'navigate_tab', browser.invoke('navigate_tab', { tabId: tab.id, url: 'about:blank#moved' }));
    await answersWithin(20000, 'close_tab', browser.invoke('close_tab', { tabId: tab.id }));
    assert.equal(promptCount(), 1);
    assert.deepEqual(await browser.session.execute('return window.__reads;'), []);

    answerPrompt('type', '--delay', '40', KEYRING_PASSWORD);
    answerPrompt('key', '--clearmodifiers', 'Return');
    const reads = await waitFor('every waiting read answered', async () => {
      const now = await browser.session.execute('return window.__reads;');
      return now.length === WAITING_READS ? now : null;
    });
    assert.deepEqual([...new Set(reads)], ['answered']);
    await waitFor('the prompt to leave', () => !promptShown());
    assert.equal((await browser.invoke('account_status')).signedIn, true);
  });

  await step('a page that navigates to the sign-in callback on its own raises no prompt', async () => {
    // A sign-in waits for its callback (its record is in the keyring), and the desktop locks the
    // keyring.
    const pending = { verifier: 'v'.repeat(43), state: 'waiting', started_at: Math.floor(Date.now() / 1000) };
    keyring.store(`${appId()}.kestrany-id`, 'pending-pkce', JSON.stringify(pending));
    lockKeyring(keyring);
    const site = await TestSite.start();
    cleanup(() => site.close());
    site.setPage(
      '/callback-on-its-own',
      `<!doctype html><title>callback</title><script>
location.href = 'tovrelin://auth/callback?code=forged&state=forged';
setTimeout(() => fetch('/beacon?page=callback-tried', { cache: 'no-store' }), 100);
</script>`,
    );
    await browser.invoke('create_tab', { url: site.url('/callback-on-its-own') });
    await site.waitForLoads('callback-tried');
    // A prompt, when raised, is on the screen within moments of the navigation.
    let raised = false;
    for (let i = 0; i < 30 && !raised; i++) {
      raised = promptShown();
      await sleep(100);
    }
    assert.equal(raised, false, 'the page raised the keyring prompt');
  });
});
