// What a page may ask of the browser, in the real program: a download it starts by itself with a
// name longer than the file system takes lands under a shortened name and the browser goes on;
// it cannot start the desktop's programs on its own, while the user's click on its mail link
// does; its new windows open web addresses only, never a search or one of the browser's own
// pages; a link to a new window and a plain window.open open tabs, and only a window.open that
// asks for a size opens a popup window; a muted tab's pages stay muted as they load and reload.
// The user's clicks are the display's real pointer; the desktop's default application is a
// stand-in that only writes down what it is given.
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { basename } from 'node:path';
import { StandInHandler } from '../lib/desktop.mjs';
import { journey } from '../lib/journey.mjs';
import { clickPage, clickUntilHeard, passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

// An address as the browser's diagnostic lines print it: without its query and fragment.
const logged = (address) => address.replace(/[?#].*$/, '');

// A page of the test site that tells the site about every click it gets; `body` is its content.
function clickablePage(name, body) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } .whole { position: fixed; inset: 0; display: block; }</style>
</head><body>
<script>
addEventListener('click', () => fetch('/clicked?page=${name}', { cache: 'no-store' }), true);
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
${body}
</body></html>`;
}

// The whole page is one link, which answers the first click only.
const wholeLink = (href, extra = '') => `<a id="link" class="whole" href="${href}" ${extra}>follow</a>
<script>
const link = document.getElementById('link');
link.addEventListener('click', () => setTimeout(() => link.removeAttribute('href')), { once: true });
</script>`;

// The whole page runs `action` at the first click.
const wholeAction = (action) => `<div class="whole"></div>
<script>addEventListener('click', () => { ${action} }, { once: true });</script>`;

// Clicks the page `name` as the user does, until the page has told of the click.
const userClick = (browser, site, name) => clickUntilHeard(site, name, () => clickPage(browser.pid));

journey('what a page may ask of the browser', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const handler = StandInHandler.install(profile, ['mailto', 'tel', 'magnet']);
  let browser;
  let opener;

  const tabUrls = async () => (await browser.invoke('get_tabs')).map((t) => t.url);
  const openTabs = () => browser.invoke('get_open_tabs');

  await step('a download the page starts by itself with a 300-character name lands shortened', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    const name = 'A'.repeat(300) + '.txt';
    await browser.invoke('create_tab', { url: site.url(`/hop/leaving?to=${encodeURIComponent('/file/' + name)}`) });
    const record = await waitFor('the download to finish', async () =>
      (await browser.invoke('get_downloads')).find((d) => d.state !== 'running'),
    );
    assert.equal(record.state, 'done', JSON.stringify(record));
    // The longest name the file system takes, less room for the engine's partial-file ending,
    // keeping the extension.
    assert.equal(record.fileName, 'A'.repeat(240) + '.txt');
    assert.equal(basename(record.path), record.fileName);
    assert.equal(statSync(record.path).size, 4096);
    // The browser goes on: a page still loads.
    await browser.invoke('create_tab', { url: site.pageUrl('still-going') });
    await site.waitForLoads('still-going');
  });

  await step("a page cannot start the desktop's programs; the user's click on its mail link does", async () => {
    site.setPage(
      '/launcher',
      clickablePage(
        'launcher',
        `<iframe srcdoc="<script>location.href = 'mailto:frame@example.com'</script>"></iframe>
<iframe src="magnet:?xt=urn:btih:frame"></iframe>
${wholeLink('mailto:clicked@example.com')}
<script>
// The tries start once the page has loaded: a navigation started before that, even one the
// browser refuses, ends the page's load in the engine, and its load and pageshow never come.
addEventListener('load', () => {
  let tries = 0;
  const timer = setInterval(() => {
    location.href = ['mailto:page@example.com', 'tel:+10001', 'magnet:?xt=urn:btih:page'][tries % 3];
    if (++tries === 9) {
      clearInterval(timer);
      setTimeout(() => fetch('/beacon?page=launcher-tried', { cache: 'no-store' }), 100);
    }
  }, 30);
});
</script>`,
      ),
    );
    opener = (await browser.invoke('create_tab', { url: site.url('/launcher') })).id;
    await site.waitForLoads('launcher-tried');
    for (const refused of ['mailto:frame@example.com', 'mailto:page@example.com', 'tel:+10001', 'magnet:?xt=urn:btih:page']) {
      await browser.log.waitFor(`[NAV] refuse ${logged(refused)}`);
    }
    assert.deepEqual(handler.opened(), []);

    await userClick(browser, site, 'launcher');
    await waitFor('the mail program to be given the address', () => handler.opened().length > 0);
    await sleep(500);
    assert.deepEqual(handler.opened(), ['mailto:clicked@example.com']);
    assert.equal((await browser.invoke('get_tabs')).find((t) => t.id === opener).url, site.url('/launcher'));
  });

  await step("a page's new windows open web addresses only: never a search, never the browser's own page", async () => {
    const odd = ['mailto:new@example.com', 'file:///etc/hostname', 'data:text/html,hello', 'tovrelin://settings', 'tovrelin-custom:open?x=1'];
    site.setPage(
      '/opens-odd',
      clickablePage(
        'opens-odd',
        wholeAction(`for (const address of ${JSON.stringify(odd)}) window.open(address);
window.open('/page/web-after-odd');`),
      ),
    );
    await browser.invoke('navigate_tab', { tabId: opener, url: site.url('/opens-odd') });
    const before = await tabUrls();
    await userClick(browser, site, 'opens-odd');
    // The web address that followed the others opens: the click was taken as the user's.
    await site.waitForLoads('web-after-odd');
    await sleep(500);
    const added = (await tabUrls()).filter((url) => !before.includes(url));
    assert.deepEqual(added, [site.pageUrl('web-after-odd')]);
    assert.ok((await openTabs()).every((t) => t.window === 'main'));
    const popupLines = browser.log.text.split('\n').filter((line) => line.startsWith('[POPUP] '));
    assert.deepEqual(popupLines, [`[POPUP] tab ${site.pageUrl('web-after-odd')}`]);
    for (const address of odd.filter((a) => !a.startsWith('mailto:'))) assert.ok(browser.log.has(`[NAV] refuse ${logged(address)}`), address);
    // The mail address goes the way of a mail link the user clicked.
    await waitFor('the mail program to be given the new window’s address', () => handler.opened().includes('mailto:new@example.com'));
    assert.deepEqual(handler.opened(), ['mailto:clicked@example.com', 'mailto:new@example.com']);
  });

  await step('a link to a new window and a plain window.open open tabs; a sized window.open a popup window', async () => {
    const newTabFor = async (name) => {
      await site.waitForLoads(name);
      const tab = await waitFor(`a tab showing ${name}`, async () => (await browser.invoke('get_tabs')).find((t) => t.url === site.pageUrl(name)));
      assert.ok(tab.active);
      assert.ok((await openTabs()).every((t) => t.window === 'main'), 'no window opened');
    };

    site.setPage('/blank-link', clickablePage('blank-link', wholeLink('/page/by-link', 'target="_blank"')));
    await browser.invoke('activate_tab', { tabId: opener });
    await browser.invoke('navigate_tab', { tabId: opener, url: site.url('/blank-link') });
    await userClick(browser, site, 'blank-link');
    await newTabFor('by-link');

    site.setPage('/open-plain', clickablePage('open-plain', wholeAction("window.open('/page/by-open');")));
    await browser.invoke('activate_tab', { tabId: opener });
    await browser.invoke('navigate_tab', { tabId: opener, url: site.url('/open-plain') });
    await userClick(browser, site, 'open-plain');
    await newTabFor('by-open');

    site.setPage('/open-sized', clickablePage('open-sized', wholeAction("window.open('/page/by-sized-open', '', 'width=420,height=320');")));
    await browser.invoke('activate_tab', { tabId: opener });
    await browser.invoke('navigate_tab', { tabId: opener, url: site.url('/open-sized') });
    const tabsBefore = (await browser.invoke('get_tabs')).length;
    await userClick(browser, site, 'open-sized');
    await site.waitForLoads('by-sized-open');
    const popup = await waitFor('the popup window’s tab', async () =>
      (await openTabs()).find((t) => t.url === site.pageUrl('by-sized-open')),
    );
    assert.notEqual(popup.window, 'main');
    assert.equal((await browser.invoke('get_tabs')).length, tabsBefore, 'no tab in the opener’s window');
    assert.ok(browser.log.has(`[POPUP] window ${site.pageUrl('by-sized-open')}`));
    assert.ok(browser.log.has(`[POPUP] tab ${site.pageUrl('by-link')}`));
    assert.ok(browser.log.has(`[POPUP] tab ${site.pageUrl('by-open')}`));
  });

  await step('a muted tab stays muted as its pages load and reload', async () => {
    // The engine mutes the tab's whole view, which stays muted through its loads; the pages
    // themselves are never touched (their elements are not muted, and cannot unmute the view).
    const tab = (await browser.invoke('create_tab', { url: site.url('/media/first') })).id;
    await waitFor('the first page to report its media', () => site.mutedOf('first', 1)?.join() === 'false,false');
    assert.equal(await browser.invoke('set_tab_muted', { tabId: tab, muted: true }), true);
    await browser.log.waitFor(`[TRACE] view ${tab} muted`);

    await browser.invoke('navigate_tab', { tabId: tab, url: site.url('/media/second') });
    await site.waitForLoads('second');
    await browser.invoke('reload_tab', { tabId: tab });
    await site.waitForLoads('second', 2);
    assert.equal((await browser.invoke('get_tabs')).find((t) => t.id === tab).muted, true);
    assert.equal(browser.log.has(`[TRACE] view ${tab} unmuted`), false);
    assert.equal(site.mutedOf('second', 2).join(), 'false,false');

    assert.equal(await browser.invoke('set_tab_muted', { tabId: tab, muted: false }), false);
    await browser.log.waitFor(`[TRACE] view ${tab} unmuted`);
    await browser.quit();
  });
});
