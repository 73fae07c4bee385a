// Site icons in the real program: a page's icon, SVG or ICO, shows on its tab and stays drawn
// while tabs open and the user switches between them with the pointer; an icon far larger than
// any tab shows is refused before it is decoded; a page that names its icon again and again costs
// one fetch.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { ico, pageWithIcons, png, svg } from '../lib/icons.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const byUrl = (tabs, url) => tabs.find((t) => t.url === url);
const isSmallPng = (favicon) => typeof favicon === 'string' && favicon.startsWith('data:image/png;base64,');

// What the strip draws for each tab, in strip order: "icon" for an image loaded and shown,
// "pending" for an image covered by its fallback, "fallback" for the fallback alone.
const drawn = (browser) =>
  browser.session.execute(`return [...document.querySelectorAll('.tabs > .tab')].map((t) =>
    t.querySelector('.tab-favicon-img.is-loaded') && !t.querySelector('.tab-favicon-pending') ? 'icon'
      : t.querySelector('.tab-favicon-img') ? 'pending' : 'fallback');`);

async function click(browser, css) {
  const at = await pointOnScreen(browser, browser.label, css);
  execFileSync('xdotool', ['mousemove', '--sync', String(at.x), String(at.y), 'click', '1']);
}

journey('site icons show, stay drawn and cost little', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/round.svg', svg('#2f9e44'), 'image/svg+xml');
  site.setPage('/square.ico', ico(32), 'image/x-icon');
  site.setPage('/other.svg', svg('#4263eb'), 'image/svg+xml');
  site.setPage('/green.png', await png(16, 16), 'image/png');
  site.setPage('/huge.png', await png(20000, 20000, null), 'image/png');
  site.setPage('/svg-only', pageWithIcons('SVG only', [{ href: '/round.svg', type: 'image/svg+xml' }]));
  site.setPage(
    '/ico-then-svg',
    pageWithIcons('ICO then SVG', [
      { href: '/square.ico', type: 'image/x-icon' },
      { href: '/other.svg', type: 'image/svg+xml' },
    ]),
  );
  site.setPage('/huge', pageWithIcons('Huge icon', [{ href: '/huge.png', type: 'image/png' }]));
  site.setPage('/green', pageWithIcons('Green', [{ href: '/green.png', type: 'image/png' }]));
  let browser;
  const svgOnly = site.url('/svg-only');
  const icoThenSvg = site.url('/ico-then-svg');

  await step('the icon database an earlier version kept in the profile goes at start', async () => {
    const folder = join(profile.dataDir(), 'profiles', 'default', 'icons');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'WebpageIcons.db'), Buffer.alloc(65536, 1));
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    await waitFor('the old icon database to go', () => !existsSync(join(folder, 'WebpageIcons.db')));
  });

  await step('a page whose only icon is SVG, and one that lists an ICO and then an SVG, show their icons', async () => {
    await browser.invoke('create_tab', { url: svgOnly });
    await waitFor('the SVG icon on its tab', async () => isSmallPng(byUrl(await browser.tabs(), svgOnly)?.favicon));
    await browser.invoke('create_tab', { url: icoThenSvg });
    await waitFor('the ICO page to have an icon', async () => isSmallPng(byUrl(await browser.tabs(), icoThenSvg)?.favicon));
    const tabs = await browser.tabs();
    assert.notEqual(byUrl(tabs, svgOnly).favicon, byUrl(tabs, icoThenSvg).favicon);
    await waitFor('both icons drawn in the strip', async () => (await drawn(browser)).filter((d) => d === 'icon').length >= 2);
  });

  await step('an SVG icon written into the page itself (a data: address) shows', async () => {
    const inline = site.url('/inline');
    site.setPage('/inline', pageWithIcons('Inline', [{ href: `data:image/svg+xml,${encodeURIComponent(svg('#d6336c'))}` }]));
    await browser.invoke('create_tab', { url: inline });
    await waitFor('the inline icon on its tab', async () => isSmallPng(byUrl(await browser.tabs(), inline)?.favicon));
  });

  await step('the icons stay drawn when the user opens a tab with "+" and switches tabs with the pointer', async () => {
    const iconsBefore = (await drawn(browser)).filter((d) => d === 'icon').length;
    const count = (await browser.tabs()).length;
    await click(browser, '.strip-button[aria-label="New tab"]');
    await waitFor('the new tab', async () => (await browser.tabs()).length === count + 1);
    const tabs = await browser.tabs();
    const index = tabs.findIndex((t) => t.url === svgOnly);
    await click(browser, `.tabs > .tab:nth-child(${index + 1}) .tab-title`);
    await waitFor('the SVG page to be the active tab', async () => byUrl(await browser.tabs(), svgOnly)?.active === true);
    await click(browser, `.tabs > .tab:nth-child(${tabs.length}) .tab-title`);
    await waitFor('the new tab to be active again', async () => (await browser.tabs()).at(-1).active === true);
    // Whatever the strip went through, each tab that carries an icon draws it.
    const carried = (await browser.tabs()).map((t) => isSmallPng(t.favicon));
    const shown = await drawn(browser);
    assert.equal(carried.filter(Boolean).length, iconsBefore);
    assert.deepEqual(
      shown.map((d, i) => (carried[i] ? d : 'no icon')),
      carried.map((c) => (c ? 'icon' : 'no icon')),
    );
  });

  await step('an icon of 20000 × 20000 pixels is refused: the tab keeps its fallback', async () => {
    await browser.record('tabs-changed');
    const huge = site.url('/huge');
    const { id } = await browser.invoke('create_tab', { url: huge });
    await waitFor('the huge icon to be asked for', () => site.requests.includes('/huge.png'));
    // The same tab goes on to a page with a small icon: its icon is taken after the huge one's
    // outcome, so once it shows, the huge one has been dealt with.
    await browser.invoke('navigate_tab', { tabId: id, url: site.url('/green') });
    await waitFor('the small icon on the tab', async () => isSmallPng((await browser.tabs()).find((t) => t.id === id)?.favicon));
    const lists = await browser.events('tabs-changed');
    const hugeIcons = lists.flat().filter((t) => t.id === id && t.url === huge && t.favicon !== null);
    assert.deepEqual(hugeIcons, []);
  });

  await step('a page that names its icon on every load of itself costs one fetch of it', async () => {
    site.setPage('/again.png', await png(24, 24, [0x70, 0x48, 0xe8, 0xff]), 'image/png');
    site.setPage(
      '/again',
      pageWithIcons('Again', [{ href: '/again.png', type: 'image/png' }]).replace(
        '</body>',
        `<script>const n = Number(sessionStorage.n || 0); if (n < 8) { sessionStorage.n = n + 1; setTimeout(() => location.reload(), 150); }
         else fetch('/beacon?page=again-done');</script></body>`,
      ),
    );
    const again = site.url('/again');
    await browser.invoke('create_tab', { url: again });
    await site.waitForLoads('again-done');
    await waitFor('its icon on the tab', async () => isSmallPng(byUrl(await browser.tabs(), again)?.favicon));
    assert.equal(site.requests.filter((p) => p === '/again.png').length, 1);
    await browser.quit();
  });
});
