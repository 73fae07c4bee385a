// Which page a permission request belongs to, in the real program: a page that asks while its
// tab is already loading another site is judged as itself, never as the site being loaded, and
// the pages of a closed window take their waiting requests along.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { CommandError, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Two origins of one site on 127.0.0.2 (one server, two ports). Pages report to /report what
// they see. `/ask?visit=v` asks for the location as soon as it shows; `/ask-later?visit=v` asks
// only when its request to /hold ends, which the journey holds until it lets it go; the engine
// cancels it itself once the tab starts leaving the page (the page can no longer report then,
// but it still asks). `/slow?visit=v` answers only when the journey lets it: until then its
// load has started and not committed.
class TwoOrigins {
  static async start() {
    const sites = new TwoOrigins();
    sites.origins = [];
    for (const server of sites.servers) {
      await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.2', resolve);
      });
      sites.origins.push(`http://127.0.0.2:${server.address().port}`);
    }
    return sites;
  }

  constructor() {
    this.reports = []; // { visit, what, detail }
    this.held = new Map(); // path -> [response]
    this.arrived = new Set(); // paths with a held request
    const handle = (request, response) => {
      const url = new URL(request.url, 'http://127.0.0.2');
      if (url.pathname === '/report') {
        this.reports.push(Object.fromEntries(url.searchParams));
        response.writeHead(204, { 'cache-control': 'no-store' });
        return response.end();
      }
      if (url.pathname === '/hold' || url.pathname === '/slow') {
        const key = `${url.pathname}?${url.searchParams}`;
        this.arrived.add(key);
        if (!this.held.has(key)) this.held.set(key, []);
        this.held.get(key).push(response);
        return undefined;
      }
      return this.page(url, response);
    };
    this.servers = [createServer(handle), createServer(handle)];
  }

  page(url, response) {
    const later = url.pathname === '/ask-later';
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
    response.end(`<!doctype html><html><head><meta charset="utf-8"><title>asks</title></head><body>
<script>
const visit = new URLSearchParams(location.search).get('visit') ?? '';
const report = (what, detail) =>
  fetch('/report?' + new URLSearchParams({ visit, what, detail }), { cache: 'no-store' }).catch(() => {});
const ask = () => {
  navigator.geolocation.getCurrentPosition(() => report('answer', 'position'), (e) => report('answer', 'error ' + e.code));
};
report('shown', location.pathname);
${later ? "fetch('/hold?' + new URLSearchParams({ visit }), { cache: 'no-store' }).catch(() => {}).finally(ask);" : 'ask();'}
</script></body></html>`);
  }

  url(origin, path, visit) {
    return `${origin}${path}?visit=${visit}`;
  }

  find(visit, what) {
    return this.reports.find((r) => r.visit === visit && r.what === what);
  }

  shown(visit) {
    return waitFor(`the page of visit ${visit} to show`, () => this.find(visit, 'shown'));
  }

  arrivedAt(path, visit) {
    return waitFor(`a request for ${path} of visit ${visit}`, () => this.arrived.has(`${path}?visit=${visit}`));
  }

  release(path, visit, html = '') {
    const key = `${path}?visit=${visit}`;
    for (const response of this.held.get(key) ?? []) {
      if (response.writableEnded || response.destroyed) continue;
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(html);
    }
    this.held.delete(key);
  }

  close() {
    for (const responses of this.held.values()) responses.forEach((r) => r.destroy());
    return Promise.all(this.servers.map((server) => new Promise((resolve) => server.close(resolve))));
  }
}

async function rejectsAsGone(browser, id) {
  await assert.rejects(
    browser.invoke('answer_permission', { id, answer: 'allow' }),
    (error) => error instanceof CommandError && /that request is no longer waiting/.test(error.message),
  );
}

journey('a page that asks while its tab loads another site', async ({ step, track, cleanup }) => {
  const sites = await TwoOrigins.start();
  cleanup(() => sites.close());
  const [leaving, arriving] = sites.origins;
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tabId;
  let prompt;

  await step('the site being loaded has a standing "allow" for the location', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('set_site_permission', { origin: arriving, kind: 'geolocation', state: 'allow' });
    tabId = (await browser.invoke('create_tab', { url: sites.url(leaving, '/ask-later', 'old') })).id;
    await sites.shown('old');
    await sites.arrivedAt('/hold', 'old');
  });

  await step('the old page asks after the tab started loading the other site', async () => {
    await browser.invoke('navigate_tab', { tabId, url: sites.url(arriving, '/slow', 'new') });
    await sites.arrivedAt('/slow', 'new');
    sites.release('/hold', 'old');
    const seen = await waitFor('a prompt, or an answer reaching the old page', async () => {
      const prompts = await browser.invoke('permission_prompts');
      if (prompts.length > 0) return { prompts };
      const answer = sites.find('old', 'answer');
      return answer ? { answer } : false;
    });
    // The old page is judged as itself: its own site has no decision, so the user is asked,
    // about that site; the other site's "allow" is not its to use.
    assert.equal(seen.answer, undefined, `the old page heard ${JSON.stringify(seen.answer)}`);
    assert.equal(seen.prompts.length, 1);
    [prompt] = seen.prompts;
    assert.equal(prompt.tabId, tabId);
    assert.equal(prompt.origin, leaving);
    assert.equal(prompt.topLevelOrigin, leaving);
    assert.deepEqual(prompt.kinds, ['geolocation']);
  });

  await step('when the new page commits, the old page\'s request goes with it', async () => {
    sites.release('/slow', 'new', '<!doctype html><title>arrived</title><p>arrived</p>');
    await waitFor('the new page to load', async () => {
      const tab = (await browser.tabs()).find((t) => t.id === tabId);
      return tab && !tab.loading && tab.url.startsWith(arriving) ? tab : false;
    });
    await waitFor('the prompt to go', async () => (await browser.invoke('permission_prompts')).length === 0);
    await rejectsAsGone(browser, prompt.id);
    assert.equal(sites.find('old', 'answer'), undefined);
    const file = await waitFor('permissions.json', () => profile.read('permissions.json'));
    assert.deepEqual(file, { sites: { [arriving]: { geolocation: 'allow' } } });
    await browser.quit();
  });
});

journey('closing a window lets its pages\' waiting requests go', async ({ step, track, cleanup }) => {
  const sites = await TwoOrigins.start();
  cleanup(() => sites.close());
  const [origin] = sites.origins;
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let privateLabel;
  let prompt;

  await step('a private window\'s page waits for an answer', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    await browser.record('permission-changed');
    privateLabel = await browser.invoke('create_private_window');
    await browser.use(privateLabel);
    await browser.ready(privateLabel);
    await browser.invoke('create_tab', { url: sites.url(origin, '/ask', 'private') });
    [prompt] = await waitFor('the prompt', async () => {
      const prompts = await browser.invoke('permission_prompts');
      return prompts.length > 0 ? prompts : false;
    });
    assert.equal(prompt.origin, origin);
  });

  await step('closing the window denies the request and tells the windows', async () => {
    await browser.session.closeWindow();
    await waitFor('the private window to go', async () => !(await browser.labels()).includes(privateLabel));
    await browser.use('main');
    await waitFor('permission-changed in the main window', async () => (await browser.events('permission-changed')).length > 0);
    // Nothing of the closed window's page is left to answer, and no answer can give its site a
    // decision in the ordinary windows' store.
    await rejectsAsGone(browser, prompt.id);
    assert.deepEqual(await browser.invoke('permission_sites'), []);
    assert.equal(profile.read('permissions.json'), null);
    await browser.quit();
  });
});
