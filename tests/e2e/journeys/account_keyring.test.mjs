// A locked system keyring in the real program: the sign-in session is kept, the keyring is locked
// and the browser started again. Reading the status raises the desktop's own unlock prompt; the
// user declines it and the account page shows that the status could not be read, with a way to
// try again; a declined prompt stays declined for the reads on timers. The browser runs on a
// session bus with a keyring of its own.
import assert from 'node:assert/strict';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { declinePrompt, keyringOnItsBus, lockKeyring, privateKeyring, promptShown } from '../lib/keyring.mjs';
import { passSetup } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('a locked keyring: the unlock prompt declined', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada Lovelace' });
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  const textOf = (css) =>
    browser.session.execute('return document.querySelector(arguments[0])?.textContent?.trim() ?? null;', css);
  const openAccountPage = async () => {
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://account' });
  };
  const keyring = privateKeyring();
  cleanup(() => keyring.close());
  await keyringOnItsBus(keyring);
  const env = { ...s.env, ...keyring.env };

  await step('signed in, then the keyring is locked while the browser is closed', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    await browser.quit();
    lockKeyring(keyring);
  });

  await step('declining the unlock prompt shows the failure with Try again, not "Sign in"', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await browser.use('main');
    await browser.ready();
    await openAccountPage();
    // The status read asks for the unlock; every prompt is declined, as a user pressing Escape
    // would.
    let prompted = false;
    await waitFor('the failure card', async () => {
      if (promptShown()) {
        prompted = true;
        declinePrompt();
      }
      return (await textOf('.account-failed h2')) === 'Could not check your Kestrany ID session';
    });
    assert.ok(prompted, 'no unlock prompt was raised');
    assert.equal(await textOf('.account-loading'), null);
    assert.equal(await textOf('.account-signed-out h2'), null);
  });

  await step('Try again reads again; declined again, the failure stays with its sentence', async () => {
    await waitFor('no prompt on the screen', () => !promptShown());
    assert.equal(await textOf('.account-message'), null);
    const [button] = await browser.session.findAll('.account-failed .mf-button');
    await browser.session.click(button);
    await waitFor('the failure sentence', async () => {
      if (promptShown()) declinePrompt();
      return (await textOf('.account-message')) === 'Could not check your Kestrany ID session.';
    });
    assert.equal(await textOf('.account-failed h2'), 'Could not check your Kestrany ID session');
  });

  const answersOf = (command) => browser.log.text.split('\n').filter((line) => line.includes(`[TRACE] call ${command} from `)).length;
  const clickOn = async (css) => browser.session.click(await waitFor(`the element ${css}`, async () => (await browser.session.findAll(css))[0]));

  await step('declined, the prompt is not raised again by the vault sidebar\'s reads on its timer', async () => {
    await waitFor('no prompt on the screen', () => !promptShown());
    const before = answersOf('vault_snapshot');
    let raised = false;
    await clickOn('button[aria-label="Kofra"]');
    // The sidebar reads at once and then every five seconds: three answers, with no prompt.
    await waitFor(
      'three reads of the sidebar',
      () => {
        if (promptShown()) raised = true;
        return answersOf('vault_snapshot') >= before + 3;
      },
      { timeout: 20000 },
    );
    assert.equal(raised, false, 'a declined prompt was raised again');
    assert.match(browser.log.text, /call vault_snapshot from main: .*the keyring holding this entry is locked/);
  });
});
