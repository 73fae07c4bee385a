// The test displays take a program that is still connecting when the last other client leaves:
// such a display starts afresh then and drops it, which failed a journey whose window manager
// started while a probe of the display ended, or a test whose browser started while an xdotool
// call ended. The program is played by a connection that says its hello only after two short
// clients came and went; each step waits for the server's answer to the one before.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { once } from 'node:events';
import { connect } from 'node:net';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { Desktop } from './display.mjs';

const run = promisify(execFile);
const WITH_DISPLAY = join(dirname(fileURLToPath(import.meta.url)), '../../../scripts/with-display.sh');

// An X connection setup request: byte order (little endian), protocol 11.0, no authorization.
const HELLO = Buffer.from([0x6c, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0]);

// A client connected to `display` that has not said hello yet, as a program is while it starts.
// `hello()` says it and gives what the server did: "taken", "refused" or "dropped".
async function startingClient(display) {
  const socket = connect(`/tmp/.X11-unix/X${display.slice(1)}`);
  socket.on('error', () => {});
  const answer = new Promise((resolve) => {
    socket.once('data', (data) => resolve(data[0] === 1 ? 'taken' : 'refused'));
    socket.once('close', () => resolve('dropped'));
  });
  await once(socket, 'connect');
  return {
    hello() {
      if (!socket.destroyed) socket.write(HELLO);
      return answer.finally(() => socket.destroy());
    },
  };
}

// What a short client (as xdotool or a probe of the display) gave: "taken" or its own words.
async function shortClient(display) {
  return run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, DISPLAY: display } }).then(
    () => 'taken',
    (error) => error.stderr.trim() || error.message,
  );
}

const DISPLAYS = [
  {
    name: "a journey's desktop, before its window manager runs",
    async start() {
      const desktop = await Desktop.startDisplay({ width: 320, height: 240 });
      return { display: desktop.display, stop: async () => desktop.stop() };
    },
  },
  {
    name: "the session's display (with-display.sh)",
    async start() {
      // The command on the display says which display it is and runs until its input ends.
      const child = spawn('bash', [WITH_DISPLAY, '320x240', 'sh', '-c', 'echo "$DISPLAY"; exec cat >/dev/null'], {
        stdio: ['pipe', 'pipe', 'inherit'],
      });
      const [display] = await once(createInterface({ input: child.stdout }), 'line');
      return {
        display,
        stop: async () => {
          child.stdin.end();
          if (child.exitCode === null) await once(child, 'exit');
        },
      };
    },
  },
];

for (const { name, start } of DISPLAYS) {
  test(`${name} takes a program connecting while the last other client leaves`, async () => {
    const { display, stop } = await start();
    try {
      const starting = await startingClient(display);
      // The first is the only client the server counts, so it leaves the display without one; the
      // second comes after the first left, and its answers come after the server saw that.
      const others = [await shortClient(display), await shortClient(display)];
      assert.deepEqual({ others, starting: await starting.hello() }, { others: ['taken', 'taken'], starting: 'taken' });
    } finally {
      await stop();
    }
  });
}
