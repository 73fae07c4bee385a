// A line of the browser's start-up is awaited for as long as the browser runs: a start slowed by
// a loaded machine is waited out, and a browser that ends without the line ends the wait at once.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { BrowserLog } from './tovrelin.mjs';

const realNow = performance.now;
afterEach(() => {
  performance.now = realNow;
});

// The monotonic clock runs ten minutes ahead once the wait has begun: the line comes later than
// any fixed bound a wait could have.
function startTakesTenMinutes() {
  let calls = 0;
  performance.now = () => realNow.call(performance) + (calls++ > 0 ? 600000 : 0);
}

const LINE = '[TRACE] call browser_ui_ready from main: ok';

test('a start-up line that comes late is still awaited while the browser runs', async () => {
  const log = new BrowserLog();
  startTakesTenMinutes();
  setTimeout(() => log.add(`${LINE}\n`), 300);
  await log.waitWhile(LINE, () => true);
  assert.ok(log.has(LINE));
});

test('a browser that ends without the line ends the wait, saying so', { timeout: 5000 }, async () => {
  const log = new BrowserLog();
  let running = true;
  setTimeout(() => {
    running = false;
  }, 200);
  await assert.rejects(log.waitWhile(LINE, () => running), /the browser ended before it printed \[TRACE\] call browser_ui_ready from main: ok/);
});

test('a line printed before the browser ended is seen', async () => {
  const log = new BrowserLog();
  log.add(`${LINE}\n`);
  await log.waitWhile(LINE, () => false);
});
