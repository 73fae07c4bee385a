// Finding windows on a display with `xdotool search`. The search walks the display's window tree;
// a window that closes during the walk (a menu, a dialog, a tab's own window) makes the X server
// answer one of its questions with an error, and xdotool then ends at once with status 1 and no
// output, as if nothing matched. Such a search is made again: only one that ran to its end says
// what the display shows.
import { spawnSync } from 'node:child_process';

const WALK_BROKEN = 'X Error of failed request';
const TRIES = 50;

// Runs `xdotool search <args>` (its chained commands included) until the walk is not broken by a
// window going away; answers the run's status and output. A walk broken every time says so
// rather than passing for "nothing matched".
export function xdotoolSearch(args, env = process.env) {
  for (let tried = 1; tried <= TRIES; tried++) {
    const run = spawnSync('xdotool', ['search', ...args.map(String)], { encoding: 'utf8', env, timeout: 10000 });
    if (run.error) throw run.error;
    if (!run.stderr.includes(WALK_BROKEN)) return { status: run.status, stdout: run.stdout, stderr: run.stderr };
  }
  throw new Error(`xdotool search ${args.join(' ')}: every one of ${TRIES} walks was broken off by an X error`);
}

// The ids of the windows `xdotool search <args>` finds (none when nothing matches).
export function searchWindows(args, env = process.env) {
  const run = xdotoolSearch(args, env);
  return run.status === 0 ? run.stdout.split('\n').filter(Boolean) : [];
}
