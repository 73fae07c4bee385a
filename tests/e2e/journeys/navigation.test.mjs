// Moving a tab around pages of the local site: typed addresses, back and forward, reload, home,
// a page that moves on by itself, closing and reopening, and the session keeping where each tab
// went. Then what tabs never do: reach this machine's own services by any spelling of its
// addresses, or write a private window's addresses to the browser's output.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('navigating tabs', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tab; // the tab the journey moves around
  let hop;

  // Waits until the tab with `id` shows `want` (url, title, loading) and answers it.
  const settled = (id, want) =>
    waitFor(`${id} to show ${JSON.stringify(want)}`, async () => {
      const found = (await browser.tabs()).find((t) => t.id === id);
      return found && Object.entries(want).every(([key, value]) => found[key] === value) ? found : null;
    });
  const shows = (name) => site.loadsOf(name).length;

  await step('a typed address loads in the tab, which takes the address and the page title', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    tab = await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
    await settled(tab.id, { url: site.pageUrl('alpha'), title: 'alpha', loading: false });
    assert.equal(await browser.invoke('navigate_tab', { tabId: tab.id, url: site.pageUrl('beta') }), null);
    await site.waitForLoads('beta');
    await settled(tab.id, { url: site.pageUrl('beta'), title: 'beta', loading: false });
    await assert.rejects(browser.invoke('navigate_tab', { tabId: tab.id }), /url/);
  });

  await step('back and forward walk the pages of the tab', async () => {
    await browser.invoke('go_back', { tabId: tab.id });
    await site.waitForLoads('alpha', 2);
    await settled(tab.id, { url: site.pageUrl('alpha'), title: 'alpha' });
    await browser.invoke('go_forward', { tabId: tab.id });
    await site.waitForLoads('beta', 2);
    await settled(tab.id, { url: site.pageUrl('beta'), title: 'beta' });
  });

  await step('reload loads the page afresh', async () => {
    const before = shows('beta');
    await browser.invoke('reload_tab', { tabId: tab.id });
    await site.waitForLoads('beta', before + 1);
    assert.equal(site.loadsOf('beta').at(-1).persisted, false);
    await settled(tab.id, { url: site.pageUrl('beta'), loading: false });
  });

  await step('home shows the new-tab page, and back returns to the page', async () => {
    await browser.invoke('go_home', { tabId: tab.id });
    await settled(tab.id, { url: 'tovrelin//newtab', title: 'New Tab', loading: false });
    const before = shows('beta');
    await browser.invoke('go_back', { tabId: tab.id });
    await site.waitForLoads('beta', before + 1);
    await settled(tab.id, { url: site.pageUrl('beta'), title: 'beta' });
  });

  await step('a page that moves on by itself takes its tab along', async () => {
    hop = await browser.invoke('create_tab', { url: site.url('/hop/gamma?to=/page/delta') });
    await site.waitForLoads('delta');
    await settled(hop.id, { url: site.pageUrl('delta'), title: 'delta', loading: false });
    const visited = new Set((await browser.invoke('get_history', {})).map((entry) => entry.url));
    for (const page of ['alpha', 'beta', 'delta']) assert.ok(visited.has(site.pageUrl(page)), `history lacks ${page}`);
  });

  await step('a closed tab comes back with its page', async () => {
    assert.equal(await browser.invoke('close_tab', { tabId: hop.id }), null);
    assert.ok(!(await browser.tabs()).some((t) => t.id === hop.id));
    assert.equal((await browser.invoke('get_closed_tabs'))[0].url, site.pageUrl('delta'));
    const before = shows('delta');
    const reopened = await browser.invoke('reopen_tab');
    assert.equal(reopened.url, site.pageUrl('delta'));
    await site.waitForLoads('delta', before + 1);
    hop = await settled(reopened.id, { url: site.pageUrl('delta'), title: 'delta', loading: false });
  });

  await step('after a restart each tab is back where it went', async () => {
    const urls = (await browser.tabs()).map((t) => t.url);
    assert.deepEqual(urls, ['tovrelin//newtab', site.pageUrl('beta'), site.pageUrl('delta')]);
    await browser.quit();
    const counts = { beta: shows('beta'), delta: shows('delta') };
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    assert.deepEqual(
      (await browser.tabs()).map((t) => t.url),
      urls,
    );
    // A restored tab loads its page when it is first shown.
    for (const tab of await browser.tabs()) {
      const name = tab.url === site.pageUrl('beta') ? 'beta' : tab.url === site.pageUrl('delta') ? 'delta' : null;
      if (!name) continue;
      await browser.invoke('activate_tab', { tabId: tab.id });
      await site.waitForLoads(name, counts[name] + 1);
    }
    await browser.quit();
  });
});

journey("this machine's services and a private window's addresses", async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const browser = track(await Tovrelin.launch(profile));
  await passSetup(browser);
  await browser.ready();

  await step('no spelling of this machine reaches its services, typed or followed from a page', async () => {
    // One listener on every address of this machine (both families where the machine has IPv6).
    const asked = [];
    const local = createServer((request, response) => {
      asked.push(request.headers.host + request.url);
      response.end('<title>local</title>');
    });
    cleanup(() => local.close());
    await new Promise((resolve, reject) => {
      local.once('error', () => local.listen(0, '0.0.0.0', resolve));
      local.listen({ port: 0, host: '::', ipv6Only: false }, resolve);
    });
    const port = local.address().port;
    const spellings = [
      `http://[::ffff:127.0.0.1]:${port}/`,
      `http://[::ffff:7f00:1]:${port}/`,
      `http://[::]:${port}/`,
      `http://[::1]:${port}/`,
      `http://0.0.0.0:${port}/`,
      `http://foo.localhost:${port}/`,
      `http://127.0.0.3:${port}/`,
      `http://127.255.255.254:${port}/`,
      `http://2130706433:${port}/`,
    ];
    const refusals = (address) =>
      browser.log.text.split('\n').filter((line) => line === `[NAV] refuse ${new URL(address).href}`).length;

    const typed = await browser.invoke('create_tab', { url: site.pageUrl('typed-start') });
    await site.waitForLoads('typed-start');
    for (const address of spellings) {
      const before = refusals(address);
      await browser.invoke('navigate_tab', { tabId: typed.id, url: address });
      await waitFor(`the typed ${address} to be refused`, () => refusals(address) > before);
    }

    site.setPage(
      '/reach-local',
      `<!doctype html><title>reach-local</title><script>
const spellings = ${JSON.stringify(spellings)};
let at = 0;
const timer = setInterval(() => {
  if (at === spellings.length) {
    clearInterval(timer);
    fetch('/beacon?page=reach-local-tried', { cache: 'no-store' });
    return;
  }
  location.href = spellings[at++];
}, 60);
</script>`,
    );
    const counts = spellings.map(refusals);
    await browser.invoke('navigate_tab', { tabId: typed.id, url: site.url('/reach-local') });
    await site.waitForLoads('reach-local-tried');
    for (const [i, address] of spellings.entries()) {
      // The engine itself keeps pages away from 0.0.0.0, before the browser is asked.
      if (new URL(address).hostname === '0.0.0.0') continue;
      await waitFor(`the page's ${address} to be refused`, () => refusals(address) > counts[i]);
    }
    assert.deepEqual(asked, []);
    assert.ok(!browser.log.text.split('\n').some((line) => line.startsWith('[NAV] allow') && line.includes(`:${port}/`)));
  });

  await step("a private window's addresses stay out of the browser's output", async () => {
    const label = await browser.invoke('create_private_window');
    await browser.use(label);
    await browser.ready(label);
    const diagnostics = () => browser.log.text.split('\n').filter((line) => /^\[(NAV|LOAD|POPUP)\] /.test(line));
    const before = diagnostics().length;
    site.setPage('/private-start', `<!doctype html><title>private-start</title><script>
addEventListener('load', () => setTimeout(() => { location.href = '/hop/private-hop?to=' + encodeURIComponent('/page/private-end'); }, 50));
</script>`);
    await browser.invoke('create_tab', { url: site.url('/private-start') });
    await site.waitForLoads('private-end');
    await browser.invoke('create_tab', { url: 'http://127.0.0.1:9/private-refused' });
    const written = await waitFor('the private pages’ lines', () => {
      const lines = diagnostics().slice(before);
      return lines.filter((line) => line.startsWith('[LOAD] ')).length >= 3 && lines.some((line) => line.startsWith('[NAV] refuse')) ? lines : null;
    });
    for (const line of written) {
      assert.ok(line.endsWith(' (an address of a private window)'), line);
      assert.ok(!line.includes('private-') && !line.includes('127.0.0.'), line);
    }
    await browser.use('main');
    await browser.quit();
  });
});
