// The browser's own pages in the real program: visits in the history page, a download on its
// chip and on the downloads page, a page's source, the failure pages of an address nothing
// answers and of an untrusted certificate, and the crash banner after a crash.
import assert from 'node:assert/strict';
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { createServer } from 'node:net';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { testCertificate } from '../../standins/lib/tls.mjs';

// A port on the site's host that nothing listens on any more.
async function closedPort(host) {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, host, resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

journey('the internal pages', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tab;

  // The texts of the elements matching `css` in the driven interface.
  const texts = (css) =>
    browser.session.execute(
      'return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.trim());',
      css,
    );
  const shown = (css, probe, what) =>
    waitFor(what ?? `${css} to show what is wanted`, async () => {
      const found = await texts(css);
      return probe(found) ? found : null;
    });
  const open = async (url) => {
    await browser.invoke('navigate_tab', { tabId: tab.id, url });
  };

  await step('two visited pages are in today\'s group of the history page', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    tab = await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
    // A load left before it ends is no visit: on a busy machine the site may have answered
    // while the tab has not shown the page yet.
    await waitFor('the first visit recorded with its title', async () =>
      (await browser.invoke('get_history')).some((visit) => visit.title === 'alpha'));
    await open(site.pageUrl('beta'));
    await site.waitForLoads('beta');
    // The history page shows the history as it is read when the page opens: both visits are
    // waited for with their titles, which the engine may tell a moment after a visit.
    await waitFor('both visits recorded with their titles', async () => {
      const titles = (await browser.invoke('get_history')).map((visit) => visit.title);
      return titles.includes('alpha') && titles.includes('beta');
    });
    await open('tovrelin://history');
    const today = await browser.session.execute(
      "return new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'long', day: 'numeric' }).format(new Date());",
    );
    await shown('.history-group-heading h2', (found) => found[0] === today, "today's group");
    const urls = await shown('.history-group:first-of-type .store-row-url', (found) => found.length >= 2);
    assert.ok(urls.includes(site.pageUrl('alpha')) && urls.includes(site.pageUrl('beta')), urls.join(', '));
  });

  await step('a removed visit is gone when the page is shown again', async () => {
    // The row is named by the visit's title.
    await shown('button[aria-label="Remove from history: alpha"]', (found) => found.length >= 1, "alpha's remove button");
    await browser.session.execute(
      'document.querySelector(`button[aria-label="Remove from history: ${arguments[0]}"]`).click();',
      'alpha',
    );
    await shown('.history-row .store-row-title', (found) => !found.includes('alpha'), 'alpha to leave the list');
    await open('tovrelin://newtab');
    await shown('.ntp-title', (found) => found.length === 1, 'the New Tab page');
    await open('tovrelin://history');
    const titles = await shown('.history-row .store-row-title', (found) => found.includes('beta'));
    assert.ok(!titles.includes('alpha'), titles.join(', '));
    assert.ok(!(await browser.invoke('get_history')).some((visit) => visit.url === site.pageUrl('alpha')));
  });

  await step('a download shows a chip and a row on the downloads page', async () => {
    await browser.invoke('create_tab', { url: site.url('/file/report.bin') });
    await waitFor('the download to finish', async () =>
      (await browser.invoke('get_downloads')).some((d) => d.fileName === 'report.bin' && d.state === 'done'),
    );
    await shown('.dl-chip-name', (found) => found.includes('report.bin'), 'the chip');
    tab = (await browser.tabs()).find((t) => t.active);
    await open('tovrelin://downloads');
    await shown('.dl-row .store-row-title', (found) => found.includes('report.bin'), 'the row');
    assert.deepEqual(await texts('.dl-row .mf-badge'), ['Done']);
  });

  await step("view source shows the page's markup as text in a tab of its own", async () => {
    const page = await browser.invoke('create_tab', { url: site.pageUrl('delta') });
    await site.waitForLoads('delta');
    await waitFor('the page to settle', async () => !(await browser.tabs()).find((t) => t.id === page.id)?.loading);
    const source = await browser.invoke('view_source');
    assert.equal(source.url, 'tovrelin//viewsource');
    tab = source;
    await shown('.vs-source', (found) => found[0]?.includes('<h1>delta</h1>'), 'the source');
    assert.deepEqual(await texts('.ip-description'), [site.pageUrl('delta')]);
    assert.equal(await browser.session.execute("return document.querySelector('.vs-source').children.length;"), 0);
  });

  await step('an address nothing answers shows the failure page in its tab; "Try again" loads it once it answers', async () => {
    const port = await closedPort(site.host);
    const refused = `http://${site.host}:${port}/page/gone`;
    await open(refused);
    const failed = await waitFor('the tab to fail', async () =>
      (await browser.tabs()).find((t) => t.id === tab.id && t.target.kind === 'failed'),
    );
    assert.deepEqual(failed.target, { kind: 'failed', url: refused, reason: 'offline' });
    await shown('.ip-title', (found) => found[0] === 'Could not connect', 'the failure page');
    assert.deepEqual(await texts('.ip-section-hint'), [refused]);

    const revived = createHttpServer((request, response) => {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end('<!doctype html><title>back again</title><p>Answering now.');
    });
    await new Promise((resolve) => revived.listen(port, site.host, resolve));
    cleanup(() => new Promise((resolve) => revived.close(resolve)));
    await browser.session.execute(
      "[...document.querySelectorAll('.ip-actions button')].find((b) => b.textContent.includes('Try again')).click();",
    );
    await waitFor('the page to load in the same tab', async () => {
      const found = (await browser.tabs()).find((t) => t.id === tab.id);
      return found?.target.kind === 'web' && found.title === 'back again' && !found.loading;
    });
    revived.closeAllConnections?.();
  });

  await step('a site whose certificate cannot be trusted shows the warning failure page', async () => {
    const { key, cert } = testCertificate();
    const untrusted = createHttpsServer({ key, cert }, (request, response) => {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html><title>should not show</title>');
    });
    await new Promise((resolve) => untrusted.listen(0, site.host, resolve));
    cleanup(() => new Promise((resolve) => untrusted.close(resolve)));
    const address = `https://${site.host}:${untrusted.address().port}/`;
    await open(address);
    const failed = await waitFor('the tab to fail', async () =>
      (await browser.tabs()).find((t) => t.id === tab.id && t.target.kind === 'failed'),
    );
    assert.deepEqual(failed.target, { kind: 'failed', url: address, reason: 'insecure' });
    await shown('.ip-title', (found) => found[0] === 'Your connection is not private', 'the warning page');
    untrusted.closeAllConnections?.();
  });

  await step('after a crash the banner says the tabs are open again when they were reopened, and offers them when not', async () => {
    const banner = async () =>
      (await shown('.crash-banner', (found) => found.length === 1, 'the crash banner')).map((text) => text.replace(/\s+/g, ' '));
    await browser.crash();
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    const [restored] = await banner();
    assert.equal(restored, 'Tovrelin did not close properly last time. Your tabs were kept and are open again - nothing was lost. Open history');

    await browser.invoke('set_startup', { startup: 'newTab' });
    // Settings reach the disk a moment after the change; a crash before would lose it.
    await waitFor('settings.json to hold the new startup', () => profile.read('settings.json')?.startup === 'newTab');
    await browser.crash();
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    const [fresh] = await banner();
    // The tabs the new-tab start left closed are kept, and the banner offers them.
    assert.match(fresh, /^Tovrelin did not close properly last time\. The \d+ tabs open then were kept\. Restore tabs Open history$/);
    await browser.quit();
  });
});
