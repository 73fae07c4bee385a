// Restoring a big stored session in the real browser (a traced test build, started directly with
// the trace on, without a driver: a driver's session does not survive an interface page that
// hangs). Run by bench/run.sh inside a display and a session bus:
//
//   node restore.mjs --tovrelin BIN [--tovrelin-before BIN] [--tabs N] [--windows W] [--runs R]
//                    [--app-id ID]
//
// A profile whose session holds N tabs of local pages in W windows (150 in 3 by default) and
// whose startup setting restores it is started R times per build. Figures, medians over the
// runs, all read from the browser's own trace as its lines arrive:
// - start to the main window shown, and to the main window's first answer with its restored
//   tabs (its `browser_ui_ready` answered: the interface draws the tab list then);
// - start to every window's ready report answered;
// - the longest main-loop pass from the start until 3 s after the last answer (every pass that
//   kept the loop from polling for 1 ms or more is traced);
// - memory: the sum of PSS over the browser and every process under it, and the number of web
//   processes, 3 s after the last answer.
// With --tovrelin-before the same figures of an earlier build follow, measured in the same run.
import { spawn } from 'node:child_process';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { childProcess, descendants, endTree, treePss } from '../../tests/e2e/lib/procs.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values: opts } = parseArgs({
  options: {
    tovrelin: { type: 'string' },
    'tovrelin-before': { type: 'string' },
    tabs: { type: 'string', default: '150' },
    windows: { type: 'string', default: '3' },
    runs: { type: 'string', default: '3' },
    'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
  },
});
if (!opts.tovrelin) {
  console.error('missing --tovrelin');
  process.exit(2);
}
process.env.TOVRELIN_APP_ID ??= opts['app-id'];
const TABS = Number(opts.tabs);
const WINDOWS = Number(opts.windows);
const RUNS = Number(opts.runs);
const wallNow = () => performance.timeOrigin + performance.now();
const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

// The tabs per window: as even as they come, the first window taking what is left over.
const sizes = Array.from({ length: WINDOWS }, (_, w) => Math.floor(TABS / WINDOWS) + (w === 0 ? TABS % WINDOWS : 0));

// The browser's standard error, each line with the time it arrived.
class TracedRun {
  constructor(binary, profile) {
    this.lines = [];
    this.child = spawn(binary, [], { env: profile.env(), stdio: ['ignore', 'ignore', 'pipe'] });
    let rest = '';
    this.child.stderr.on('data', (chunk) => {
      const now = wallNow();
      const lines = (rest + chunk).split('\n');
      rest = lines.pop();
      for (const text of lines) this.lines.push({ at: now, text });
    });
  }
  first(pattern) {
    return this.lines.find((line) => pattern.test(line.text))?.at;
  }
  all(pattern) {
    return this.lines.filter((line) => pattern.test(line.text));
  }
}

async function once(binary, site) {
  const profile = Profile.create('tov-bench-restore-');
  profile.seed({
    'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } },
    'session.json': {
      windows: sizes.map((size, w) => ({
        tabs: Array.from({ length: size }, (_, i) => ({ url: site.pageUrl(`r${w}-${i}`), title: `Stored ${w}.${i}` })),
      })),
    },
  });
  let run;
  try {
    const from = wallNow();
    run = new TracedRun(binary, profile);
    const ready = /\[TRACE\] call browser_ui_ready from \S+: ok/;
    const mainAnswer = await waitFor('the main window to answer', () => run.first(/\[TRACE\] call browser_ui_ready from main: ok/), {
      timeout: 300000,
    });
    const last = await waitFor('every window to answer', () => {
      const answers = run.all(ready);
      return answers.length >= WINDOWS ? answers[WINDOWS - 1].at : null;
    }, { timeout: 300000 });
    await sleep(3000);
    const busy = run
      .all(/\[TRACE\] main-loop busy/)
      .map((line) => /busy ([\d.]+) until ([\d.]+)/.exec(line.text))
      .map((m) => ({ ms: Number(m[1]), at: Number(m[2]) }))
      .filter((b) => b.at >= from);
    const memory = treePss(childProcess(run.child)).kib;
    const webProcesses = descendants(childProcess(run.child)).filter((p) => /WebKitWebProces/.test(p.comm)).length;
    return {
      shown: (run.first(/\[TRACE\] window main shown/) ?? NaN) - from,
      answer: mainAnswer - from,
      all: last - from,
      longestPass: Math.max(0, ...busy.map((b) => b.ms)),
      memoryMiB: memory / 1024,
      webProcesses,
    };
  } finally {
    if (run) await endTree(childProcess(run.child));
    profile.remove();
  }
}

async function measure(name, binary, site) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) {
    try {
      runs.push(await once(binary, site));
    } catch (error) {
      console.log(`${name}: a start failed: ${error.message.split('\n')[0]}`);
    }
  }
  if (!runs.length) return;
  const row = (label, key, unit, digits = 0) =>
    console.log(`  ${label.padEnd(58)}${`${median(runs.map((r) => r[key])).toFixed(digits)} ${unit}`.padStart(12)}`);
  console.log(`${name}: ${TABS} stored tabs in ${WINDOWS} windows (${sizes.join(', ')}), median of ${RUNS} starts`);
  row('start to the main window shown', 'shown', 'ms');
  row("start to the main window's first answer with its tabs", 'answer', 'ms');
  row('start to every window answering with its tabs', 'all', 'ms');
  row('longest main-loop pass, start to 3 s after the last answer', 'longestPass', 'ms', 1);
  row('memory (PSS of the whole tree) 3 s after the last answer', 'memoryMiB', 'MiB');
  row('web processes then', 'webProcesses', '');
}

const site = await TestSite.start();
try {
  await measure('Tovrelin', opts.tovrelin, site);
  if (opts['tovrelin-before']) await measure('Tovrelin, earlier build', opts['tovrelin-before'], site);
} catch (error) {
  console.error(error.message);
  process.exitCode = 1;
} finally {
  await site.close();
}
