// Site permissions in the real program: a page asks for notifications, the window shows the
// prompt, the user's answer reaches the page and is remembered for the site; a private window's
// answers live only as long as its private windows. (The engine itself refuses notifications to
// private pages, so the private window's page asks for the location.)
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { journey } from '../lib/journey.mjs';
import { clickPage, passSetup } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Pages on 127.0.0.2 that report when they are shown and, at the first click (the engine lets
// a page ask for notifications only from a user's gesture), ask for notifications and report
// the answer.
class AskingSite {
  static async start() {
    const site = new AskingSite();
    await new Promise((resolve, reject) => {
      site.server.once('error', reject);
      site.server.listen(0, '127.0.0.2', resolve);
    });
    site.origin = `http://127.0.0.2:${site.server.address().port}`;
    return site;
  }

  constructor() {
    this.reports = []; // { visit, what: 'shown' | 'answer', permission }
    this.server = createServer((request, response) => {
      const url = new URL(request.url, 'http://127.0.0.2');
      if (url.pathname === '/report') {
        this.reports.push(Object.fromEntries(url.searchParams));
        response.writeHead(204, { 'cache-control': 'no-store' });
        return response.end();
      }
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.end(`<!doctype html><html><head><meta charset="utf-8"><title>asks</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body>
<script>
const visit = new URLSearchParams(location.search).get('visit') ?? '';
const report = (what, permission) =>
  fetch('/report?' + new URLSearchParams({ visit, what, permission }), { cache: 'no-store' });
report('shown', Notification.permission);
if (visit.startsWith('play')) {
  // Whether the site may start media shows at once: a play() the browser lets through unpauses
  // the element before anything loads. What the media does later is the engine's: right after
  // a page whose own media was still starting, the next page's element sometimes never finishes
  // (or never starts) loading, so its play() never settles; the page after it plays again.
  const video = document.createElement('video');
  video.src = '/no-such.webm';
  const settled = video.play();
  report('play', video.paused ? 'held' : 'unpaused');
  settled.catch((e) => report('refused', e.name));
}
addEventListener('click', () => {
  if (visit.startsWith('geo')) {
    navigator.geolocation.getCurrentPosition(() => report('answer', 'position'), (e) => report('answer', 'error ' + e.code));
  } else {
    Notification.requestPermission().then((answer) => report('answer', answer));
  }
}, { once: true });
</script></body></html>`);
    });
  }

  url(visit) {
    return `${this.origin}/ask?visit=${visit}`;
  }

  find(visit, what) {
    return this.reports.find((r) => r.visit === visit && r.what === what);
  }

  shown(visit) {
    return waitFor(`the page of visit ${visit} to show`, () => this.find(visit, 'shown'));
  }

  answer(visit) {
    return waitFor(`the page of visit ${visit} to hear its answer`, () => this.find(visit, 'answer'));
  }

  close() {
    return new Promise((resolve) => this.server.close(resolve));
  }
}

// Clicks the page until it has asked: a prompt waits in the window, or the page heard its answer.
async function askFromPage(browser, site, visit) {
  await site.shown(visit);
  return waitFor(`the page of visit ${visit} to ask`, async () => {
    const prompts = await browser.invoke('permission_prompts');
    if (prompts.length > 0 || site.find(visit, 'answer')) return prompts;
    clickPage(browser.pid);
    return false;
  });
}

journey('a site asks for notifications', async ({ step, track, cleanup }) => {
  const site = await AskingSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tabId;
  let privateLabel;

  const textOf = (css) =>
    browser.session.execute('return document.querySelector(arguments[0])?.textContent?.trim() ?? null;', css);
  // The interface's own button with that text, clicked as the user clicks it.
  const clickButton = async (css, text) => {
    const buttons = await browser.session.findAll(css);
    for (const button of buttons) {
      if ((await browser.session.text(button)).trim() === text) return browser.session.click(button);
    }
    throw new Error(`no button "${text}" in ${css}`);
  };

  await step('a page that asks shows a prompt for its site', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    tabId = (await browser.invoke('create_tab', { url: site.url('1') })).id;
    const prompts = await askFromPage(browser, site, '1');
    assert.deepEqual(prompts, [
      {
        id: prompts[0].id,
        tabId,
        origin: site.origin,
        topLevelOrigin: site.origin,
        thirdParty: false,
        kinds: ['notifications'],
        phrases: ['send you notifications'],
      },
    ]);
  });

  await step('the window shows the prompt row, and "Allow" lets the page see granted', async () => {
    assert.equal(
      await waitFor('the prompt row', () => textOf('.permission-prompt-ask')),
      `${site.origin} wants to send you notifications`,
    );
    await clickButton('.permission-prompt-actions button', 'Allow');
    assert.equal((await site.answer('1')).permission, 'granted');
    await waitFor('the prompt row to go', async () => (await textOf('.permission-prompt-ask')) === null);
    assert.deepEqual(await browser.invoke('permission_prompts'), []);
    const file = await waitFor('permissions.json', () => profile.read('permissions.json'));
    assert.deepEqual(file, { sites: { [site.origin]: { notifications: 'allow' } } });
  });

  await step('after a reload the page is granted without asking', async () => {
    await browser.invoke('navigate_tab', { tabId, url: site.url('2') });
    assert.deepEqual(await askFromPage(browser, site, '2'), []);
    assert.equal((await site.answer('2')).permission, 'granted');
  });

  await step('the settings page lists the site with its decision', async () => {
    const settingsTab = await browser.invoke('create_tab', { url: 'tovrelin://settings' });
    assert.equal(
      await waitFor('the site in the settings', () => textOf('#settings-permissions .ip-site-origin')),
      site.origin,
    );
    assert.equal(await textOf('#settings-permissions .ip-site-decisions'), 'Notifications: Allowed');
    await browser.invoke('close_tab', { tabId: settingsTab.id });
    await browser.invoke('activate_tab', { tabId });
  });

  await step('a page left before the answer takes its request along', async () => {
    await browser.invoke('navigate_tab', { tabId, url: site.url('geo-m1') });
    const [prompt] = await askFromPage(browser, site, 'geo-m1');
    await browser.invoke('navigate_tab', { tabId, url: site.url('geo-m2') });
    await site.shown('geo-m2');
    await waitFor('the prompt to go', async () => (await browser.invoke('permission_prompts')).length === 0);
    await assert.rejects(browser.invoke('answer_permission', { id: prompt.id, answer: 'allow' }), /that request is no longer waiting/);
    assert.deepEqual(profile.read('permissions.json'), { sites: { [site.origin]: { notifications: 'allow' } } });
  });

  await step('a private window asks anew and keeps its answer to itself', async () => {
    privateLabel = await browser.invoke('create_private_window');
    await browser.use(privateLabel);
    await browser.ready(privateLabel);
    await browser.invoke('create_tab', { url: site.url('geo-p1') });
    const [prompt] = await askFromPage(browser, site, 'geo-p1');
    assert.deepEqual(prompt.kinds, ['geolocation']);
    await waitFor('the prompt row', () => textOf('.permission-prompt-ask'));
    await clickButton('.permission-prompt-actions button', 'Block');
    assert.equal((await site.answer('geo-p1')).permission, 'error 1'); // PERMISSION_DENIED
    assert.deepEqual(await browser.invoke('permission_sites'), [site.origin]);
    const records = await browser.invoke('site_permissions', { origin: site.origin });
    assert.deepEqual(records.slice(2, 4).map((r) => r.state), ['block', 'ask']);
    assert.deepEqual(profile.read('permissions.json'), { sites: { [site.origin]: { notifications: 'allow' } } });
  });

  await step('the private decisions go with the last private window', async () => {
    await browser.session.closeWindow();
    await waitFor('the private window to go', async () => !(await browser.labels()).includes(privateLabel));
    await browser.use('main');
    const next = await browser.invoke('create_private_window');
    await browser.use(next);
    assert.deepEqual(await browser.invoke('permission_sites'), []);
    assert.equal((await browser.invoke('site_permissions', { origin: site.origin }))[2].state, 'ask');
    await browser.use('main');
    const records = await browser.invoke('site_permissions', { origin: site.origin });
    assert.deepEqual(records.slice(2, 4).map((r) => r.state), ['ask', 'allow']);
  });

  await step('a site whose autoplay is blocked cannot start media by itself', async () => {
    const played = (visit) => waitFor(`the page of visit ${visit} to try playing`, () => site.find(visit, 'play'));
    await browser.invoke('set_site_permission', { origin: site.origin, kind: 'autoplay', state: 'block' });
    await browser.invoke('navigate_tab', { tabId, url: site.url('play-1') });
    assert.equal((await played('play-1')).permission, 'held');
    assert.equal((await waitFor('the refusal of visit play-1', () => site.find('play-1', 'refused'))).permission, 'NotAllowedError');
    await browser.invoke('reset_site_permission', { origin: site.origin, kind: 'autoplay' });
    await browser.invoke('navigate_tab', { tabId, url: site.url('play-2') });
    assert.equal((await played('play-2')).permission, 'unpaused');
    assert.notEqual(site.find('play-2', 'refused')?.permission, 'NotAllowedError');
    await browser.quit();
  });
});
