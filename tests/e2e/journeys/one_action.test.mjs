// One click of the user's in a page, in the real program: however many addresses of the
// desktop's programs the page asks for in it (thirty window.open of mail addresses, thirty
// frames moved to telephone and magnet addresses), the desktop's program starts once; and a
// page whose click listener opens its own window first does not take the tab of the link the
// user clicked, with the first button or the middle one. The clicks are the display's real
// pointer; the desktop's default application is a stand-in that only writes down what it is
// given.
import assert from 'node:assert/strict';
import { StandInHandler } from '../lib/desktop.mjs';
import { journey } from '../lib/journey.mjs';
import { clickPage, clickUntilHeard, passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page of the test site that tells the site about every click it gets, with any button;
// `body` is its content.
const clickablePage = (name, body) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } .whole { position: fixed; inset: 0; display: block; }
iframe { width: 4px; height: 4px; }</style>
</head><body>
<script>
for (const type of ['click', 'auxclick'])
  addEventListener(type, () => fetch('/clicked?page=${name}', { cache: 'no-store' }), true);
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
${body}
</body></html>`;


journey('one click of the user’s: one program started, and the link clicked opens', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const handler = StandInHandler.install(profile, ['mailto', 'tel', 'magnet']);
  let browser;
  let tab;

  const userClick = (name, button = 1) => clickUntilHeard(site, name, () => clickPage(browser.pid, button));
  const show = async (path) => {
    if (tab) await browser.invoke('navigate_tab', { tabId: tab, url: site.url(path) });
    else tab = (await browser.invoke('create_tab', { url: site.url(path) })).id;
  };

  await step('thirty mail addresses opened in one click start the mail program once', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    site.setPage(
      '/mail-storm',
      clickablePage(
        'mail-storm',
        `<div class="whole"></div>
<script>addEventListener('click', () => {
  for (let i = 0; i < 30; i++) window.open('mailto:storm' + i + '@example.com');
}, { once: true });</script>`,
      ),
    );
    await show('/mail-storm');
    await userClick('mail-storm');
    // Every one but the first is refused: the browser has decided on all of them.
    for (let i = 1; i < 30; i++) await browser.log.waitFor(`[NAV] refuse mailto:storm${i}@example.com`);
    await waitFor('the mail program to be given the first address', () => handler.opened().length > 0);
    assert.deepEqual(handler.opened(), ['mailto:storm0@example.com']);
  });

  await step('thirty frames moved to telephone and magnet addresses in one click start one program', async () => {
    site.setPage(
      '/frame-storm',
      clickablePage(
        'frame-storm',
        `<div class="whole"></div>
<script>
for (let i = 0; i < 30; i++) document.body.append(document.createElement('iframe'));
addEventListener('click', () => {
  for (let i = 0; i < 30; i++) frames[i].location.href = i % 2 ? 'tel:+200' + i : 'magnet:?xt=urn:btih:storm' + i;
}, { once: true });
</script>`,
      ),
    );
    await show('/frame-storm');
    await userClick('frame-storm');
    await waitFor('the frames’ first address to reach the desktop', () => handler.opened().length > 1);
    // The log writes a magnet address without its query: the refusals are counted.
    const magnetsRefused = () => browser.log.text.split('\n').filter((line) => line === '[NAV] refuse magnet:').length;
    await waitFor('the other magnet addresses to be refused', () => magnetsRefused() === 14);
    for (let i = 1; i < 30; i += 2) await browser.log.waitFor(`[NAV] refuse tel:+200${i}`);
    assert.deepEqual(handler.opened(), ['mailto:storm0@example.com', 'magnet:?xt=urn:btih:storm0']);
  });

  for (const [button, name] of [[1, 'click'], [2, 'middle click']]) {
    await step(`a page's own window in the ${name} does not take the tab of the link the user clicked`, async () => {
      const page = `pop-under-${button}`;
      const wanted = `wanted-${button}`;
      site.setPage(
        `/${page}`,
        clickablePage(
          page,
          `<a id="link" class="whole" href="/page/${wanted}" target="_blank">read on</a>
<script>
// The page's window and the link answer the first click only: a click the journey repeats
// because the page's report of the first was slow finds neither.
let advertised = false;
for (const type of ['click', 'auxclick'])
  document.addEventListener(type, () => advertised || (advertised = true, window.open('/page/ad-${button}')), true);
const link = document.getElementById('link');
for (const type of ['click', 'auxclick'])
  link.addEventListener(type, () => setTimeout(() => link.removeAttribute('href')), { once: true });
</script>`,
        ),
      );
      await show(`/${page}`);
      await userClick(page, button);
      await site.waitForLoads(wanted);
      await waitFor('a tab showing the link the user clicked', async () =>
        (await browser.invoke('get_tabs')).find((t) => t.url === site.pageUrl(wanted)),
      );
      await browser.log.waitFor(`[NAV] refuse ${site.pageUrl(`ad-${button}`)}`);
      assert.equal(site.loadsOf(`ad-${button}`).length, 0);
      assert.ok(!(await browser.invoke('get_tabs')).some((t) => t.url === site.pageUrl(`ad-${button}`)));
      const popups = browser.log.text.split('\n').filter((line) => line.startsWith('[POPUP] '));
      assert.deepEqual(popups, [
        ...(button === 2 ? [`[POPUP] tab ${site.pageUrl('wanted-1')}`] : []),
        `[POPUP] tab ${site.pageUrl(wanted)}`,
      ]);
      await browser.invoke('activate_tab', { tabId: tab });
    });
  }

  await step('the browser ends cleanly', async () => {
    await browser.quit();
  });
});
