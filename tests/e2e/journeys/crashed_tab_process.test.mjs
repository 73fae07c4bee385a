// A tab whose page's web process ends: before its first page has come (the server still holds
// the answer) as after, the tab loads the page once more; ending again before it came back, the
// tab shows the crashed-tab page, whose "Try again" loads it. The one try belongs to the load:
// after the user's own Reload, the next crash gets its try too.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { descendants, signal } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page that tells the test site each time it shows.
const slowPage = (name) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title></head>
<body><h1>${name}</h1><script>
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script></body></html>`;

journey('a tab whose page process ends loads it again, and shows the crashed-tab page when that fails', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });

  const browser = track(await Tovrelin.launch(profile));
  await browser.use('main');
  await browser.ready();

  const webProcesses = () => descendants(browser.process).filter((p) => p.comm.startsWith('WebKitWebProces'));
  // The one web process that started since `before` (a list of webProcesses()).
  const newProcess = (before) =>
    waitFor('the page to have a web process of its own', () => {
      const fresh = webProcesses().filter((p) => !before.some((b) => b.pid === p.pid && b.start === p.start));
      return fresh.length === 1 ? fresh[0] : null;
    });
  const asked = (path) => site.requests.filter((p) => p === path).length;
  const tab = async (id) => (await browser.tabs()).find((t) => t.id === id);
  // What the tab strip shows as the tab's name.
  const stripTitle = () =>
    browser.session.execute(`return document.querySelector('.tabs > .tab[aria-selected="true"] .tab-title')?.textContent ?? null;`);
  const failureTitle = () => browser.session.execute(`return document.querySelector('.ip-title')?.textContent.trim() ?? null;`);
  const button = (text) =>
    waitFor(`the button ${text}`, async () => {
      for (const found of await browser.session.findAll('button')) {
        if ((await browser.session.text(found)).trim() === text) return found;
      }
      return null;
    });

  let shown;
  // The web process that shows the page of the first tab.
  let pageProcess;
  await step('the process ends while the server holds the first page: the tab asks for it again and shows it', async () => {
    site.setPage('/slow/first', slowPage('first'));
    site.holdPage('/slow/first');
    const before = webProcesses();
    shown = await browser.invoke('create_tab', { url: site.url('/slow/first') });
    await waitFor('the page to be asked for', () => site.pageAsked('/slow/first'));
    assert.ok(signal(await newProcess(before), 'SIGKILL'));
    const again = webProcesses();
    await waitFor('the page to be asked for again', () => asked('/slow/first') === 2);
    pageProcess = await newProcess(again);
    assert.equal((await tab(shown.id)).loading, true);
    site.answerPage('/slow/first');
    await site.waitForLoads('first');
    await waitFor('the tab to show the page, loaded', async () => {
      const now = await tab(shown.id);
      return !now.loading && now.title === 'first' && now.url === site.url('/slow/first');
    });
    await waitFor('the tab strip to name the page', async () => (await stripTitle()) === 'first');
  });

  await step('ending again before the page came: the crashed-tab page, whose Try again loads it', async () => {
    site.setPage('/slow/second', slowPage('second'));
    site.holdPage('/slow/second');
    let before = webProcesses();
    const second = await browser.invoke('create_tab', { url: site.url('/slow/second') });
    await waitFor('the page to be asked for', () => site.pageAsked('/slow/second'));
    assert.ok(signal(await newProcess(before), 'SIGKILL'));
    before = webProcesses();
    await waitFor('the page to be asked for again', () => asked('/slow/second') === 2);
    assert.ok(signal(await newProcess(before), 'SIGKILL'));
    await waitFor('the crashed-tab page', async () => (await failureTitle()) === 'This page stopped responding');
    const failed = await tab(second.id);
    assert.deepEqual(failed.target, { kind: 'failed', url: site.url('/slow/second'), reason: 'crashed' });
    assert.equal(failed.loading, false);
    assert.equal(await browser.session.execute(`return document.querySelector('.lf-address')?.textContent.trim();`), site.url('/slow/second'));

    site.answerPage('/slow/second');
    await browser.session.click(await button('Try again'));
    await site.waitForLoads('second');
    await waitFor('the tab to show the page', async () => {
      const now = await tab(second.id);
      return !now.loading && now.title === 'second' && now.target.kind === 'web';
    });
    await browser.invoke('close_tab', { tabId: second.id });
  });

  await step("after the user's Reload, the page's next crash gets its own try", async () => {
    await browser.invoke('activate_tab', { tabId: shown.id });
    await waitFor('the page to be shown', async () => (await stripTitle()) === 'first');
    // Its one try went to the crash before it first came: a crash now, without a load of the
    // user's since, would show the crashed-tab page.
    for (let round = 0; round < 2; round++) {
      const loads = site.loadsOf('first').length;
      // The user's Reload: a load of its own, of the same address, in the same process.
      const reload = await waitFor('the Reload button', async () => (await browser.session.findAll('button[aria-label="Reload"]'))[0] ?? null);
      await browser.session.click(reload);
      await site.waitForLoads('first', loads + 1);
      await waitFor('the reload to end', async () => !(await tab(shown.id)).loading);

      const before = webProcesses();
      assert.ok(signal(pageProcess, 'SIGKILL'), `round ${round}: the page's process runs`);
      await site.waitForLoads('first', loads + 2);
      pageProcess = await newProcess(before);
      await waitFor('the tab to show the page again', async () => {
        const now = await tab(shown.id);
        return !now.loading && now.target.kind === 'web' && now.title === 'first';
      });
    }
  });
});
