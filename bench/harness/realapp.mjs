// Start-up and memory of the real browser, with WebKitGTK's own MiniBrowser run the same way in
// the same run as the floor. Run by bench/run.sh inside a display and a session bus:
//
//   node realapp.mjs --tovrelin BIN --minibrowser BIN --xwatch BIN [--runs N] [--app-id ID]
//
// Figures (medians over the runs, each start on a profile of its own):
// - start to the first window mapped, to the chrome's first paint (ours: the interface's first
//   contentful paint in the main window; MiniBrowser: its window's first frame, native GTK) and
//   to a local page loaded in the first tab (the page's load handler reports to a loopback
//   listener); cold = a profile never started, warm = its second start after a clean exit;
// - memory: the sum of PSS over the browser and every process under it (web, network, sandbox
//   helpers) with 1 and 10 tabs of a simple local page, 3 s after the last page reported.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { treePss, alive } from '../../tests/e2e/lib/procs.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values: opts } = parseArgs({
  options: {
    tovrelin: { type: 'string' },
    minibrowser: { type: 'string' },
    xwatch: { type: 'string' },
    runs: { type: 'string', default: '7' },
    'memory-runs': { type: 'string', default: '3' },
    'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
  },
});
for (const name of ['tovrelin', 'minibrowser', 'xwatch']) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
const RUNS = Number(opts.runs);
const MEMORY_RUNS = Number(opts['memory-runs']);
const wallNow = () => performance.timeOrigin + performance.now();
const median = (values) => {
  const v = values.filter((x) => Number.isFinite(x)).sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

// ---- Windows on the display, from the watcher ----------------------------------------------
class Watcher {
  static async start(binary) {
    const watcher = new Watcher(spawn(binary, ['watch'], { stdio: ['ignore', 'pipe', 'inherit'] }));
    await waitFor('the X watcher', () => watcher.ready, { timeout: 10000 });
    return watcher;
  }
  constructor(child) {
    this.child = child;
    this.ready = false;
    this.events = []; // { kind, at (wall ms), pid, window }
    let rest = '';
    child.stdout.on('data', (chunk) => {
      const lines = (rest + chunk).split('\n');
      rest = lines.pop();
      for (const line of lines) {
        if (line === 'ready') this.ready = true;
        const m = /^(map|paint) ([\d.]+) (\d+) (\d+)$/.exec(line);
        if (m) this.events.push({ kind: m[1], at: Number(m[2]), pid: Number(m[3]), window: m[4] });
      }
    });
  }
  of(pid, kind) {
    return this.events.filter((e) => e.pid === pid && e.kind === kind);
  }
  stop() {
    this.child.kill();
  }
}

function closeWindows(xwatch, pid) {
  return new Promise((resolve) => spawn(xwatch, ['close', String(pid)], { stdio: 'ignore' }).on('exit', resolve));
}

// ---- The two browsers --------------------------------------------------------------------
function profileRoot(prefix) {
  const root = mkdtempSync(join(tmpdir(), prefix));
  for (const dir of ['home', 'data', 'config', 'cache']) mkdirSync(join(root, dir), { recursive: true });
  return root;
}

function baseEnv(root, extra = {}) {
  const env = {
    ...process.env,
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_CACHE_HOME: join(root, 'cache'),
    ...extra,
  };
  // The product's own rendering path, for both browsers, unless asked otherwise.
  if (process.env.BENCH_DISABLE_DMABUF !== '1') delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  return env;
}

const browsers = {
  tovrelin: {
    name: 'Tovrelin',
    // A finished first-run setup and a session of the pages: the restore opens them.
    profile(urls) {
      const root = profileRoot('tov-bench-');
      const dir = join(root, 'data', opts['app-id']);
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, 'settings.json'), JSON.stringify({ bui_complete: true }));
      writeFileSync(join(dir, 'session.json'), JSON.stringify({ windows: [{ tabs: urls.map((url) => ({ url })) }] }));
      return root;
    },
    launch(root) {
      return spawn(opts.tovrelin, [], { env: baseEnv(root, { TOVRELIN_TRACE: '1' }), stdio: ['ignore', 'pipe', 'pipe'] });
    },
    // The interface's first contentful paint in the main window, as its page reports it.
    chromePaint(run) {
      const m = /first-contentful-paint ([\d.]+) main/.exec(run.output);
      return m ? Number(m[1]) : null;
    },
  },
  minibrowser: {
    name: 'MiniBrowser',
    profile(urls) {
      const root = profileRoot('mini-bench-');
      this.urls.set(root, urls);
      return root;
    },
    urls: new Map(),
    launch(root) {
      // Its web processes sandboxed as ours are.
      return spawn(opts.minibrowser, ['--enable-sandbox', ...this.urls.get(root)], { env: baseEnv(root), stdio: ['ignore', 'pipe', 'pipe'] });
    },
    // Native chrome: drawn with the window's first frame (the first drawing after the X
    // server's own clearing at map time).
    chromePaint(run, watcher) {
      const paints = watcher.of(run.pid, 'paint');
      return (paints[1] ?? paints[0])?.at ?? null;
    },
  },
};

async function startOnce(browser, root, watcher, site, pages) {
  const before = Object.fromEntries(pages.map((page) => [page, site.loadsOf(page).length]));
  const startMono = performance.now();
  const startWall = wallNow();
  const child = browser.launch(root);
  const run = { pid: child.pid, output: '' };
  child.stdout.on('data', (c) => (run.output += c));
  child.stderr.on('data', (c) => (run.output += c));
  const exited = new Promise((resolve) => child.once('exit', resolve));
  try {
    await waitFor(`${browser.name} to load its pages`, () => pages.every((page) => site.loadsOf(page).length > before[page]), { timeout: 60000, interval: 5 });
    await waitFor(`${browser.name} to paint`, () => browser.chromePaint(run, watcher) !== null, { timeout: 10000, interval: 5 });
  } catch (error) {
    child.kill('SIGKILL');
    error.message += `\n--- output:\n${run.output.split('\n').slice(-30).join('\n')}`;
    throw error;
  }
  const firstPage = site.loadsOf(pages[0])[before[pages[0]]];
  const lastLoad = Math.max(...pages.map((page) => site.loadsOf(page)[before[page]].arrived));
  const map = watcher.of(run.pid, 'map')[0]?.at;
  return {
    child,
    exited,
    map: map - startWall,
    chrome: browser.chromePaint(run, watcher) - startWall,
    page: firstPage.arrived - startMono,
    allLoaded: lastLoad - startMono,
  };
}

// Closes every window as a user would and waits for the program to end; a program that does
// not end in time is killed (and the run said so).
async function quit(started) {
  await closeWindows(opts.xwatch, started.child.pid);
  const ended = await Promise.race([started.exited.then(() => true), sleep(15000).then(() => false)]);
  if (!ended) {
    console.error(`note: pid ${started.child.pid} did not exit after its windows closed; killed`);
    started.child.kill('SIGKILL');
    await started.exited;
  }
  await waitFor('the process to go', () => !alive(started.child.pid), { timeout: 5000 });
}

// ---- The run -------------------------------------------------------------------------------
const site = await TestSite.start();
const watcher = await Watcher.start(opts.xwatch);
const startFigures = { tovrelin: { cold: [], warm: [] }, minibrowser: { cold: [], warm: [] } };
const memory = { tovrelin: { 1: [], 10: [] }, minibrowser: { 1: [], 10: [] } };
const roots = [];

try {
  for (let run = 0; run < RUNS; run++) {
    for (const key of run % 2 ? ['minibrowser', 'tovrelin'] : ['tovrelin', 'minibrowser']) {
      const browser = browsers[key];
      const page = `start-${key}-${run}`;
      const root = browser.profile([site.pageUrl(page)]);
      roots.push(root);
      for (const temperature of ['cold', 'warm']) {
        const started = await startOnce(browser, root, watcher, site, [page]);
        await sleep(500); // let caches reach the disk before the clean exit
        await quit(started);
        startFigures[key][temperature].push(started);
      }
    }
  }
  for (let run = 0; run < MEMORY_RUNS; run++) {
    for (const count of [1, 10]) {
      for (const key of ['tovrelin', 'minibrowser']) {
        const browser = browsers[key];
        const pages = Array.from({ length: count }, (_, i) => `memory-${key}-${run}-${count}-${i}`);
        const root = browser.profile(pages.map((page) => site.pageUrl(page)));
        roots.push(root);
        const started = await startOnce(browser, root, watcher, site, pages);
        await sleep(3000);
        memory[key][count].push(treePss(started.child.pid).kib / 1024);
        await quit(started);
      }
    }
  }
} finally {
  watcher.stop();
  await site.close();
  for (const root of roots) rmSync(root, { recursive: true, force: true });
}

// ---- Report --------------------------------------------------------------------------------
const rows = [];
const row = (label, ours, floor, unit) => rows.push({ label, ours, floor, unit });
for (const temperature of ['cold', 'warm']) {
  const pick = (key, field) => median(startFigures[key][temperature].map((f) => f[field]));
  row(`start -> first window mapped (${temperature})`, pick('tovrelin', 'map'), pick('minibrowser', 'map'), 'ms');
  row(`start -> chrome's first paint (${temperature})`, pick('tovrelin', 'chrome'), pick('minibrowser', 'chrome'), 'ms');
  row(`start -> local page loaded in first tab (${temperature})`, pick('tovrelin', 'page'), pick('minibrowser', 'page'), 'ms');
}
for (const count of [1, 10]) {
  row(`memory, ${count} tab${count > 1 ? 's' : ''} (sum of PSS)`, median(memory.tovrelin[count]), median(memory.minibrowser[count]), 'MiB');
}
console.log(`Real-app figures: medians of ${RUNS} starts each (memory: ${MEMORY_RUNS}); MiniBrowser is the floor.`);
console.log(`${'figure'.padEnd(50)}${'Tovrelin'.padStart(12)}${'MiniBrowser'.padStart(14)}${'ratio'.padStart(8)}`);
for (const r of rows) {
  const fmt = (v) => (Number.isFinite(v) ? `${v.toFixed(r.unit === 'ms' ? 0 : 1)} ${r.unit}` : 'n/a');
  const ratio = Number.isFinite(r.ours) && Number.isFinite(r.floor) && r.floor > 0 ? (r.ours / r.floor).toFixed(2) : 'n/a';
  console.log(`${r.label.padEnd(50)}${fmt(r.ours).padStart(12)}${fmt(r.floor).padStart(14)}${ratio.padStart(8)}`);
}
