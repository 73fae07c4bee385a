// Start-up and memory of the real browser, with WebKitGTK's own MiniBrowser and GNOME Web
// (Epiphany, on the same WebKitGTK) run the same way in the same run. Run by bench/run.sh inside
// a display and a session bus:
//
//   node realapp.mjs --tovrelin BIN --minibrowser BIN --epiphany BIN --xwatch BIN [--runs N]
//                    [--memory-runs N] [--app-id ID] [--tovrelin-before BIN]
//
// Figures (medians over the runs, each start on a profile of its own):
// - start to the first window mapped, to its first drawn frame and to a local page loaded in the
//   first tab (the page's load handler reports to a loopback listener); cold = a profile never
//   started, warm = its second start after a clean exit. The first drawn frame is the same for
//   every browser: the first drawing of the window (an X damage event) after which it shows more
//   than one flat colour; until then the window is blank (mapped → drawn);
// - memory: the sum of PSS over the browser and every process under it (web, network, sandbox
//   helpers) with 1 and 10 tabs of a simple local page, 3 s after the last page reported, every
//   browser with the same renderer setting; and for Tovrelin what a second window (with one
//   tab) adds, with the same figure for an earlier build when --tovrelin-before names one.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { parseArgs } from 'node:util';
import { alive, childProcess, treePss } from '../../tests/e2e/lib/procs.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values: opts } = parseArgs({
  options: {
    tovrelin: { type: 'string' },
    minibrowser: { type: 'string' },
    epiphany: { type: 'string' },
    'tovrelin-before': { type: 'string' },
    xwatch: { type: 'string' },
    runs: { type: 'string', default: '7' },
    'memory-runs': { type: 'string', default: '3' },
    'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
  },
});
for (const name of ['tovrelin', 'minibrowser', 'epiphany', 'xwatch']) {
  if (!opts[name]) {
    console.error(`missing --${name}`);
    process.exit(2);
  }
}
const RUNS = Number(opts.runs);
const DRAWN_BELOW = 990; // as xwatch: a window with a flatter picture is still blank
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
        const m = /^(map|paint) ([\d.]+) (\d+) (\d+)(?: (\d+))?$/.exec(line);
        if (m) this.events.push({ kind: m[1], at: Number(m[2]), pid: Number(m[3]), window: m[4], flat: Number(m[5] ?? 1000) });
      }
    });
  }
  of(pid, kind) {
    return this.events.filter((e) => e.pid === pid && e.kind === kind);
  }
  // The first drawing of the browser's first window that shows more than one flat colour.
  drawn(pid) {
    const first = this.of(pid, 'map')[0];
    if (!first) return null;
    const drawing = this.of(pid, 'paint').find((e) => e.window === first.window && e.at >= first.at && e.flat < DRAWN_BELOW);
    return drawing?.at ?? null;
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
  // The product's own rendering path, the same for every browser, unless asked otherwise.
  if (process.env.BENCH_DISABLE_DMABUF === '1') env.WEBKIT_DISABLE_DMABUF_RENDERER = '1';
  else delete env.WEBKIT_DISABLE_DMABUF_RENDERER;
  return env;
}
// The test site serves on 127.0.0.2, an address of this machine that tabs refuse unless the test
// build is told to let that one host through (as the journeys do).
function tovrelinEnv(root) {
  return baseEnv(root, { TOVRELIN_TRACE: '1', TOVRELIN_LOOPBACK_PAGE_HOSTS: new URL(site.origin).hostname });
}
const RENDERER = process.env.BENCH_DISABLE_DMABUF === '1' ? 'WEBKIT_DISABLE_DMABUF_RENDERER=1 (shared memory)' : "WebKitGTK's default (DMA-BUF)";

function tovrelinProfile(windows) {
  const root = profileRoot('tov-bench-');
  const dir = join(root, 'data', opts['app-id']);
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'settings.json'), JSON.stringify({ bui_complete: true, update: { auto_check: false } }));
  writeFileSync(join(dir, 'session.json'), JSON.stringify({ windows: windows.map((urls) => ({ tabs: urls.map((url) => ({ url })) })) }));
  return root;
}

const browsers = {
  tovrelin: {
    name: 'Tovrelin',
    binary: opts.tovrelin,
    // A finished first-run setup and a session of the pages: the restore opens them.
    profile(urls) {
      return tovrelinProfile([urls]);
    },
    launch(root) {
      return spawn(this.binary, [], { env: tovrelinEnv(root), stdio: ['ignore', 'pipe', 'pipe'] });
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
  },
  epiphany: {
    name: 'Epiphany',
    // Its own profile folder; it sandboxes its web processes by itself.
    profile(urls) {
      const root = profileRoot('epiphany-bench-');
      this.urls.set(root, urls);
      return root;
    },
    urls: new Map(),
    launch(root) {
      return spawn(opts.epiphany, [`--profile=${join(root, 'epiphany')}`, ...this.urls.get(root)], {
        env: baseEnv(root, { GSETTINGS_BACKEND: 'memory' }),
        stdio: ['ignore', 'pipe', 'pipe'],
      });
    },
  },
};
// BENCH_ONLY=tovrelin,minibrowser measures only those (quicker runs while trying a change).
const ALL_KEYS = Object.keys(browsers);
const only = (process.env.BENCH_ONLY ?? '').split(',').filter(Boolean);
const unknown = only.filter((key) => !ALL_KEYS.includes(key));
if (unknown.length) {
  console.error(`BENCH_ONLY names no such browser: ${unknown.join(', ')} (known: ${ALL_KEYS.join(', ')})`);
  process.exit(2);
}
const KEYS = only.length ? ALL_KEYS.filter((key) => only.includes(key)) : ALL_KEYS;

async function startOnce(browser, root, watcher, site, pages, { drawn = true } = {}) {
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
    // Windows laid over each other (a second window opens where the first is) may never be
    // seen drawn: the memory figures do not wait for it.
    if (drawn) await waitFor(`${browser.name} to draw its window`, () => watcher.drawn(run.pid) !== null, { timeout: 10000, interval: 5 });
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
    drawn: watcher.drawn(run.pid) - startWall,
    blank: watcher.drawn(run.pid) - map,
    page: firstPage.arrived - startMono,
    allLoaded: lastLoad - startMono,
  };
}

// Closes every window as a user would and waits for the program to end; a program that does
// not end in time is killed (and the run said so).
async function quit(started) {
  const program = childProcess(started.child);
  await closeWindows(opts.xwatch, started.child.pid);
  const ended = await Promise.race([started.exited.then(() => true), sleep(15000).then(() => false)]);
  if (!ended) {
    console.error(`note: pid ${started.child.pid} did not exit after its windows closed; killed`);
    started.child.kill('SIGKILL');
    await started.exited;
  }
  await waitFor('the process to go', () => !alive(program), { timeout: 5000 });
}

// ---- The run -------------------------------------------------------------------------------
const site = await TestSite.start();
const watcher = await Watcher.start(opts.xwatch);
const startFigures = Object.fromEntries(ALL_KEYS.map((key) => [key, { cold: [], warm: [] }]));
const memory = Object.fromEntries(ALL_KEYS.map((key) => [key, { 1: [], 10: [] }]));
const windowCost = { now: [], before: [] };
const roots = [];

async function pssOf(browser, root, pages) {
  if (browser === browsers.tovrelin) return tovrelinPss(root, pages);
  const started = await startOnce(browser, root, watcher, site, pages, { drawn: false });
  await sleep(3000);
  const mib = treePss(childProcess(started.child)).kib / 1024;
  await quit(started);
  return mib;
}

// Tovrelin restores a session's tabs without their pages and loads a tab's page when the tab is
// first shown; the other browsers load every page they are given. So that all are measured with
// every page loaded, as a user who opened the tabs would have them, Tovrelin's tabs are shown one
// after the other (it is driven through WebKitWebDriver for that), the first one last.
async function tovrelinPss(root, pages) {
  const before = Object.fromEntries(pages.map((page) => [page, site.loadsOf(page).length]));
  const browser = await Tovrelin.launch({ env: () => tovrelinEnv(root) }, { binary: opts.tovrelin });
  try {
    await browser.use('main', { timeout: 60000 });
    const tabs = await waitFor('the restored tabs', async () => {
      const listed = await browser.tabs();
      return listed.length >= pages.length ? listed : null;
    }, { timeout: 30000 });
    for (const tab of [...tabs.slice(1), tabs[0]]) await browser.invoke('activate_tab', { tabId: tab.id });
    await waitFor('Tovrelin to load its pages', () => pages.every((page) => site.loadsOf(page).length > before[page]), { timeout: 60000, interval: 5 });
    await sleep(3000);
    return treePss(browser.process).kib / 1024;
  } catch (error) {
    error.message += `\n--- output:\n${browser.log.tail(30)}`;
    throw error;
  } finally {
    await browser.quit().catch(() => browser.end());
  }
}

// What a second window with one tab adds to one window with one tab.
async function secondWindow(binary, run) {
  const browser = { ...browsers.tovrelin, name: `Tovrelin (${binary})`, binary };
  const one = [`window-${run}-a`];
  const two = [`window-${run}-b`, `window-${run}-c`];
  const rootOne = tovrelinProfile([[site.pageUrl(one[0])]]);
  const rootTwo = tovrelinProfile(two.map((page) => [site.pageUrl(page)]));
  roots.push(rootOne, rootTwo);
  return (await pssOf(browser, rootTwo, two)) - (await pssOf(browser, rootOne, one));
}

try {
  for (let run = 0; run < RUNS; run++) {
    const order = KEYS.map((_, i) => KEYS[(i + run) % KEYS.length]);
    for (const key of order) {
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
      for (const key of KEYS) {
        const browser = browsers[key];
        const pages = Array.from({ length: count }, (_, i) => `memory-${key}-${run}-${count}-${i}`);
        const root = browser.profile(pages.map((page) => site.pageUrl(page)));
        roots.push(root);
        memory[key][count].push(await pssOf(browser, root, pages));
      }
    }
    if (KEYS.includes('tovrelin')) windowCost.now.push(await secondWindow(opts.tovrelin, `now-${run}`));
    if (opts['tovrelin-before']) windowCost.before.push(await secondWindow(opts['tovrelin-before'], `before-${run}`));
  }
} finally {
  watcher.stop();
  await site.close();
  for (const root of roots) rmSync(root, { recursive: true, force: true });
}

// ---- Report --------------------------------------------------------------------------------
const rows = [];
const row = (label, values, unit) => rows.push({ label, values, unit });
for (const temperature of ['cold', 'warm']) {
  const pick = (field) => ALL_KEYS.map((key) => median(startFigures[key][temperature].map((f) => f[field])));
  row(`start -> first window mapped (${temperature})`, pick('map'), 'ms');
  row(`start -> window drawn (${temperature})`, pick('drawn'), 'ms');
  row(`blank window: mapped -> drawn (${temperature})`, pick('blank'), 'ms');
  row(`start -> local page loaded in first tab (${temperature})`, pick('page'), 'ms');
}
for (const count of [1, 10]) {
  row(`memory, ${count} tab${count > 1 ? 's' : ''} (sum of PSS)`, ALL_KEYS.map((key) => median(memory[key][count])), 'MiB');
}
const fmt = (v, unit) => (Number.isFinite(v) ? `${v.toFixed(unit === 'ms' ? 0 : 1)} ${unit}` : 'n/a');
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? (a / b).toFixed(2) : 'n/a');
console.log(`Real-app figures: medians of ${RUNS} starts each (memory: ${MEMORY_RUNS}); renderer for every browser: ${RENDERER}.`);
console.log(`${'figure'.padEnd(50)}${'Tovrelin'.padStart(11)}${'MiniBrowser'.padStart(13)}${'Epiphany'.padStart(11)}${'/Mini'.padStart(7)}${'/Epi'.padStart(7)}`);
for (const r of rows) {
  const [ours, mini, epi] = r.values;
  console.log(
    `${r.label.padEnd(50)}${fmt(ours, r.unit).padStart(11)}${fmt(mini, r.unit).padStart(13)}${fmt(epi, r.unit).padStart(11)}` +
      `${ratio(ours, mini).padStart(7)}${ratio(ours, epi).padStart(7)}`,
  );
}
const now = median(windowCost.now);
const before = median(windowCost.before);
console.log(
  `${'a second window with one tab adds (PSS)'.padEnd(50)}${fmt(now, 'MiB').padStart(11)}` +
    (opts['tovrelin-before'] ? `   earlier build: ${fmt(before, 'MiB')}, ratio ${ratio(now, before)}` : ''),
);
