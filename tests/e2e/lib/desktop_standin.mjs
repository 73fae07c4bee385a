// Desktop services a journey brings for itself on its session bus (tests/integration/support/
// desktop_standin.cpp): the test sessions' bus starts none of the machine's own, so a journey
// that needs a file manager or the portal starts its stand-in here and ends it when done.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { waitFor } from './webdriver.mjs';

export async function startDesktopStandin(...args) {
  // Named by CTest; run by hand, it is the one built beside the browser under test.
  const program =
    process.env.TOVRELIN_DESKTOP_STANDIN ||
    resolve(dirname(process.env.TOVRELIN_BIN ?? '.'), '../../../tests/integration/desktop_standin');
  if (!existsSync(program)) throw new Error(`no desktop stand-in program at ${program}`);
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    partial += chunk;
    const parts = partial.split('\n');
    partial = parts.pop();
    lines.push(...parts);
  });
  await waitFor(`the ${args[0]} stand-in to own its name`, () => lines.includes('ready'));
  return {
    // What it was asked to show, in order.
    shown: () => lines.filter((line) => line !== 'ready'),
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.stdin.end();
      }),
  };
}
