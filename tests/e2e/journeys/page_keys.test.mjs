// Escape in the real program: it stops a tab while its page loads, and otherwise goes to the page
// (whose own dialogs and menus close with it). The keys and the click that puts the keyboard in
// the page are the display's own.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { journey } from '../lib/journey.mjs';
import { clickPage, passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('Escape goes to the page, and stops the tab while it loads', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // A server that takes requests and never answers them: a load of it goes on until stopped.
  const held = [];
  const stalling = createServer((request, response) => held.push(response));
  cleanup(() => {
    for (const response of held) response.destroy();
    stalling.close();
  });
  await new Promise((resolve) => stalling.listen(0, '127.0.0.2', resolve));
  const stallUrl = `http://127.0.0.2:${stalling.address().port}/stall`;
  let browser;
  let tab;
  const tabOf = async () => (await browser.invoke('get_tabs')).find((t) => t.id === tab);

  await step('Escape in a page that has loaded reaches the page', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    site.setPage(
      '/keys',
      `<!doctype html><html><head><title>keys</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body>
<script>
addEventListener('pageshow', () => fetch('/beacon?page=keys', { cache: 'no-store' }));
addEventListener('click', () => fetch('/clicked?page=keys', { cache: 'no-store' }), true);
let escapes = 0;
addEventListener('keydown', (e) => { if (e.key === 'Escape') fetch('/beacon?page=escape-' + ++escapes, { cache: 'no-store' }); });
</script></body></html>`,
    );
    tab = (await browser.invoke('create_tab', { url: site.url('/keys') })).id;
    await site.waitForLoads('keys');
    await waitFor('the tab to finish loading', async () => (await tabOf()).loading === false);
    // The user's click puts the keyboard in the page.
    await waitFor(
      'a click of the user’s to reach the page',
      () => {
        if (site.clicksOf('keys') > 0) return true;
        clickPage(browser.pid);
        return false;
      },
      { interval: 1000 },
    );
    execFileSync('xdotool', ['key', 'Escape']);
    await site.waitForLoads('escape-1');
  });

  await step('Escape while the tab loads stops it, and the page shown does not get the key', async () => {
    await browser.invoke('navigate_tab', { tabId: tab, url: stallUrl });
    await waitFor('the held request', () => held.length === 1);
    await waitFor('the tab to be loading', async () => (await tabOf()).loading === true);
    execFileSync('xdotool', ['key', 'Escape']);
    await waitFor('the load to stop', async () => (await tabOf()).loading === false);
    // The next Escape reaches the page, which counts them: keys arrive in order, so had the one
    // that stopped the load reached it too, this one would be its third.
    execFileSync('xdotool', ['key', 'Escape']);
    await waitFor('the page to hear the next Escape', () => site.loadsOf('escape-2').length + site.loadsOf('escape-3').length > 0);
    assert.deepEqual([1, 2, 3].map((n) => site.loadsOf(`escape-${n}`).length), [1, 1, 0]);
    await browser.quit();
  });
});
