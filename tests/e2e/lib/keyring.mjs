// A keyring of a journey's own for the browser it starts, and the desktop's unlock prompt on the
// journey's own display (every journey has one): found, counted and answered with keys.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { identify, signal } from './procs.mjs';
import { waitFor } from './webdriver.mjs';
import { searchWindows, xdotoolSearch } from './window_search.mjs';

// The keyring's password; each journey's keyring and its bus are its own, so locking it touches
// no other journey.
export const KEYRING_PASSWORD = 'tests-only-keyring';

const BUS_CONFIG = join(dirname(fileURLToPath(import.meta.url)), '../../session-bus/session.conf');

// A session bus with a keyring daemon of its own, for the browser of this journey.
export function privateKeyring() {
  const home = mkdtempSync(join(tmpdir(), 'tov-keyring-home-'));
  const runtime = mkdtempSync(join(tmpdir(), 'tov-keyring-run-'));
  // The test sessions' bus file: this bus too starts only what the tests mean to start.
  const bus = spawnSync('dbus-daemon', [`--config-file=${BUS_CONFIG}`, '--fork', '--print-address=1', '--print-pid=1'], {
    encoding: 'utf8',
    timeout: 10000,
  });
  const [address, pid] = bus.stdout.trim().split('\n');
  const daemon = identify(Number(pid));
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime };
  spawnSync('gnome-keyring-daemon', ['--unlock', '--components=secrets'], {
    input: KEYRING_PASSWORD,
    env: { ...env, HOME: home },
    timeout: 10000,
  });
  return {
    env: { DBUS_SESSION_BUS_ADDRESS: address, XDG_RUNTIME_DIR: runtime },
    // Writes an entry as the browser's keyring layer names it (service, account, target).
    store(service, account, secret) {
      const run = spawnSync('secret-tool', ['store', '--label', `${account}@${service}`, 'service', service, 'username', account, 'target', 'default'], {
        input: secret,
        encoding: 'utf8',
        env,
        timeout: 10000,
      });
      assert.equal(run.status, 0, run.stderr);
    },
    gdbus(...args) {
      const run = spawnSync('gdbus', ['call', '--session', ...args], { encoding: 'utf8', env, timeout: 10000 });
      assert.equal(run.status, 0, run.stderr);
      return run.stdout;
    },
    close() {
      if (daemon) signal(daemon, 'SIGTERM'); // the keyring daemon leaves with its bus
      rmSync(home, { recursive: true, force: true });
      rmSync(runtime, { recursive: true, force: true });
    },
  };
}

// The desktop's unlock prompt, when one is on the screen.
export function promptShown() {
  return searchWindows(['--onlyvisible', '--name', 'Keyring']).length > 0;
}

// How many of them are on the screen.
export function promptCount() {
  return searchWindows(['--onlyvisible', '--name', 'Keyring']).length;
}

// A command's answer, or a failure when it has not answered within `ms`.
export function answersWithin(ms, what, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not answer within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Declines the prompt by closing its window, as a user closing it would. (An Escape typed on the
// display declines it too, but once such a prompt closed, the browser went on receiving Escape
// — every page stopped — and the next prompt was declined at once, so a test could not see it.)
export function declinePrompt() {
  const run = xdotoolSearch(['--onlyvisible', '--name', 'Keyring', 'windowclose']);
  assert.equal(run.status, 0, String(run.stderr));
}

export function answerPrompt(...keys) {
  const run = xdotoolSearch(['--onlyvisible', '--name', 'Keyring', 'windowfocus', ...keys]);
  assert.equal(run.status, 0, String(run.stderr));
}

const SECRETS = ['--dest', 'org.freedesktop.secrets', '--object-path', '/org/freedesktop/secrets'];

// Waits until the keyring's daemon answers on its bus.
export function keyringOnItsBus(keyring) {
  return waitFor('the keyring on its bus', () => {
    const owned = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
      '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets'], { encoding: 'utf8', env: { ...process.env, ...keyring.env } });
    return String(owned.stdout).includes('true');
  });
}

// Locks the default collection, as the desktop does on its own.
export function lockKeyring(keyring) {
  const collection = /'([^']+)'/.exec(keyring.gdbus(...SECRETS, '--method', 'org.freedesktop.Secret.Service.ReadAlias', 'default'))[1];
  keyring.gdbus(...SECRETS, '--method', 'org.freedesktop.Secret.Service.Lock', `['${collection}']`);
}
