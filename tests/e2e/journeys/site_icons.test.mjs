// Site icons in the real program: a page's icon, SVG or ICO, shows on its tab and stays drawn
// while tabs open and the user switches between them with the pointer; an icon far larger than
// any tab shows is refused before it is decoded, an SVG is drawn without the image it embeds, and
// a GIF whose frame is far larger than its screen is refused; a page that names its icon again
// and again costs one fetch; a link that starts a download leaves the tab's icon in place; tabs
// of a site whose icons never come leave fetch slots for other sites' icons; and a page shown
// again by Back has its icon. The program runs copied alone into an empty folder, as it ships:
// it decodes icons with nothing beside it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { gifWithFrame, ico, pageWithIcons, png, svg, svgWithImage } from '../lib/icons.mjs';
import { journey } from '../lib/journey.mjs';
import { clickPage, passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin, binaryPath } from '../lib/tovrelin.mjs';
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
  // The program alone in a folder of its own: nothing of the build beside it.
  const alone = mkdtempSync(join(tmpdir(), 'tovrelin-alone-'));
  cleanup(() => rmSync(alone, { recursive: true, force: true }));
  const program = join(alone, 'tovrelin');
  copyFileSync(binaryPath(), program);
  chmodSync(program, 0o755);
  let browser;
  const svgOnly = site.url('/svg-only');
  const icoThenSvg = site.url('/ico-then-svg');

  await step('the icon database an earlier version kept in the profile goes at start', async () => {
    const folder = join(profile.dataDir(), 'profiles', 'default', 'icons');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'WebpageIcons.db'), Buffer.alloc(65536, 1));
    // A second site of its own address serves the icons that never come.
    browser = track(
      await Tovrelin.launch(profile, { binary: program, env: { TOVRELIN_LOOPBACK_PAGE_HOSTS: '127.0.0.2,127.0.0.3' } }),
    );
    await passSetup(browser);
    await browser.ready();
    await waitFor('the old icon database to go', () => !existsSync(join(folder, 'WebpageIcons.db')));
  });

  await step('the program copied alone into an empty folder shows a PNG and an SVG icon', async () => {
    assert.deepEqual(readdirSync(alone), ['tovrelin']);
    site.setPage('/alone.png', await png(16, 16, [0xe8, 0x59, 0x0c, 0xff]), 'image/png');
    site.setPage('/alone.svg', svg('#1098ad'), 'image/svg+xml');
    site.setPage('/alone-png', pageWithIcons('Alone PNG', [{ href: '/alone.png', type: 'image/png' }]));
    site.setPage('/alone-svg', pageWithIcons('Alone SVG', [{ href: '/alone.svg', type: 'image/svg+xml' }]));
    for (const path of ['/alone-png', '/alone-svg']) {
      const url = site.url(path);
      await browser.invoke('create_tab', { url });
      await waitFor(`the icon of ${path} on its tab`, async () => isSmallPng(byUrl(await browser.tabs(), url)?.favicon));
    }
    assert.ok(!browser.log.text.includes('site icon decoder'), browser.log.tail());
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

  await step('an SVG is drawn without the huge image it embeds, and a GIF with a huge frame is refused', async () => {
    site.setPage('/embeds.svg', svgWithImage(await png(20000, 20000, null)), 'image/svg+xml');
    site.setPage('/embeds', pageWithIcons('Embeds', [{ href: '/embeds.svg', type: 'image/svg+xml' }]));
    site.setPage('/frame.gif', gifWithFrame(16, 20000), 'image/gif');
    site.setPage('/frame', pageWithIcons('Frame', [{ href: '/frame.gif', type: 'image/gif' }]));
    const embeds = site.url('/embeds');
    await browser.invoke('create_tab', { url: embeds });
    await waitFor('the SVG drawn as the icon', async () => isSmallPng(byUrl(await browser.tabs(), embeds)?.favicon));
    const frame = site.url('/frame');
    const { id } = await browser.invoke('create_tab', { url: frame });
    await waitFor('the GIF to be asked for', () => site.requests.includes('/frame.gif'));
    await browser.invoke('navigate_tab', { tabId: id, url: site.url('/green') });
    await waitFor('the small icon on the tab', async () => isSmallPng((await browser.tabs()).find((t) => t.id === id)?.favicon));
    const lists = await browser.events('tabs-changed');
    assert.deepEqual(lists.flat().filter((t) => t.id === id && t.url === frame && t.favicon !== null), []);
  });

  await step('a link on a page that starts a download leaves the tab its icon', async () => {
    site.setPage(
      '/leaving',
      pageWithIcons('Leaving', [{ href: '/green.png', type: 'image/png' }]).replace(
        '</body>',
        '<a href="/file/icon-kept.bin" style="position:fixed;inset:0;display:block">Download</a></body>',
      ),
    );
    const leaving = site.url('/leaving');
    const { id } = await browser.invoke('create_tab', { url: leaving });
    await waitFor('the page icon on its tab', async () => isSmallPng((await browser.tabs()).find((t) => t.id === id)?.favicon));
    const seen = (await browser.events('tabs-changed')).length;
    // The user clicks the link with the display's pointer, again until the download starts (a
    // first click may land before the page takes it).
    await waitFor(
      'the download the link starts',
      async () => {
        if (site.requests.includes('/file/icon-kept.bin')) return true;
        clickPage(browser.pid);
        return false;
      },
      { interval: 1000 },
    );
    await waitFor('the download to be over', async () =>
      (await browser.invoke('get_downloads')).some((d) => d.fileName === 'icon-kept.bin' && d.state !== 'running'),
    );
    const tab = (await browser.tabs()).find((t) => t.id === id);
    assert.equal(tab.url, leaving);
    assert.ok(isSmallPng(tab.favicon), `the tab lost its icon: ${tab.favicon}`);
    const lists = (await browser.events('tabs-changed')).slice(seen);
    assert.deepEqual(lists.flat().filter((t) => t.id === id && t.favicon === null), []);
  });

  await step('tabs of a site whose icons never come leave a fetch for another site\'s icon', async () => {
    // The icons of this site are held: each request stays open, answered by nothing.
    const held = [];
    const slow = createServer((request, response) => {
      const path = new URL(request.url, 'http://x').pathname;
      if (path.startsWith('/page/')) {
        const n = path.slice('/page/'.length);
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        response.end(pageWithIcons(`Slow ${n}`, [{ href: `/slow-${n}.png`, type: 'image/png' }]));
        return;
      }
      const entry = { path, closed: false };
      held.push(entry);
      request.socket.on('close', () => {
        entry.closed = true;
      });
    });
    await new Promise((resolve) => slow.listen(0, '127.0.0.3', resolve));
    cleanup(() => slow.closeAllConnections?.() ?? slow.close());
    const origin = `http://127.0.0.3:${slow.address().port}`;
    for (let n = 1; n <= 4; n++) await browser.invoke('create_tab', { url: `${origin}/page/${n}` });
    await waitFor('the slow site\'s icons to be asked for', () => held.length >= 2);
    site.setPage('/ordinary.png', await png(20, 20, [0x08, 0x7f, 0x5b, 0xff]), 'image/png');
    site.setPage('/ordinary', pageWithIcons('Ordinary', [{ href: '/ordinary.png', type: 'image/png' }]));
    const ordinary = site.url('/ordinary');
    await browser.invoke('create_tab', { url: ordinary });
    await waitFor('the ordinary page\'s icon', async () => isSmallPng(byUrl(await browser.tabs(), ordinary)?.favicon));
    // Its icon came while every icon of the slow site was still held, none given up on.
    assert.ok(held.length >= 2 && held.every((h) => !h.closed), JSON.stringify(held));
    slow.closeAllConnections?.();
    slow.close();
  });

  await step('a page shown again by Back has its icon', async () => {
    site.setPage(
      '/first',
      pageWithIcons('First', [{ href: '/green.png', type: 'image/png' }]).replace(
        '</body>',
        `<script>addEventListener('pageshow', (e) => fetch('/beacon?' + new URLSearchParams({ page: 'first', persisted: String(e.persisted) }), { cache: 'no-store' }));</script></body>`,
      ),
    );
    const first = site.url('/first');
    const second = site.url('/alone-svg');
    const { id } = await browser.invoke('create_tab', { url: first });
    const tabOf = async () => (await browser.tabs()).find((t) => t.id === id);
    await waitFor('the first page\'s icon', async () => isSmallPng((await tabOf())?.favicon));
    const icon = (await tabOf()).favicon;
    await site.waitForLoads('first');
    await browser.invoke('navigate_tab', { tabId: id, url: second });
    await waitFor('the second page with its own icon', async () => {
      const tab = await tabOf();
      return tab?.url === second && isSmallPng(tab.favicon) && tab.favicon !== icon;
    });
    // The user presses the toolbar's Back with the pointer.
    await click(browser, '.icon-button[aria-label="Back"]');
    await waitFor('the first page shown again', async () => (await tabOf())?.url === first);
    await waitFor('the first page shown again from the cache', () => site.loadsOf('first').some((l) => l.persisted));
    await waitFor('the first page\'s icon again', async () => (await tabOf())?.favicon === icon);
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
