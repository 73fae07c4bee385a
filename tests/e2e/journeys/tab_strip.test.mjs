// The tab strip in the real program: a page that plays aloud marks its tab (the engine tells of
// the tab's sound, not the page) and the mark follows the sound, muted or not; a right click on a tab pops
// the browser's own menu under the pointer, whose items pin the tab and move it to a new window.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { journey } from '../lib/journey.mjs';
import { clickPage, clickUntilHeard, passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

const byUrl = (tabs, url) => tabs.find((t) => t.url === url);

journey('a page that plays marks its tab', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  // The tone plays until the journey ends it: the steps while it plays take what time they take.
  const url = site.url('/sound/tune');

  await step('a page plays a tone at the user\'s click: its tab shows the audio button', async () => {
    // The engine marks only what its sound output plays: the session's own silent one, so the
    // mark does not hang on what this machine has for sound.
    assert.ok(process.env.PULSE_SERVER, 'the session has no sound output of its own (scripts/with-session.sh starts one)');
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    // A page whose video claims to play with data ahead, silently: it gets no mark.
    site.setPage(
      '/liar',
      `<!doctype html><html><head><title>liar</title></head><body><script>
const v = document.createElement('video');
Object.defineProperty(v, 'paused', { get: () => false });
Object.defineProperty(v, 'readyState', { get: () => 4 });
document.body.appendChild(v);
addEventListener('pageshow', () => fetch('/beacon?page=liar', { cache: 'no-store' }));
</script></body></html>`,
    );
    await browser.invoke('create_tab', { url: site.url('/liar') });
    await site.waitForLoads('liar');
    await browser.invoke('create_tab', { url });
    await clickUntilHeard(site, 'tune', () => clickPage(browser.pid));
    await waitFor('the tab to be marked as playing', async () => byUrl(await browser.tabs(), url)?.audio === true);
    await waitFor('the strip to show the audio button', () =>
      browser.session.execute("return document.querySelector('.tab-audio')?.getAttribute('aria-label') ?? null;").then((label) => label === 'Mute tab'),
    );
  });

  await step("the tab's audio button mutes the tab", async () => {
    await browser.session.click(await browser.session.find('.tab-audio'));
    await waitFor('the tab to be muted', async () => byUrl(await browser.tabs(), url)?.muted === true);
    const { label } = byUrl(await browser.tabs(), url);
    await browser.log.waitFor(`[TRACE] view ${label} muted`);
    // Muted, the tab still plays: its mark stays, to unmute it.
    await waitFor('the button to offer unmuting', () =>
      browser.session.execute("return document.querySelector('.tab-audio')?.getAttribute('aria-label') ?? null;").then((label) => label === 'Unmute tab'),
    );
  });

  await step('when the tone ends the mark goes, and a browser at rest sends nothing more', async () => {
    site.endSound('tune');
    await waitFor('the mark to go', async () => byUrl(await browser.tabs(), url)?.audio === false);
    await waitFor('the strip to drop the audio button', () => browser.session.execute("return document.querySelector('.tab-audio') === null;"));
    await browser.record('tabs-changed');
    // A while later: nothing changed, so nothing is sent, and the silent page has no mark.
    await sleep(4500);
    assert.deepEqual(await browser.events('tabs-changed'), []);
    assert.equal(byUrl(await browser.tabs(), site.url('/liar')).audio, false);
    await browser.quit();
  });
});

// The native menu takes the keyboard while it is up: the user walks its items with the arrow keys.
function chooseMenuItem(position) {
  for (let i = 0; i < position; i++) execFileSync('xdotool', ['key', 'Down']);
  execFileSync('xdotool', ['key', 'Return']);
}

async function rightClick(browser, css) {
  const at = await pointOnScreen(browser, browser.label, css);
  const shown = browser.log.text.split(`call show_tab_menu from ${browser.label}: ok`).length;
  execFileSync('xdotool', ['mousemove', '--sync', String(at.x), String(at.y), 'click', '3']);
  await waitFor('the tab menu to be shown', () => browser.log.text.split(`call show_tab_menu from ${browser.label}: ok`).length > shown);
  // Let the menu map and take the keyboard.
  await sleep(400);
}

journey('the tab menu under the pointer', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  await step('a right click on a tab and "Pin tab" pin it at the front of the strip', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await browser.invoke('create_tab', { url: site.pageUrl('beta') });
    await site.waitForLoads('beta');
    await waitFor('the strip to draw three tabs', () => browser.session.execute("return document.querySelectorAll('.tabs > .tab').length === 3;"));
    await rightClick(browser, '.tabs > .tab:nth-child(2)');
    // Duplicate, Pin tab, …
    chooseMenuItem(2);
    const tabs = await waitFor('the tab to be pinned', async () => {
      const now = await browser.tabs();
      return now[0]?.url === site.pageUrl('alpha') && now[0].pinned ? now : null;
    });
    assert.deepEqual(
      tabs.map((t) => [t.url, t.pinned]),
      [
        [site.pageUrl('alpha'), true],
        ['tovrelin//newtab', false],
        [site.pageUrl('beta'), false],
      ],
    );
    await waitFor('the strip to draw it pinned first', () => browser.session.execute("return document.querySelector('.tabs > .tab')?.classList.contains('tab-pinned') ?? false;"));
  });

  await step('"Move tab to new window" opens a window of its own with the tab, still pinned', async () => {
    await rightClick(browser, '.tabs > .tab:nth-child(1)');
    // Duplicate, Unpin tab, Mute site, New tab group, Close other tabs, Close tabs to the right,
    // Move tab to new window, …
    chooseMenuItem(7);
    const label = await waitFor('a new window', async () => (await browser.labels()).find((l) => l !== 'main'));
    await browser.use(label);
    await browser.ready(label);
    const moved = await waitFor('the tab in the new window', async () => {
      const tabs = await browser.tabs();
      return tabs.length === 1 && tabs[0].url === site.pageUrl('alpha') ? tabs[0] : null;
    });
    assert.equal(moved.pinned, true);
    assert.equal(moved.active, true);
    await site.waitForLoads('alpha', 2);
    await browser.use('main');
    assert.deepEqual(
      (await browser.tabs()).map((t) => t.url),
      ['tovrelin//newtab', site.pageUrl('beta')],
    );
    await browser.quit();
  });
});
