// The journeys' process handling never reaches a process it did not mean: a pid whose process has
// gone may already be another's (the kernel reuses numbers within minutes on a busy machine).
// Such reuse is played by a process of this test named with another start time than its own.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { test } from 'node:test';
import { alive, childProcess, descendants, endTree, identify, signal } from './procs.mjs';
import { Tovrelin } from './tovrelin.mjs';

// A process of this test's own, with one child under it.
async function stranger() {
  const child = spawn('sh', ['-c', 'sleep 60 & wait'], { stdio: 'ignore' });
  const proc = childProcess(child);
  for (let i = 0; i < 200 && descendants(proc).length === 0; i += 1) await new Promise((r) => setTimeout(r, 10));
  assert.equal(descendants(proc).length, 1);
  return { child, proc, gone: once(child, 'exit') };
}

// The same pid as `proc`, as a process that started at another moment would have it.
const earlierHolderOf = (proc) => ({ ...proc, start: String(Number(proc.start) - 1) });

test('a process is alive and signalled as itself, and its tree with it', async () => {
  const { proc, gone } = await stranger();
  assert.equal(alive(proc), true);
  const [under] = descendants(proc);
  assert.equal(under.comm, 'sleep');
  await endTree(proc);
  await gone;
  assert.equal(alive(proc), false);
  assert.equal(alive(under), false);
});

test('a pid now held by another process is not alive, has no tree and takes no signal', async () => {
  const { child, proc, gone } = await stranger();
  const stale = earlierHolderOf(proc);
  assert.equal(alive(stale), false);
  assert.deepEqual(descendants(stale), []);
  assert.equal(signal(stale, 'SIGKILL'), false);
  await endTree(stale, { timeout: 200 });
  assert.equal(alive(proc), true);
  assert.equal(descendants(proc).length, 1);
  await endTree(proc);
  await gone;
  assert.equal(childProcess(child), null);
});

test('ending a browser that has gone leaves whoever holds its pid now alone', async () => {
  const { proc, gone } = await stranger();
  let stopped = 0;
  const driver = { stop: async () => (stopped += 1) };
  const browser = new Tovrelin(driver, null, earlierHolderOf(proc), null);
  assert.equal(browser.running(), false);
  await browser.end();
  await browser.end();
  assert.equal(stopped, 2);
  assert.equal(alive(proc), true);
  assert.equal(descendants(proc).length, 1);
  await endTree(proc);
  await gone;
});

test('a bare pid is refused where a process is meant', () => {
  assert.throws(() => alive(process.pid), TypeError);
  assert.throws(() => signal(process.pid, 'SIGTERM'), TypeError);
  assert.equal(alive(identify(process.pid)), true);
});
