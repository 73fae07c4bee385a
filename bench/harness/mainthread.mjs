// The main thread while browsing, in the real browser (a traced test build, driven through
// WebKitWebDriver as the end-to-end journeys drive it). Run by bench/run.sh inside a display and
// a session bus:
//
//   node mainthread.mjs --tovrelin BIN --xwatch BIN [--visits N] [--app-id ID]
//
// A profile whose history is at its cap (5,000 entries) visits N local pages in one tab, one
// after the other, each waited for until its page reported its load and then 400 ms more (its
// title, the history entry, the session save), and then N more. Figures:
// - fsync, fdatasync, sync_file_range and rename calls made by the main thread during the
//   first browse, counted by strace attached to that thread alone (goal: 0); the calls of the
//   quit (the run record is written there) are counted apart, which also shows that the trace
//   sees the thread;
// - the longest pass of the main loop per visit of the second browse (strace stops a traced
//   thread at every call, so none runs then), from the build's own trace of every pass that kept
//   the loop from polling for 1 ms or more: median and p90 over the visits. The display has a
//   window manager's name on it as a desktop's has (`xwatch wm-check`): without one, GTK asks
//   the X server for it again as it draws a frame, and that round trip waits for the server to
//   finish drawing the frame, a wait no desktop has.
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile, Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep } from '../../tests/e2e/lib/webdriver.mjs';

const { values: opts } = parseArgs({
  options: {
    tovrelin: { type: 'string' },
    xwatch: { type: 'string' },
    visits: { type: 'string', default: '30' },
    'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
  },
});
for (const name of ['tovrelin', 'xwatch']) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
process.env.TOVRELIN_APP_ID ??= opts['app-id'];
const VISITS = Number(opts.visits);
const HISTORY_CAP = 5000;

const quantile = (values, q) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v[Math.min(v.length - 1, Math.ceil(q * v.length) - 1)];
};
const median = (values) => quantile(values, 0.5);
const wallNow = () => performance.timeOrigin + performance.now();

function fullHistory(site) {
  const now = Date.now();
  const entries = Array.from({ length: HISTORY_CAP }, (_, i) => ({
    url: `${site.origin}/page/old-${i}`,
    title: `An earlier visit, number ${i}, with a title of an ordinary length`,
    visited_at: now - (HISTORY_CAP - i) * 60000,
    visit_id: i + 1,
    journey_id: i + 1,
    predecessor_id: null,
    window_id: 'main',
    tab_id: `tab-${i + 1}`,
  }));
  return { entries };
}

// strace on the main thread alone (its id is the process id): the calls that wait on the disk,
// each with its wall-clock time. It ends with the process.
function traceMainThread(pid, file) {
  const calls = 'trace=fsync,fdatasync,sync_file_range,rename,renameat,renameat2';
  const child = spawn('strace', ['-q', '-ttt', '-p', String(pid), '-o', file, '-e', calls], { stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => (errors += chunk));
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return {
    // The calls, each { at (wall ms), text }.
    async calls() {
      await Promise.race([ended, sleep(10000).then(() => child.kill('SIGINT'))]);
      await ended;
      if (errors.trim()) console.error(`strace: ${errors.trim()}`);
      return readFileSync(file, 'utf8')
        .split('\n')
        .map((line) => /^(\d+\.\d+) (\w+\(.*)$/.exec(line))
        .filter(Boolean)
        .map((m) => ({ at: Number(m[1]) * 1000, text: m[2] }));
    },
  };
}

// Until this process ends.
async function nameWindowManager() {
  const child = spawn(opts.xwatch, ['wm-check'], { stdio: ['ignore', 'pipe', 'inherit'] });
  process.once('exit', () => child.kill());
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => String(chunk).includes('ready') && resolve());
    child.once('exit', () => reject(new Error('xwatch wm-check ended')));
  });
  return child;
}

const wmCheck = await nameWindowManager();
const site = await TestSite.start();
const profile = Profile.create('tov-bench-main-');
profile.seed({
  'settings.json': { bui_complete: true, startup: 'newTab', update: { auto_check: false } },
  'history.json': fullHistory(site),
});
let browser;
// Visits the pages one after the other; answers each visit's span of wall-clock time.
async function browse(tab, prefix) {
  const spans = [];
  for (let i = 0; i < VISITS; i++) {
    const name = `${prefix}-${i}`;
    const from = wallNow();
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.pageUrl(name) });
    await site.waitForLoads(name);
    await sleep(400);
    spans.push({ from, to: wallNow() });
  }
  await sleep(1000); // the writer's last round
  return spans;
}

try {
  // The renderer as in the start-up figures.
  const renderer = process.env.BENCH_DISABLE_DMABUF === '1' ? '1' : undefined;
  browser = await Tovrelin.launch(profile, { binary: opts.tovrelin, env: { WEBKIT_DISABLE_DMABUF_RENDERER: renderer } });
  await browser.use('main');
  await browser.ready();
  const tab = await browser.invoke('create_tab', { url: site.pageUrl('warm-up') });
  await site.waitForLoads('warm-up');
  await sleep(1000);

  // A traced thread stops at every system call, so the loop's passes are timed in a second
  // browse, without the trace.
  const browseFrom = browser.log.text.length;
  let strace = traceMainThread(browser.pid, join(profile.root, 'strace-browse.txt'));
  await sleep(500); // attached
  await browse(tab, 'traced');
  const calls = (await strace.calls()).map((call) => call.text);

  const logFrom = browser.log.text.length;
  const spans = await browse(tab, 'timed');
  const log = browser.log.text.slice(logFrom);
  const busy = [...log.matchAll(/\[TRACE\] main-loop busy ([\d.]+) until ([\d.]+)/g)].map((m) => ({ ms: Number(m[1]), at: Number(m[2]) }));
  const longest = spans.map(({ from, to }) => Math.max(0, ...busy.filter((b) => b.at >= from && b.at <= to).map((b) => b.ms)));
  const ownWrites = browser.log.text.slice(browseFrom).split('\n').filter((line) => line.includes('[TRACE] main-thread write')).length;
  const history = profile.read('history.json')?.entries?.length ?? 0;

  // The quit writes the run record on the main thread: the trace sees the thread's calls.
  strace = traceMainThread(browser.pid, join(profile.root, 'strace-quit.txt'));
  await sleep(500);
  await browser.quit();
  const atQuit = (await strace.calls()).length;

  console.log(`Main thread while visiting ${VISITS} pages in one tab, twice, history at its cap (${history} entries after the browse):`);
  console.log(`${'fsync/fdatasync/sync_file_range/rename on the main thread'.padEnd(62)}${String(calls.length).padStart(8)}   (goal: 0)`);
  for (const call of calls.slice(0, 8)) console.log(`    ${call}`);
  console.log(`${'  the same calls as the browser quits (the trace sees them)'.padEnd(62)}${String(atQuit).padStart(8)}`);
  console.log(`${'profile writes the build traced on the main thread'.padEnd(62)}${String(ownWrites).padStart(8)}`);
  console.log(`${'longest main-loop pass per visit, median'.padEnd(62)}${`${median(longest).toFixed(1)} ms`.padStart(8)}`);
  console.log(`${'longest main-loop pass per visit, p90'.padEnd(62)}${`${quantile(longest, 0.9).toFixed(1)} ms`.padStart(8)}   (goal: at most 8 ms)`);
  console.log(`${'longest main-loop pass of the whole browse'.padEnd(62)}${`${Math.max(...longest).toFixed(1)} ms`.padStart(8)}`);
} catch (error) {
  console.error(error.message);
  if (browser) console.error(browser.log.tail());
  process.exitCode = 1;
  await browser?.end();
} finally {
  await site.close();
  profile.remove();
  wmCheck.kill();
}
