// What a page's icon costs the browser's own process, in the real browser (a test build, driven
// through WebKitWebDriver as the end-to-end journeys drive it), inside a display and a session
// bus (scripts/with-session.sh):
//
//   node icon_memory.mjs --tovrelin BIN [--loads N] [--app-id ID]
//
// A page names a PNG icon of 20000 × 20000 pixels (about 430 KB on the wire, 1.6 GB decoded).
// The tab loads it N times (each load asks for the icon again: the site forbids caching). Figures
// of the browser's own process (not its web or network processes), from /proc: the resident set
// after a plain page, after each load of the icon page (once the tab has settled), and its peak
// (VmHWM) over the run; the longest main-loop pass while the loads went on; and the size of the profile's folders, and of the engine's icon database
// among them, at the end. Each load names
// the icon at an address of its own, so no cache of icons by address spares a decode.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { png, pageWithIcons } from '../../tests/e2e/lib/icons.mjs';
import { passSetup } from '../../tests/e2e/lib/moves.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile, Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';

const { values: opts } = parseArgs({
  options: {
    tovrelin: { type: 'string' },
    loads: { type: 'string', default: '3' },
    'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
  },
});
if (!opts.tovrelin) {
  console.error('missing --tovrelin');
  process.exit(2);
}
process.env.TOVRELIN_BIN = opts.tovrelin;
process.env.TOVRELIN_APP_ID ??= opts['app-id'];
const LOADS = Number(opts.loads);

const statusKb = (pid, field) => {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith(`${field}:`));
  return Number(line.split(/\s+/)[1]);
};
const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;

function folderBytes(path) {
  let total = 0;
  let entries;
  try {
    entries = readdirSync(path, { withFileTypes: true });
  } catch {
    return 0;
  }
  for (const entry of entries) {
    const full = join(path, entry.name);
    total += entry.isDirectory() ? folderBytes(full) : statSync(full).size;
  }
  return total;
}

// The engine's icon database files anywhere in the profile.
function iconDatabaseBytes(path) {
  let total = 0;
  let entries;
  try {
    entries = readdirSync(path, { withFileTypes: true });
  } catch {
    return 0;
  }
  for (const entry of entries) {
    const full = join(path, entry.name);
    if (entry.isDirectory()) total += iconDatabaseBytes(full);
    else if (entry.name.startsWith('WebpageIcons.db')) total += statSync(full).size;
  }
  return total;
}

const site = await TestSite.start();
const profile = Profile.create('tov-bench-icon-');
let browser;
try {
  const icon = await png(20000, 20000, null);
  site.setPage('/huge.png', icon, 'image/png');
  // Each load names the icon at an address of its own, as a page that changes its icon does.
  for (let i = 1; i <= LOADS; i++) {
    site.setPage(`/huge-icon-${i}`, pageWithIcons(`Huge icon ${i}`, [{ href: `/huge.png?n=${i}`, type: 'image/png' }]));
  }
  browser = await Tovrelin.launch(profile);
  await passSetup(browser);
  await browser.ready();
  const tab = await browser.invoke('create_tab', { url: site.pageUrl('plain') });
  await site.waitForLoads('plain');
  await sleep(2000);
  const base = statusKb(browser.pid, 'VmRSS');
  console.log(`icon of ${icon.length} bytes, 20000 x 20000 pixels`);
  console.log(`browser process after a plain page: ${mb(base)}`);
  const loadsFrom = browser.log.text.length;
  for (let i = 1; i <= LOADS; i++) {
    const asked = site.requests.filter((p) => p === '/huge.png').length;
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url(`/huge-icon-${i}`) });
    // Settled: the icon was asked for and the tab is still for a while.
    await waitFor('the icon to be asked for', () => site.requests.filter((p) => p === '/huge.png').length > asked, { timeout: 30000 });
    await sleep(4000);
    const now = statusKb(browser.pid, 'VmRSS');
    console.log(`after load ${i}: ${mb(now)} (+${mb(now - base)}), peak so far ${mb(statusKb(browser.pid, 'VmHWM'))}`);
  }
  console.log(`peak (VmHWM): ${mb(statusKb(browser.pid, 'VmHWM'))}`);
  // The build's trace of every main-loop pass that kept the loop from polling for 1 ms or more.
  const passes = [...browser.log.text.slice(loadsFrom).matchAll(/\[TRACE\] main-loop busy ([\d.]+) until/g)].map((m) => Number(m[1]));
  console.log(`longest main-loop pass during the loads: ${passes.length ? Math.max(...passes).toFixed(1) : '< 1'} ms`);
  await browser.quit();
  browser = null;
  console.log(`profile folders: ${folderBytes(profile.root)} bytes, of which icon databases ${iconDatabaseBytes(profile.root)} bytes`);
} finally {
  if (browser) await browser.end().catch(() => {});
  site.close();
  profile.remove();
}
