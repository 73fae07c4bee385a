// Downloads as a user handles them with the pointer and keyboard on a desktop of their own: a
// steady transfer shows a steady speed and its whole time left in its chip, and its progress is
// not written to downloads.json; the chip sits beside the address field, not over its star; the
// chip goes to the one Downloads tab; Cancel and Remove look different; Retry runs the same row
// again; a New Tab page the user typed a download's address into stays; Show in folder asks the
// desktop's file manager, then its portal, and says by the download's row where the file is when
// neither shows it; a portal whose chooser stays open holds up nothing else; closing the last
// window while a download runs ends the browser cleanly.
import assert from 'node:assert/strict';
import { startDesktopStandin } from '../lib/desktop_standin.mjs';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { STEADY_RATE, TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('downloads by hand: chip, cancel, retry, a typed address and show in folder', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let windowId;

  const downloads = () => browser.invoke('get_downloads');
  const recordOf = async (name) => (await downloads()).find((d) => d.fileName === name);
  const isDownloadsPage = (t) => t.target?.kind === 'internal' && t.target?.route === 'downloads';
  // A click of the display's real pointer on the middle of the interface's element `css`.
  const click = async (css) => {
    const at = await waitFor(`${css} on the screen`, () =>
      browser.session.execute(
        `const e = document.querySelector(arguments[0]); if (!e || e.disabled) return null;
         const r = e.getBoundingClientRect();
         return r.width > 0 && r.height > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
        css,
      ),
    );
    const box = desktop.geometry(windowId);
    // A --sync move waits for the pointer to move, so it must not already stand there.
    desktop.xdotool('mousemove', box.x + Math.round(at.x) + 40, box.y + Math.round(at.y) + 40);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(at.x), box.y + Math.round(at.y), 'click', 1);
  };
  const text = (css) => browser.session.execute('return document.querySelector(arguments[0])?.textContent.trim() ?? null;', css);

  await step('the browser is up on the desktop', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    windowId = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
  });

  await step('a steady download shows a steady speed, and its chip its whole time left', async () => {
    const tab = await browser.invoke('create_tab', { url: site.pageUrl('start') });
    await site.waitForLoads('start');
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url('/steady/steady.bin?kib=16384') });
    // The running record reaches downloads.json a moment after the download starts: the readings
    // that compare the file begin once it is there.
    await waitFor('downloads.json to hold the running record', () =>
      (profile.read('downloads.json')?.items ?? []).some((d) => d.fileName === 'steady.bin' && d.state === 'running'),
    );
    // Readings of the running record once it has run for two seconds, each of new data.
    const speeds = [];
    const stored = [];
    let lastReceived = -1;
    await waitFor('eight readings of the running download', async () => {
      const record = await recordOf('steady.bin');
      if (record?.state !== 'running' || record.received === null) return false;
      if (Date.now() - record.startedAt >= 2000 && record.received !== lastReceived && record.speed !== null) {
        lastReceived = record.received;
        speeds.push(record.speed);
        stored.push(JSON.stringify(profile.read('downloads.json')));
      }
      return speeds.length >= 8;
    }, { timeout: 60000, interval: 250 });
    // Progress reaches the interface but is no reason to write downloads.json.
    assert.equal(new Set(stored).size, 1, `downloads.json was rewritten while the download ran: ${stored.join('\n')}`);
    for (const speed of speeds) {
      assert.ok(speed > STEADY_RATE / 2 && speed < STEADY_RATE * 2, `speeds ${speeds} (sent at ${STEADY_RATE} bytes a second)`);
    }
    const detail = await waitFor('the chip to show the time left', () =>
      browser.session.execute(
        `const e = [...document.querySelectorAll('.dl-chip')].find((c) => c.textContent.includes('steady.bin'))?.querySelector('.dl-chip-detail');
         return e && / left$/.test(e.textContent) ? { text: e.textContent, cut: e.scrollWidth > e.clientWidth } : null;`,
      ),
    );
    assert.equal(detail.cut, false, `the chip cuts "${detail.text}"`);
  });

  await step('the running chip takes room of its own: the bookmark star beside it takes its own clicks', async () => {
    const boxes = await browser.session.execute(`
      const box = (css) => { const r = document.querySelector(css)?.getBoundingClientRect(); return r ? { left: r.left, right: r.right } : null; };
      return { width: window.innerWidth, field: box('.address-bar'), star: box('.bookmark-star'), shelf: box('.dl-shelf') };`);
    assert.equal(boxes.width, 1100);
    assert.ok(boxes.shelf && boxes.star, JSON.stringify(boxes));
    assert.ok(boxes.shelf.left >= boxes.field.right && boxes.star.right <= boxes.shelf.left, `the chip lies over the address field: ${JSON.stringify(boxes)}`);
    const page = site.pageUrl('start');
    const marked = async () => (await browser.invoke('get_bookmarks')).some((b) => b.url === page);
    // The star bookmarks the address the window shows: the tab's own, once the download has
    // left it, not the download's.
    await waitFor('the window to show the page\'s address', async () =>
      (await browser.session.execute(`return document.querySelector('.address-display')?.getAttribute('aria-label');`)) ===
      `Edit address: ${page}`,
    );
    await click('.bookmark-star');
    await waitFor('the page to be bookmarked', marked).catch(async (error) => {
      const seen = { bookmarks: await browser.invoke('get_bookmarks'), tabs: await browser.tabs() };
      throw new Error(`${error.message}; ${JSON.stringify(seen)}`);
    });
    assert.equal((await recordOf('steady.bin'))?.state, 'running');
    // On a bookmarked page too the star is the star's.
    await click('.bookmark-star');
    await waitFor('the bookmark to be removed', async () => !(await marked()));
    assert.equal((await browser.tabs()).filter(isDownloadsPage).length, 0, 'a click on the star opened the downloads');
  });

  await step('the chip goes to the one Downloads tab', async () => {
    await click('.dl-chip');
    await waitFor('the Downloads tab to open and show', async () => (await browser.tabs()).some((t) => isDownloadsPage(t) && t.active));
    const other = (await browser.tabs()).find((t) => !isDownloadsPage(t));
    await browser.invoke('activate_tab', { tabId: other.id });
    await waitFor('the other tab to show', async () => (await browser.tabs()).find((t) => t.id === other.id)?.active);
    await click('.dl-chip');
    await waitFor('the Downloads tab to show again', async () => (await browser.tabs()).some((t) => isDownloadsPage(t) && t.active));
    assert.equal((await browser.tabs()).filter(isDownloadsPage).length, 1, 'the chip opened another Downloads tab');
  });

  await step('Cancel and Remove look different; Retry runs the same row again', async () => {
    const icon = (label) =>
      browser.session.execute(`return document.querySelector('button[aria-label="' + arguments[0] + '"] svg')?.getAttribute('class');`, label);
    const [cancelIcon, removeIcon] = [await icon('Cancel steady.bin'), await icon('Remove steady.bin from this list')];
    assert.ok(cancelIcon && removeIcon && cancelIcon !== removeIcon, `Cancel ${cancelIcon}, Remove ${removeIcon}`);
    const { id } = await recordOf('steady.bin');
    await click('button[aria-label="Cancel steady.bin"]');
    await waitFor('the download to be cancelled', async () => (await recordOf('steady.bin'))?.state === 'cancelled');
    await waitFor('the transfer to stop', () => site.steadyEnded >= 1);

    await click('button[aria-label="Retry steady.bin"]');
    const again = await waitFor('the same record to run again', async () => {
      const record = await recordOf('steady.bin');
      return record?.state === 'running' && record.received > 0 ? record : null;
    });
    assert.equal(again.id, id);
    assert.equal((await downloads()).length, 1, JSON.stringify(await downloads()));
    await waitFor('one row on the page', () => browser.session.execute("return document.querySelectorAll('.dl-row').length === 1;"));
    await click('button[aria-label="Cancel steady.bin"]');
    await waitFor('the retried download to be cancelled', async () => (await recordOf('steady.bin'))?.state === 'cancelled');
  });

  await step('a New Tab page the user typed a download address into stays', async () => {
    const tab = await browser.invoke('create_tab', { url: 'tovrelin//newtab' });
    await click('.ntp-search input');
    await waitFor('the search field to have the focus', () =>
      browser.session.execute("return document.activeElement === document.querySelector('.ntp-search input');"),
    );
    desktop.type(site.url('/file/typed.bin'));
    desktop.key('Return');
    await waitFor('the typed download to finish', async () => (await recordOf('typed.bin'))?.state === 'done');
    const kept = await waitFor('the tab to show the New Tab page again', async () => {
      const found = (await browser.tabs()).find((t) => t.id === tab.id);
      if (!found) throw new Error('the New Tab page was closed');
      return found.target?.kind === 'internal' && found.target.route === 'newtab' ? found : null;
    });
    assert.equal(kept.loading, false);
    await waitFor('the New Tab page drawn', async () => (await text('.ntp-search input')) !== null);
  });

  await step('a clicked download link leaves the address bar on its page, with Reload', async () => {
    site.setPage('/download-link', `<!doctype html><title>download link</title>
<a href="/steady/clicked.bin?kib=4096" style="position:fixed;inset:0;display:block">get the file</a>
<script>addEventListener('pageshow', () => fetch('/beacon?page=download-link', { cache: 'no-store' }));</script>`);
    const tab = await browser.invoke('create_tab', { url: site.url('/download-link') });
    await site.waitForLoads('download-link');
    await waitFor('the tab to be idle', async () => (await browser.tabs()).find((t) => t.id === tab.id)?.loading === false);
    // Every state the toolbar takes from now on: whether it offers Stop, and the address shown.
    await waitFor('the toolbar watched', () =>
      browser.session.execute(`
        const stop = () => document.querySelector('button[aria-label="Stop"]') !== null;
        const address = () => document.querySelector('.address-display')?.getAttribute('aria-label') ?? '';
        if (!stop() && address().includes('/download-link')) {
          window.__toolbarSeen = [];
          new MutationObserver(() => window.__toolbarSeen.push({ stop: stop(), address: address() }))
            .observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
          return true;
        }
        return false;`),
    );
    // The user's own click on the link: again only while the page has not asked for the file.
    const box = desktop.geometry(windowId);
    await waitFor('the click to reach the link', () => {
      if (site.requests.includes('/steady/clicked.bin')) return true;
      desktop.xdotool('mousemove', box.x + Math.round(box.width / 2) + 30, box.y + Math.round(box.height * 0.7) + 30);
      desktop.xdotool('mousemove', '--sync', box.x + Math.round(box.width / 2), box.y + Math.round(box.height * 0.7), 'click', 1);
      return false;
    }, { interval: 1000 });
    await waitFor('the clicked download to run', async () => (await recordOf('clicked.bin'))?.state === 'running');
    const seen = await browser.session.execute('return window.__toolbarSeen;');
    assert.ok(seen.every((s) => !s.stop && s.address.includes('/download-link')), JSON.stringify(seen));
    assert.equal(await browser.session.execute('return document.querySelector(\'button[aria-label="Reload"]\') !== null;'), true);
    const now = (await browser.tabs()).find((t) => t.id === tab.id);
    assert.equal(now.url, site.url('/download-link'));
    assert.equal(now.loading, false);
    await browser.invoke('control_download', { id: (await recordOf('clicked.bin')).id, action: 'cancel' });
  });

  await step('Show in folder without a file manager says where the file is', async () => {
    await click('.dl-chip');
    await waitFor('the Downloads tab to show', async () => (await browser.tabs()).some((t) => isDownloadsPage(t) && t.active));
    await click('button[aria-label="Show typed.bin in folder"]');
    const note = await waitFor('the note by the row', () => text('.dl-row .dl-note'));
    assert.match(note, /^No file manager could show it; it is saved at \/.*\/typed\.bin\.$/);
    assert.match(await text('.dl-row .dl-path'), /^\/.*\/typed\.bin$/);
    assert.equal(await text('.dl-message'), null);
  });

  await step('Show in folder with a file manager shows the file there, and says nothing', async () => {
    const manager = await startDesktopStandin('file-manager');
    cleanup(() => manager.stop());
    await click('button[aria-label="Show typed.bin in folder"]');
    const [shown] = await waitFor('the file manager to be asked', () => manager.shown()[0] && manager.shown());
    assert.match(shown, /^file:\/\/\/.*\/typed\.bin$/);
    // The same command, asked directly, answers that the folder was shown.
    assert.equal(await browser.invoke('reveal_download', { id: (await recordOf('typed.bin')).id }), null);
    await waitFor('the file manager to be asked again', () => manager.shown().length === 2);
    assert.equal(await text('.dl-note'), null);
    await manager.stop();
  });

  await step('Show in folder through a portal that reports the request cancelled says where the file is', async () => {
    const portal = await startDesktopStandin('portal', '1');
    cleanup(() => portal.stop());
    await click('button[aria-label="Show typed.bin in folder"]');
    const note = await waitFor('the note by the row', () => text('.dl-row .dl-note'));
    assert.match(note, /^No file manager could show it; it is saved at \/.*\/typed\.bin\.$/);
    await portal.stop();
  });

  await step('Show in folder clicked again and again while the portal leaves its chooser open holds nothing up', async () => {
    const portal = await startDesktopStandin('portal', 'open');
    cleanup(() => portal.stop());
    // More clicks than the browser has workers for its tasks.
    for (let i = 0; i < 24; i++) await click('button[aria-label="Show typed.bin in folder"]');
    await waitFor('the portal to be asked', () => portal.shown().length > 0);
    const before = await browser.tabs();
    const downloadsTab = before.find((t) => isDownloadsPage(t) && t.active);
    assert.ok(downloadsTab);
    desktop.key('ctrl+t');
    const fresh = await waitFor('a new tab', async () => {
      const tabs = await browser.tabs();
      return tabs.length === before.length + 1 && tabs.find((t) => t.active && !isDownloadsPage(t));
    });
    const loads = site.loadsOf('start').length;
    await browser.invoke('navigate_tab', { tabId: fresh.id, url: site.pageUrl('start') });
    await site.waitForLoads('start', loads + 1);
    desktop.key('ctrl+w');
    await waitFor('the new tab to close', async () => (await browser.tabs()).length === before.length);
    if (!(await browser.tabs()).find((t) => t.id === downloadsTab.id)?.active) {
      await browser.invoke('activate_tab', { tabId: downloadsTab.id });
    }
    await waitFor('the Downloads tab to show again', async () => (await browser.tabs()).some((t) => isDownloadsPage(t) && t.active));
    await click('button[aria-label="Show typed.bin in folder"]');
    // Every click joined the one request the portal still holds.
    assert.deepEqual(portal.shown().map((p) => p.endsWith('/typed.bin')), [true]);
    assert.equal(await text('.dl-note'), null);
    // The portal goes away without answering: the row says where the file is.
    await portal.stop();
    const note = await waitFor('the note by the row', () => text('.dl-row .dl-note'));
    assert.match(note, /^No file manager could show it; it is saved at \/.*\/typed\.bin\.$/);
  });

  await step('the user closes the last window while a download runs from a server that never ends it: the browser ends cleanly', async () => {
    await browser.invoke('create_tab', { url: site.url('/held/unending.bin') });
    await waitFor('the download to run with its first data', async () => (await recordOf('unending.bin'))?.received > 0);
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    assert.equal(desktop.windowsOf(browser.pid).length, 1);
    const helpers = browser.helpers();
    desktop.key('alt+F4');
    await waitFor('the browser to end', () => !browser.running(), { timeout: 20000 });
    await browser.end(helpers);
    assert.equal(profile.read('run.json').outcome, 'clean');
  });
});
