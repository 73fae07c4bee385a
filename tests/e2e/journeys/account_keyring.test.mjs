// A locked system keyring in the real program: the sign-in session is kept, the keyring is locked
// and the browser started again. Reading the status raises the desktop's own unlock prompt; the
// user declines it and the account page shows that the status could not be read, with a way to
// try again. The browser runs on a session bus with a keyring of its own.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// The keyring's password; the keyring and its bus are this journey's own, so locking it touches
// no other journey.
const KEYRING_PASSWORD = 'tests-only-keyring';

// A session bus with a keyring daemon of its own, for the browser of this journey.
function privateKeyring() {
  const home = mkdtempSync(join(tmpdir(), 'tov-keyring-home-'));
  const runtime = mkdtempSync(join(tmpdir(), 'tov-keyring-run-'));
  const bus = spawnSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'], {
    encoding: 'utf8',
    timeout: 10000,
  });
  const [address, pid] = bus.stdout.trim().split('\n');
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime };
  spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    input: KEYRING_PASSWORD,
    env: { ...env, HOME: home },
    timeout: 10000,
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime },
    gdbus(...args) {
      const run = spawnSync('gdbus', ['call', '--session', ...args], { encoding: 'utf8', env, timeout: 10000 });
      assert.equal(run.status, 0, run.stderr);
      return run.stdout;
    },
    close() {
      try {
        process.kill(Number(pid));  // the keyring daemon leaves with its bus
      } catch {}
      rmSync(home, { recursive: true, force: true });
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}

// The desktop's unlock prompt, when one is on the screen.
function promptShown() {
  return spawnSync('xdotool', ['search', '--onlyvisible', '--name', 'Keyring']).status === 0;
}

function answerPrompt(...keys) {
  const run = spawnSync('xdotool', ['search', '--onlyvisible', '--name', 'Keyring', 'windowfocus', ...keys]);
  assert.equal(run.status, 0, String(run.stderr));
}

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
  const secrets = ['--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets'];
  await waitFor('the keyring on its bus', () => {
    const owned = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets'], { encoding: 'utf8', env: { ...process.env, ...keyring.env } });
    return String(owned.stdout).includes('true');
  });
  const env = { ...s.env, ...keyring.env };

  await step('signed in, then the keyring is locked while the browser is closed', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    await browser.quit();
    const collection = /'([^']+)'/.exec(keyring.gdbus(...secrets, '--method', 'org.freedesktop.Secret.Service.ReadAlias', 'default'))[1];
    keyring.gdbus(...secrets, '--method', 'org.freedesktop.Secret.Service.Lock', `['${collection}']`);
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
        answerPrompt('key', '--clearmodifiers', 'Escape');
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
      if (promptShown()) answerPrompt('key', '--clearmodifiers', 'Escape');
      return (await textOf('.account-message')) === 'Could not check your Kestrany ID session.';
    });
    assert.equal(await textOf('.account-failed h2'), 'Could not check your Kestrany ID session');
  });
});
