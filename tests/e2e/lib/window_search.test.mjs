// A window search broken by a window closing during it is made again, not taken for "no window".
// Played by an xdotool of this test's own, first in PATH: its first run ends as xdotool does when
// the X server reports a window gone mid-walk, its second finds two windows.
import assert from 'node:assert/strict';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { searchWindows, xdotoolSearch } from './window_search.mjs';

function fakeXdotool(script) {
  const dir = mkdtempSync(join(tmpdir(), 'tov-fake-xdotool-'));
  writeFileSync(join(dir, 'xdotool'), `#!/bin/sh\n${script}\n`);
  chmodSync(join(dir, 'xdotool'), 0o755);
  return { env: { ...process.env, PATH: `${dir}:${process.env.PATH}`, FAKE_DIR: dir }, remove: () => rmSync(dir, { recursive: true, force: true }) };
}

const BROKEN_ONCE = `
if [ ! -e "$FAKE_DIR/ran" ]; then
  touch "$FAKE_DIR/ran"
  echo 'X Error of failed request:  BadWindow (invalid Window parameter)' >&2
  echo '  Major opcode of failed request:  15 (X_QueryTree)' >&2
  exit 1
fi
printf '4194305\\n4194310\\n'`;

test('a search the X server broke off is made again', () => {
  const fake = fakeXdotool(BROKEN_ONCE);
  try {
    assert.deepEqual(searchWindows(['--onlyvisible', '--name', 'Keyring'], fake.env), ['4194305', '4194310']);
  } finally {
    fake.remove();
  }
});

test('a search that ran to its end and found nothing is taken at its word', () => {
  const fake = fakeXdotool('exit 1');
  try {
    assert.deepEqual(searchWindows(['--name', 'nothing'], fake.env), []);
    assert.equal(xdotoolSearch(['--name', 'nothing'], fake.env).status, 1);
  } finally {
    fake.remove();
  }
});

test('a search broken off every time says so, not "no window"', () => {
  const fake = fakeXdotool("echo 'X Error of failed request:  BadWindow (invalid Window parameter)' >&2; exit 1");
  try {
    assert.throws(() => searchWindows(['--name', 'Keyring'], fake.env), /broken off/);
  } finally {
    fake.remove();
  }
});
