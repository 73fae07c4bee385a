// A popup window has no tab strip: a link to a new window and a plain window.open in its page
// open as tabs of the window that opened the popup. The clicks are the display's real pointer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { journey } from '../lib/journey.mjs';
import { clickPage, clickUntilHeard, passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';
import { searchWindows } from '../lib/window_search.mjs';

// A page of the test site that reports its showings and every click; `body` is its content.
const clickablePage = (name, body) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } .whole { position: fixed; inset: 0; display: block; }</style>
</head><body>
<script>
addEventListener('click', () => fetch('/clicked?page=${name}', { cache: 'no-store' }), true);
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
${body}
</body></html>`;

// A click of the user's into the smallest of the program's windows (the popup, on top of the
// window that opened it).
function clickSmallestWindow(pid) {
  const ids = searchWindows(['--all', '--onlyvisible', '--pid', pid, '--name', '.']);
  let best = null;
  for (const id of ids) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(geometry)[1]);
    const window = { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
    if (!best || window.width * window.height < best.width * best.height) best = window;
  }
  execFileSync('xdotool', ['mousemove', String(best.x + Math.round(best.width / 2)), String(best.y + Math.round(best.height * 0.7)), 'click', '1']);
}

journey("a popup's new windows open as tabs of its opener's window", async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;

  await step('a link to a new window in a popup opens a tab in the window that opened it', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    site.setPage(
      '/opens-popup',
      clickablePage(
        'opens-popup',
        `<div class="whole"></div><script>addEventListener('click', () => { window.open('/in-popup', '', 'width=420,height=320'); }, { once: true });</script>`,
      ),
    );
    site.setPage(
      '/in-popup',
      clickablePage('in-popup', `<a id="link" class="whole" href="/page/from-popup" target="_blank">follow</a>
<script>
const link = document.getElementById('link');
link.addEventListener('click', () => setTimeout(() => link.removeAttribute('href')), { once: true });
</script>`),
    );
    await browser.invoke('create_tab', { url: site.url('/opens-popup') });
    await clickUntilHeard(site, 'opens-popup', () => clickPage(browser.pid));
    const popup = await waitFor('the popup window’s tab', async () =>
      (await browser.invoke('get_open_tabs')).find((t) => t.url === site.url('/in-popup')),
    );
    assert.notEqual(popup.window, 'main');

    await clickUntilHeard(site, 'in-popup', () => clickSmallestWindow(browser.pid));
    await site.waitForLoads('from-popup');
    const opened = await waitFor('the tab showing the popup’s link', async () =>
      (await browser.invoke('get_open_tabs')).find((t) => t.url === site.pageUrl('from-popup')),
    );
    assert.equal(opened.window, 'main');
    assert.ok(browser.log.has(`[POPUP] tab ${site.pageUrl('from-popup')}`));
    await browser.quit();
  });
});
