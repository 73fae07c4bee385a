// Printing with real keys: Ctrl+P in the page opens the print dialog, a print asked again while
// it is open brings that dialog back rather than opening another, and Escape closes it; the
// browser answers all the while.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard, windowTitles } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const printPage = `<!doctype html><html><head><meta charset="utf-8"><title>Print me</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body><p>printed text</p>
<script>
addEventListener('pageshow', () => fetch('/beacon?page=print', { cache: 'no-store' }));
addEventListener('click', () => fetch('/clicked?page=print', { cache: 'no-store' }), true);
</script></body></html>`;

journey('Ctrl+P opens one print dialog, which holds nothing up', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  site.setPage('/print', printPage);
  let browser;
  const clickPage = () => desktop.clickPage(browser.pid);
  const printDialogs = () => (windowTitles(browser.pid, desktop.env()) ?? []).filter((title) => title === 'Print');
  const isDialog = (id) => id && desktop.xdotool('getwindowname', id).trim() === 'Print';

  await step('Ctrl+P in the page opens the print dialog; asked again, the same one comes back', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    const tab = (await browser.invoke('create_tab', { url: site.url('/print') })).id;
    await clickUntilHeard(site, 'print', clickPage);
    desktop.key('ctrl+p');
    await waitFor('the print dialog', () => printDialogs().length === 1);
    await waitFor('the dialog to have the keyboard', () => isDialog(desktop.activeWindow()));
    // Another window takes the keyboard; the user asks to print again in the first one.
    await browser.invoke('create_window');
    await waitFor('the new window to have the keyboard', () => !isDialog(desktop.activeWindow()));
    await browser.invoke('print_tab', { tabId: tab });
    await waitFor('the dialog to come back to the front', () => isDialog(desktop.activeWindow()));
    assert.equal(printDialogs().length, 1, 'a second print dialog opened');
    // The browser answers while the dialog is up.
    const other = await browser.invoke('create_tab', { url: site.pageUrl('other') });
    await site.waitForLoads('other');
    assert.ok(other.id);
    // Escape is the dialog's once it has the keyboard.
    await waitFor('the dialog to have the keyboard', () => isDialog(desktop.activeWindow()));
    desktop.key('Escape');
    await waitFor('the dialog to close', () => printDialogs().length === 0);
    await browser.quit();
  });
});
