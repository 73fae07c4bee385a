// The journeys' waits count their time on the monotonic clock: a machine's wall clock set forward
// or back while a journey waits changes neither when a wait gives up nor whether it does.
import assert from 'node:assert/strict';
import { afterEach, test } from 'node:test';
import { waitFor } from './webdriver.mjs';

const realNow = Date.now;
afterEach(() => {
  Date.now = realNow;
});

// The wall clock jumps by `ms` once the wait has begun, as a time service's correction does.
function wallClockJumpsBy(ms) {
  let calls = 0;
  Date.now = () => realNow() + (calls++ > 0 ? ms : 0);
}

test('a wall clock set forward does not end a wait before its time', async () => {
  const readyAt = performance.now() + 300;
  wallClockJumpsBy(60000);
  const answer = await waitFor('the ready probe', () => performance.now() >= readyAt && 'ready', { timeout: 5000, interval: 20 });
  assert.equal(answer, 'ready');
});

test('a wall clock set back does not keep a wait past its time', { timeout: 5000 }, async () => {
  wallClockJumpsBy(-60000);
  const started = performance.now();
  await assert.rejects(waitFor('a probe that never answers', () => false, { timeout: 300, interval: 20 }), /timed out waiting for a probe that never answers: last false/);
  assert.ok(performance.now() - started >= 300);
});
