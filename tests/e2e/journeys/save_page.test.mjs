// Saving a page with real keys: Ctrl+S in the page opens the save dialog on the download folder
// with the page's title as the name, a name typed there saves the live page, and Ctrl+S again
// while the dialog is open brings that dialog back rather than opening another; every save asked
// meanwhile gets the user's one answer.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard, windowTitles } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const keepPage = `<!doctype html><html><head><meta charset="utf-8"><title>Keep me</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body><p id="text">served text</p>
<script>
addEventListener('pageshow', () => fetch('/beacon?page=keep', { cache: 'no-store' }));
addEventListener('click', () => {
  document.getElementById('text').textContent = 'changed live';
  fetch('/clicked?page=keep', { cache: 'no-store' });
}, true);
</script></body></html>`;

journey('Ctrl+S saves the page where the user names it', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const folder = join(profile.root, 'home', 'Saved pages');
  mkdirSync(folder, { recursive: true });
  profile.seed({ 'settings.json': { bui_complete: true, download_dir: folder, update: { auto_check: false } } });
  site.setPage('/keep', keepPage);
  let browser;
  const clickPage = () => desktop.clickPage(browser.pid);
  const saveDialogs = () => (windowTitles(browser.pid, desktop.env()) ?? []).filter((title) => title === 'Save page');
  const isDialog = (id) => id && desktop.xdotool('getwindowname', id).trim() === 'Save page';

  await step('Ctrl+S in the page opens the save dialog, and the name typed there saves the live page', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    await browser.invoke('create_tab', { url: site.url('/keep') });
    await clickUntilHeard(site, 'keep', clickPage);
    desktop.key('ctrl+s');
    await waitFor('the save dialog', () => saveDialogs().length === 1);
    // Keys typed as the dialog appears, before the window manager has given it the keyboard,
    // would go to the page.
    await waitFor('the dialog to have the keyboard', () => isDialog(desktop.activeWindow()));
    // The dialog proposes the title as the name, selected: what the user types replaces it.
    desktop.key('ctrl+a');
    desktop.type('kept copy.html');
    desktop.key('Return');
    const target = join(folder, 'kept copy.html');
    await waitFor('the page to be saved', () => existsSync(target) && readFileSync(target, 'utf8').includes('changed live'));
    const saved = readFileSync(target, 'utf8');
    assert.ok(
      saved.startsWith('<!DOCTYPE html>\n<!-- Saved by Tovrelin from the live page. -->\n<!-- Title: Keep me -->\n<html'),
      saved.slice(0, 200),
    );
    await waitFor('the dialog to close', () => saveDialogs().length === 0);
  });

  await step('Ctrl+S again while the dialog is open brings it back instead of opening another', async () => {
    await clickUntilHeard(site, 'keep', clickPage);
    desktop.key('ctrl+s');
    await waitFor('the save dialog', () => saveDialogs().length === 1);
    await waitFor('the dialog to have the keyboard', () => isDialog(desktop.activeWindow()));
    // Another window takes the keyboard; the user asks again in the first one.
    await browser.invoke('create_window');
    await waitFor('the new window to have the keyboard', () => !isDialog(desktop.activeWindow()));
    const again = browser.invoke('save_page');
    const third = browser.invoke('save_page');
    await waitFor('the dialog to come back to the front', () => isDialog(desktop.activeWindow()));
    assert.equal(saveDialogs().length, 1, 'a second save dialog opened');
    desktop.key('ctrl+a');
    desktop.type('again.html');
    desktop.key('Return');
    const target = join(folder, 'again.html');
    assert.equal(await again, target);
    assert.equal(await third, target);
    assert.ok(readFileSync(target, 'utf8').includes('<!-- Title: Keep me -->'));
    await waitFor('the dialog to close', () => saveDialogs().length === 0);
  });

  await step('a page saved in another folder: the next save dialog opens there', async () => {
    const elsewhere = join(profile.root, 'home', 'Elsewhere');
    mkdirSync(elsewhere, { recursive: true });
    const save = async (typed) => {
      await clickUntilHeard(site, 'keep', clickPage);
      desktop.key('ctrl+s');
      await waitFor('the save dialog', () => saveDialogs().length === 1);
      await waitFor('the dialog to have the keyboard', () => isDialog(desktop.activeWindow()));
      desktop.key('ctrl+a');
      desktop.type(typed);
      desktop.key('Return');
      await waitFor('the dialog to close', () => saveDialogs().length === 0);
    };
    await save(join(elsewhere, 'there.html'));
    assert.ok(existsSync(join(elsewhere, 'there.html')));
    // Only a name typed this time: it lands where the dialog opened.
    await save('next.html');
    await waitFor('the page to be saved beside the last one', () => existsSync(join(elsewhere, 'next.html')));
    assert.ok(!existsSync(join(folder, 'next.html')));
    await browser.quit();
  });
});
