// What hostile site icons cost the browser's own process, in the real browser (a test build,
// driven through WebKitWebDriver as the end-to-end journeys drive it), inside a display and a
// session bus (scripts/with-session.sh):
//
//   node icon_memory.mjs --tovrelin BIN [--loads N] [--app-id ID]
//
// Three icons, each loaded N times by one tab (each load names the icon at an address of its own,
// so no cache of icons by address spares a decode; the site forbids caching):
//   - a PNG of 20000 × 20000 pixels (about 430 KB on the wire, 1.6 GB decoded);
//   - an SVG that embeds that PNG as a `data:` image and draws a circle over it;
//   - a GIF whose logical screen is 16 × 16 and whose one frame is 20000 × 20000.
// For each: the browser process's resident set before the loads and after each (once the tab has
// settled), its growth at its peak over the loads (VmHWM, reset before each icon), and the
// longest main-loop pass while the loads went on. Figures of the browser's own process (not its
// web or network processes), from /proc. At the end, the size of the profile's folders, and of
// the engine's icon database among them.
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gifWithFrame, png, pageWithIcons, svgWithImage } from '../../tests/e2e/lib/icons.mjs';
import { passSetup } from '../../tests/e2e/lib/moves.mjs';
import { TestSite } from '../../tests/e2e/lib/site.mjs';
import { Profile, Tovrelin } from '../../tests/e2e/lib/tovrelin.mjs';
import { sleep, waitFor } from '../../tests/e2e/lib/webdriver.mjs';
import { browserOptions } from './browser_options.mjs';

const opts = browserOptions({ loads: { type: 'string', default: '3' } });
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

// Lets the peak resident set (VmHWM) start again from the present one.
const resetPeak = (pid) => {
  try {
    writeFileSync(`/proc/${pid}/clear_refs`, '5');
    return true;
  } catch {
    return false;
  }
};

const site = await TestSite.start();
const profile = Profile.create('tov-bench-icon-');
let browser;
try {
  const huge = await png(20000, 20000, null);
  const icons = [
    { name: 'png', what: `a PNG of 20000 x 20000 pixels (${huge.length} bytes)`, body: huge, type: 'image/png' },
    {
      name: 'svg',
      what: 'an SVG embedding that PNG as a data: image',
      body: Buffer.from(svgWithImage(huge)),
      type: 'image/svg+xml',
    },
    { name: 'gif', what: 'a GIF of a 16 x 16 screen and a 20000 x 20000 frame', body: gifWithFrame(16, 20000), type: 'image/gif' },
  ];
  for (const icon of icons) {
    site.setPage(`/huge.${icon.name}`, icon.body, icon.type);
    // Each load names the icon at an address of its own, as a page that changes its icon does.
    for (let i = 1; i <= LOADS; i++) {
      site.setPage(
        `/huge-icon-${icon.name}-${i}`,
        pageWithIcons(`Huge icon ${icon.name} ${i}`, [{ href: `/huge.${icon.name}?n=${i}`, type: icon.type }]),
      );
    }
  }
  browser = await Tovrelin.launch(profile);
  await passSetup(browser);
  await browser.ready();
  const tab = await browser.invoke('create_tab', { url: site.pageUrl('plain') });
  await site.waitForLoads('plain');
  await sleep(2000);
  console.log(`browser process after a plain page: ${mb(statusKb(browser.pid, 'VmRSS'))}`);
  const summary = [];
  for (const icon of icons) {
    console.log(`-- ${icon.what}, ${LOADS} loads`);
    const base = statusKb(browser.pid, 'VmRSS');
    const peakReset = resetPeak(browser.pid);
    const loadsFrom = browser.log.text.length;
    const path = `/huge.${icon.name}`;
    for (let i = 1; i <= LOADS; i++) {
      const asked = site.requests.filter((p) => p === path).length;
      await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url(`/huge-icon-${icon.name}-${i}`) });
      // Settled: the icon was asked for and the tab is still for a while.
      await waitFor('the icon to be asked for', () => site.requests.filter((p) => p === path).length > asked, { timeout: 30000 });
      await sleep(4000);
      const now = statusKb(browser.pid, 'VmRSS');
      console.log(`   after load ${i}: ${mb(now)} (${now >= base ? '+' : '-'}${mb(Math.abs(now - base))})`);
    }
    const peak = statusKb(browser.pid, 'VmHWM');
    // The build's trace of every main-loop pass that kept the loop from polling for 1 ms or more.
    const passes = [...browser.log.text.slice(loadsFrom).matchAll(/\[TRACE\] main-loop busy ([\d.]+) until/g)].map((m) => Number(m[1]));
    const longest = passes.length ? `${Math.max(...passes).toFixed(1)} ms` : '< 1 ms';
    const growth = peakReset ? `+${mb(Math.max(0, peak - base))}` : `(peak not resettable; VmHWM ${mb(peak)})`;
    console.log(`   growth of the browser process at its peak: ${growth}; longest main-loop pass: ${longest}`);
    summary.push(`${icon.name}: peak growth ${growth}, longest main-loop pass ${longest}`);
  }
  console.log('-- summary');
  for (const line of summary) console.log(`   ${line}`);
  await browser.quit();
  browser = null;
  console.log(`profile folders: ${folderBytes(profile.root)} bytes, of which icon databases ${iconDatabaseBytes(profile.root)} bytes`);
} finally {
  if (browser) await browser.end().catch(() => {});
  site.close();
  profile.remove();
}
