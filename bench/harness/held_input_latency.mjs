// How soon what the user types reaches the page it was typed for, and how soon the browser's own
// keys act while a page is coming, in the real browser (a test build, driven through
// WebKitWebDriver as the journeys drive it) on a display of its own with a window manager and
// real keys, inside a session bus (scripts/with-session.sh):
//
//   node held_input_latency.mjs --tovrelin BIN [--tries N] [--busy] [--app-id ID]
//
// Each try types Ctrl+L, the address of a page whose server holds its answer, and Return; once
// the page is asked for:
// - "drawn to key": a letter is typed, then the server answers. The page tells, on its own clock,
//   when it was first drawn (its first animation frame) and when the letter reached it: the
//   figure is the second less the first, the time the letter still waited once the page showed.
// - "Escape to stop": Escape is typed, and the figure is the time from just before the key is
//   sent to the display until the server sees the browser give up the page's request.
// With --busy every core runs a busy loop meanwhile.
import { execFileSync, spawn } from 'node:child_process';
import os from 'node:os';
import { performance } from 'node:perf_hooks';
import { Desktop } from '../../tests/e2e/lib/display.mjs';
import { passSetup } from '../../tests/e2e/lib/moves.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile, Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { browserOptions } from './browser_options.mjs';

const opts = browserOptions({ tries: { type: 'string', default: '10' }, busy: { type: 'boolean', default: false } });
const TRIES = Number(opts.tries);
const slow = { timeout: 120000 };

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const loadavg = () => execFileSync('cut', ['-d', ' ', '-f1-3', '/proc/loadavg'], { encoding: 'utf8' }).trim();

// A page with a first screen to show at once; it tells when it was first drawn and when a key
// reached it, both on its own clock.
const page = (name) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title></head>
<body><p>${'A line of the first screen, plainly there to read. '.repeat(12)}</p>
<script>
const at = () => String(performance.timeOrigin + performance.now());
const report = (what) => fetch('/beacon?' + new URLSearchParams({ page: ${JSON.stringify(name)} + ':' + what }), { cache: 'no-store' });
requestAnimationFrame(() => report('drawn:' + at()));
addEventListener('keydown', (e) => report('key:' + at()), { capture: true, once: true });
</script></body></html>`;

const loops = opts.busy
  ? Array.from({ length: os.cpus().length }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }))
  : [];
const desktop = await Desktop.start();
const site = await TestSite.start();
const profile = Profile.create();
let browser;
try {
  browser = await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } });
  await passSetup(browser);
  await browser.ready();
  await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()), slow);
  const reported = (name, what) => site.loads.find((load) => load.page.startsWith(`${name}:${what}:`))?.page.split(':').at(-1);
  const open = async (name) => {
    site.setPage(`/${name}`, page(name));
    site.holdPage(`/${name}`);
    desktop.key('ctrl+l');
    desktop.type(site.url(`/${name}`));
    desktop.key('Return');
    await waitFor('the page to be asked for', () => site.pageAsked(`/${name}`), slow);
  };
  const waits = [];
  const stops = [];
  for (let i = 0; i < TRIES; i++) {
    const name = `drawn-${i}`;
    await open(name);
    desktop.type('k');
    site.answerPage(`/${name}`);
    const key = await waitFor('the key to reach the page', () => reported(name, 'key'), slow);
    const drawn = await waitFor('the page to tell it was drawn', () => reported(name, 'drawn'), slow);
    waits.push(Number(key) - Number(drawn));

    const stopped = `stopped-${i}`;
    await open(stopped);
    const given = site.abandoned.length;
    const start = performance.now();
    desktop.key('Escape');
    const end = await waitFor('the browser to give up the page', () => site.abandoned[given]?.at, slow);
    stops.push(end - start);
    site.answerPage(`/${stopped}`);
  }
  const ms = (v) => `${v.toFixed(0)} ms`;
  const row = (label, values) => {
    console.log(`${label.padEnd(56)}${ms(quantile(values, 0.5)).padStart(9)}`);
    console.log(`${'  fastest / p90 / slowest'.padEnd(56)}${`${ms(Math.min(...values))} / ${ms(quantile(values, 0.9))} / ${ms(Math.max(...values))}`.padStart(9)}`);
  };
  console.log(`load at the end ${loadavg()}, ${TRIES} tries`);
  row('from the page first drawn to a key typed before it, median', waits);
  row('from Escape to the slow page given up, median', stops);
} finally {
  if (browser) await browser.end().catch(() => {});
  await site.close();
  profile.remove();
  desktop.stop();
  for (const loop of loops) loop.kill();
}
