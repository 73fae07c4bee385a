// The test session (scripts/with-session.sh) ends with the shell that started it: its sound
// server, its accessibility bus and its runtime folder do not outlive that shell, also when it is killed outright and
// runs no trap of its own; a session that ends in order leaves nothing behind either.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { closeSync, existsSync, mkdtempSync, openSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { waitFor } from './webdriver.mjs';

const WITH_SESSION = join(dirname(fileURLToPath(import.meta.url)), '../../../scripts/with-session.sh');

// The sound servers that serve the runtime folder's socket.
function soundServersOf(folder) {
  return processesOf((args) => args[0].endsWith('pulseaudio') && args.some((arg) => arg.includes(`${folder}/sound/`)));
}

// The accessibility buses listening in the runtime folder.
function accessibilityBusesOf(folder) {
  return processesOf((args) => args[0].endsWith('dbus-daemon') && args.some((arg) => arg.includes(`${folder}/a11y-bus`)));
}

// The processes whose arguments `matches` takes.
function processesOf(matches) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let args;
    try {
      args = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;
    }
    if (matches(args)) found.push(Number(entry));
  }
  return found;
}

// A session of its own (this test may run inside one), whose command says its runtime folder
// and runs until the test closes the pipe it reads (not its input: that goes with the shell
// that started the session).
async function startSession() {
  const env = { ...process.env };
  for (const name of ['TOV_IN_SESSION', 'TOV_SESSION_OWNER', 'DISPLAY', 'XDG_RUNTIME_DIR', 'DBUS_SESSION_BUS_ADDRESS',
    'AT_SPI_BUS_ADDRESS', 'PULSE_SERVER', 'PULSE_CLIENTCONFIG']) {
    delete env[name];
  }
  const dir = mkdtempSync(join(tmpdir(), 'tov-session-test-'));
  const pipe = join(dir, 'until');
  execFileSync('mkfifo', [pipe]);
  // Held open for writing by the test alone, without waiting for the reader.
  const holder = openSync(pipe, 'r+');
  const child = spawn('bash', [WITH_SESSION, 'sh', '-c', 'echo "$XDG_RUNTIME_DIR"; exec cat "$0" >/dev/null', pipe], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const [folder] = await once(createInterface({ input: child.stdout }), 'line');
  assert.match(folder, /^\/tmp\/tov-runtime\./);
  // The command runs once the sound server answers.
  assert.equal(soundServersOf(folder).length, 1, `a sound server for ${folder}`);
  assert.equal(accessibilityBusesOf(folder).length, 1, `an accessibility bus for ${folder}`);
  const end = () => {
    closeSync(holder);
    rmSync(dir, { recursive: true, force: true });
  };
  return { child, folder, end };
}

test('the shell that started a session, killed outright, takes its sound server, accessibility bus and runtime folder along', async () => {
  const { child, folder, end } = await startSession();
  try {
    child.kill('SIGKILL');
    // The session's command runs on; what the shell would have ended goes all the same.
    await waitFor(`the sound server of ${folder} to end`, () => soundServersOf(folder).length === 0, { timeout: 15000 });
    await waitFor(`the accessibility bus of ${folder} to end`, () => accessibilityBusesOf(folder).length === 0, { timeout: 15000 });
    await waitFor(`${folder} to go`, () => !existsSync(folder), { timeout: 15000 });
  } finally {
    end();
  }
});

test('a session that ends in order leaves no sound server nor runtime folder', async () => {
  const { child, folder, end } = await startSession();
  const exited = once(child, 'exit');
  end();
  const [status] = await exited;
  assert.equal(status, 0);
  assert.deepEqual(soundServersOf(folder), []);
  assert.deepEqual(accessibilityBusesOf(folder), []);
  assert.ok(!existsSync(folder), folder);
});
