// What a page can do to the whole browser, tried with the display's real keys and pointer under a
// window manager: a page's print() shows no dialog on its own, only on the user's click, and none
// again once the user said no; a print dialog holds only its own window, whose neighbour takes the
// user's keys meanwhile; one click opens one window however many the page asks for; a tab a page
// opened that closes itself in the background leaves the user where the user is; a tab a page
// opened is the user's once the user used it, and the page no longer closes it.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard, windowTitles } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page of the test site that reports its showings and every click; `onClick` runs on a click,
// after its report; `script` runs at once.
const page = (name, { onClick = '', script = '' } = {}) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body><p>${name}</p>
<script>
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
addEventListener('click', () => { fetch('/clicked?page=${name}', { cache: 'no-store' }); ${onClick} }, true);
${script}
</script></body></html>`;

journey('a page does nothing to the browser but on the user’s own action', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  const titles = () => windowTitles(browser.pid, desktop.env()) ?? [];
  const printDialogs = () => titles().filter((title) => title === 'Print');
  const tabsOf = async (window) => (await browser.invoke('get_open_tabs')).filter((t) => t.window === window);
  // Each print() the page tried is told to the site as a click of the page `print-tries`.
  const tries = () => site.clicksOf('print-tries');

  await step('a page printing in a loop shows no dialog until the user clicks it, and none after the user said no', async () => {
    site.setPage('/prints', page('prints', {
      script: "setInterval(() => { print(); fetch('/clicked?page=print-tries', { cache: 'no-store' }); }, 300);",
    }));
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    const tab = (await browser.invoke('create_tab', { url: site.url('/prints') })).id;
    await site.waitForLoads('prints');
    await waitFor('the page to have printed three times', () => tries() >= 3);
    assert.deepEqual(printDialogs(), [], 'a print dialog opened on the page’s own');

    await clickUntilHeard(site, 'prints', () => desktop.clickPage(browser.pid));
    await waitFor('the print dialog the user’s click let the page open', () => printDialogs().length === 1);
    await waitFor('the dialog to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && desktop.xdotool('getwindowname', active).trim() === 'Print';
    });
    desktop.key('Escape');
    await waitFor('the dialog to close', () => printDialogs().length === 0);
    const after = tries();
    await waitFor('the page to have printed three times more', () => tries() >= after + 3);
    assert.deepEqual(printDialogs(), [], 'the page’s print came back after the user said no');
    // The user's keys work: the tab closes.
    desktop.key('ctrl+w');
    await waitFor('the printing tab to close', async () => !(await browser.tabs()).some((t) => t.id === tab));
  });

  await step('one click opens one window, however many the page asks for', async () => {
    // Each popup tells of its showing and closes itself.
    site.setPage('/many', page('many', { script: "fetch('/clicked?page=many-shown', { cache: 'no-store' }).finally(() => window.close());" }));
    site.setPage('/opens-many', page('opens-many', {
      onClick: "for (let i = 0; i < 200; i++) window.open('/many', '', 'width=300,height=200');",
    }));
    await browser.invoke('create_tab', { url: site.url('/opens-many') });
    await clickUntilHeard(site, 'opens-many', () => desktop.clickPage(browser.pid));
    const clicks = site.clicksOf('opens-many');
    await waitFor('the popup of each click to show', () => site.clicksOf('many-shown') >= clicks);
    const lines = browser.log.text.split('\n');
    assert.equal(lines.filter((line) => line.startsWith('[POPUP] window')).length, clicks);
    assert.ok(lines.filter((line) => line === `[NAV] refuse ${site.url('/many')}`).length >= 199 * clicks);
    await waitFor('the popups to close themselves', () => desktop.windowsOf(browser.pid).length === 1);
    assert.equal(site.clicksOf('many-shown'), clicks);
  });

  await step('a tab a page opened that closes itself in the background leaves the user’s tab in front', async () => {
    site.setPage('/closer', page('closer', {
      script: "setInterval(() => fetch('/go-close', { cache: 'no-store' }).then((r) => { if (r.ok) window.close(); }), 200);",
    }));
    site.setPage('/opens-closer', page('opens-closer', { onClick: "window.open('/closer');" }));
    const reading = (await browser.invoke('create_tab', { url: site.pageUrl('reading') })).id;
    const opener = (await browser.invoke('create_tab', { url: site.url('/opens-closer') })).id;
    await clickUntilHeard(site, 'opens-closer', () => desktop.clickPage(browser.pid));
    await site.waitForLoads('closer');
    const closer = await waitFor('the page’s tab in front', async () => (await browser.tabs()).find((t) => t.active && t.url === site.url('/closer')));
    // The user goes on reading another tab; the page's tab closes itself meanwhile.
    await browser.invoke('activate_tab', { tabId: reading });
    site.setPage('/go-close', 'go', 'text/plain');
    await waitFor('the page’s tab to close', async () => !(await browser.tabs()).some((t) => t.id === closer.id));
    const active = (await browser.tabs()).find((t) => t.active);
    assert.equal(active.id, reading, 'the window switched to the tab of the page that opened it');
    assert.notEqual(active.id, opener);
  });

  await step('a tab a page opened that the user used is the user’s: the page no longer closes it', async () => {
    site.setPage('/closes-later', page('closes-later', {
      script: "setInterval(() => fetch('/close-now', { cache: 'no-store' }).then((r) => { if (r.ok) window.close(); }), 200);",
    }));
    site.setPage('/opens-later', page('opens-later', { onClick: "window.open('/closes-later');" }));
    await browser.invoke('create_tab', { url: site.url('/opens-later') });
    await clickUntilHeard(site, 'opens-later', () => desktop.clickPage(browser.pid));
    await site.waitForLoads('closes-later');
    const opened = await waitFor('the page’s tab in front', async () => (await browser.tabs()).find((t) => t.active && t.url === site.url('/closes-later')));
    // The user goes to a page of the browser's in the tab, and back: the page is shown anew, in
    // a view on its first page, which the engine lets a script close.
    desktop.key('ctrl+l');
    desktop.type('tovrelin://history');
    desktop.key('Return');
    await waitFor('the history page in the tab', async () => (await browser.tabs()).find((t) => t.id === opened.id)?.url === 'tovrelin//history');
    desktop.key('alt+Left');
    await site.waitForLoads('closes-later', 2);
    site.setPage('/close-now', 'close', 'text/plain');
    await browser.log.waitFor(new RegExp(`view ${opened.id} asked to close: `));
    assert.ok(browser.log.has(`view ${opened.id} asked to close: ignored`), 'the page closed the tab the user used');
    assert.ok((await browser.tabs()).some((t) => t.id === opened.id), 'the tab the user used is gone');
  });

  await step('a print dialog holds only its own window: the other one takes the user’s keys', async () => {
    site.setPage('/to-print', page('to-print'));
    await browser.invoke('create_tab', { url: site.url('/to-print') });
    await clickUntilHeard(site, 'to-print', () => desktop.clickPage(browser.pid));
    desktop.key('ctrl+p');
    await waitFor('the print dialog of the first window', () => printDialogs().length === 1);
    const second = await browser.invoke('create_window');
    await browser.ready(second);
    await waitFor('the new window to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && desktop.windowsOf(browser.pid).includes(active) && desktop.xdotool('getwindowname', active).trim() !== 'Print';
    });
    const before = (await tabsOf(second)).length;
    desktop.key('ctrl+t');
    await waitFor('Ctrl+T to open a tab in the second window', async () => (await tabsOf(second)).length === before + 1);
    assert.equal(printDialogs().length, 1);
    // The user goes back to the dialog and puts it away.
    const [dialog] = desktop.search('--all', '--onlyvisible', '--pid', browser.pid, '--name', '^Print$');
    desktop.xdotool('windowactivate', '--sync', dialog);
    desktop.key('Escape');
    await waitFor('the dialog to close', () => printDialogs().length === 0);
  });
});
