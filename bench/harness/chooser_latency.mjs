// How long the login chooser takes to come after the user's click on a login field, and the
// login to be filled after the user's Return in it, in the real browser (a test build, driven through WebKitWebDriver as the end-to-end journeys drive it), on
// a display of its own with a window manager, inside a session bus (scripts/with-session.sh):
//
//   node chooser_latency.mjs --tovrelin BIN [--clicks N] [--app-id ID]
//
// The vault is the loopback backend's, unlocked, with one login of the test site. Each of N
// tries opens the site's login page in a new tab (a plain form on a white card), moves the
// display's real pointer onto the user name field, clicks it and waits for the browser to say
// its chooser is up; then, once the chooser takes choices, Down and Return choose the login. A
// chooser figure is the time from just before the click is sent to the display until the
// browser's line saying so reaches this process: the request of the page, the vault's answer
// and the popup's showing, plus a few milliseconds of sending the click and reading the line. A
// fill figure is the time from just before Return is sent until the page tells the site its
// password field took the login: the proof that text written into the fields shows (two
// renderings of the view), the vault's values and the fill, plus the page's note reaching the
// site. With --busy every core runs a busy loop meanwhile.
import { execFileSync, spawn } from 'node:child_process';
import os from 'node:os';
import { performance } from 'node:perf_hooks';
import { startStandins } from '../../tests/standins/index.mjs';
import { Desktop } from '../../tests/e2e/lib/display.mjs';
import { approve, insertVault } from '../../tests/e2e/lib/kofra.mjs';
import { passSetup, pointOnScreen } from '../../tests/e2e/lib/moves.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile, Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { browserOptions } from './browser_options.mjs';

const opts = browserOptions({ clicks: { type: 'string', default: '12' }, busy: { type: 'boolean', default: false } });
const CLICKS = Number(opts.clicks);

const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};
const loadavg = () => execFileSync('cut', ['-d', ' ', '-f1-3', '/proc/loadavg'], { encoding: 'utf8' }).trim();

const loginPage = `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title>
<style>* { box-sizing: border-box; } body { margin: 0; background: #202020 }
#card { position: absolute; left: 8px; top: 8px; width: 272px; height: 104px; background: #fff; border-radius: 8px }
#card input { position: absolute; left: 16px; width: 240px; height: 28px; border: 1px solid #767676; background: #fff }</style>
</head><body><form id="card" method="post" action="/signed-in"><input id="u" name="username" style="top:16px"><input id="p" type="password" name="password" style="top:60px"></form>
<script>
addEventListener('mousemove', (e) => fetch('/note/at/' + (e.screenX - e.clientX) + '/' + (e.screenY - e.clientY), { cache: 'no-store' }), { once: true });
document.getElementById('u').addEventListener('focus', () => fetch('/note/focus', { cache: 'no-store' }));
document.getElementById('p').addEventListener('input', () => fetch('/note/filled', { cache: 'no-store' }));
</script></body></html>`;

// One busy loop a core, each its own process, ended with the measurement.
const loops = opts.busy
  ? Array.from({ length: os.cpus().length }, () => spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' }))
  : [];
const desktop = await Desktop.start();
const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
const site = await TestSite.start();
const profile = Profile.create();
let browser;
try {
  browser = await Tovrelin.launch(profile, { env: { ...s.env, DISPLAY: desktop.display } });
  await passSetup(browser);
  await browser.ready();
  await browser.invoke('begin_login');
  await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
  insertVault(s.backend, 'user-1');
  await browser.invoke('vault_begin_enrollment');
  approve(s.backend.rows('kofra_devices').at(-1));
  if ((await browser.invoke('vault_poll_enrollment')).status !== 'unlocked') throw new Error('the vault did not unlock');
  await browser.invoke('vault_add_item', { title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') });
  await browser.invoke('vault_sync');
  site.setPage('/login', loginPage);

  const opened = () => browser.log.text.split('[TRACE] chooser up').length - 1;
  const up = () => browser.log.text.lastIndexOf('[TRACE] chooser up') > browser.log.text.lastIndexOf('[TRACE] chooser down');
  const notes = (prefix) => site.requests.filter((path) => path.startsWith(prefix));
  const times = [];
  const fills = [];
  let missed = 0;
  for (let i = 0; i < CLICKS; i++) {
    const url = site.url(`/login?try=${i}`);
    await browser.invoke('create_tab', { url });
    await waitFor('the login page', async () => {
      const tab = (await browser.tabs()).find((t) => t.active);
      return tab?.url === url && !tab.loading;
    });
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    const seen = notes('/note/at/').length;
    let attempt = 0;
    const origin = await waitFor('the page to tell where it stands', async () => {
      desktop.xdotool('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('/note/at/');
      if (at.length <= seen) return null;
      const [x, y] = at.at(-1).split('/').slice(3).map(Number);
      return { x, y };
    });
    desktop.xdotool('mousemove', '--sync', origin.x + 84, origin.y + 38);
    await sleep(300);
    const before = opened();
    const focused = notes('/note/focus').length;
    const start = performance.now();
    desktop.xdotool('click', 1);
    let end = null;
    while (performance.now() - start < 15000) {
      if (opened() > before) {
        end = performance.now();
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
    await waitFor('the field to take the focus', () => notes('/note/focus').length > focused);
    if (end === null) {
      missed++;
      continue;
    }
    times.push(end - start);
    // The chooser takes no choice in its first moments.
    await sleep(600);
    const filled = notes('/note/filled').length;
    desktop.key('Down');
    const chosen = performance.now();
    desktop.key('Return');
    let done = null;
    while (performance.now() - chosen < 15000) {
      if (notes('/note/filled').length > filled) {
        done = performance.now();
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
    if (done !== null) fills.push(done - chosen);
    await waitFor('the chooser to close', () => !up());
  }
  const ms = (v) => `${v.toFixed(0)} ms`;
  console.log(`load before the last click ${loadavg()}, ${times.length} of ${CLICKS} clicks got the chooser${missed ? ` (${missed} none in 15 s)` : ''}`);
  if (times.length) {
    console.log(`${'from the click to the chooser, median'.padEnd(48)}${ms(quantile(times, 0.5)).padStart(9)}`);
    console.log(`${'  fastest / p90 / slowest'.padEnd(48)}${`${ms(Math.min(...times))} / ${ms(quantile(times, 0.9))} / ${ms(Math.max(...times))}`.padStart(9)}`);
  }
  if (fills.length) {
    console.log(`${'from Return in the chooser to the filled login, median'.padEnd(48)}${ms(quantile(fills, 0.5)).padStart(9)}`);
    console.log(`${'  fastest / p90 / slowest'.padEnd(48)}${`${ms(Math.min(...fills))} / ${ms(quantile(fills, 0.9))} / ${ms(Math.max(...fills))}`.padStart(9)}`);
  }
} finally {
  if (browser) await browser.end().catch(() => {});
  await site.close();
  await s.close();
  profile.remove();
  desktop.stop();
  for (const loop of loops) loop.kill();
}
