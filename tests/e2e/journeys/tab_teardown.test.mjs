// A tab closed with Ctrl+W while its page has something of the engine's going: an alert over a
// page with unsaved text, the inspector; and a page that closes itself while its file chooser is
// up. The close asks the page at once and ends what the tab held: no web process and no window
// of it stays. Real keys and the real pointer on a desktop with a window manager.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { clickUntilHeard } from '../lib/moves.mjs';
import { descendants } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// A page that keeps what the user types and asks before it goes while it holds any; a typed "!"
// makes it show an alert.
const alertPage = (name) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } textarea { position: fixed; inset: 0; width: 100%; height: 100%; }</style>
</head><body><textarea></textarea>
<script>
const text = document.querySelector('textarea');
text.addEventListener('input', () => {
  fetch('/clicked?page=${name}-typed', { cache: 'no-store' });
  if (text.value.endsWith('!')) {
    fetch('/clicked?page=${name}-alerting', { cache: 'no-store' }).then(() => alert('Saved?'));
  }
});
addEventListener('beforeunload', (event) => {
  if (!text.value) return;
  event.preventDefault();
  event.returnValue = '';
});
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
</body></html>`;

journey('a tab closed while its page shows an alert, its inspector or its file chooser leaves nothing behind', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });

  const browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
  await browser.use('main');
  await browser.ready();
  const mainId = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
  await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);

  const webProcesses = () => descendants(browser.process).filter((p) => p.comm.startsWith('WebKitWebProces')).length;
  const windows = () => desktop.windowsOf(browser.pid).length;
  const tabOf = async (url) => (await browser.tabs()).find((t) => t.url === url) ?? null;
  const prompts = () => desktop.search('--onlyvisible', '--name', '^Leave page\\?$');
  // A click of the real pointer into the middle of the window's page.
  const clickPage = () => {
    const box = desktop.geometry(mainId);
    desktop.xdotool('mousemove', box.x + Math.round(box.width / 2) + 30, box.y + Math.round(box.height * 0.7) + 30);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(box.width / 2), box.y + Math.round(box.height * 0.7), 'click', 1);
  };
  // The real pointer into the page, then the keys typed there, until the page tells of them.
  const typeInto = async (name, text) => {
    await waitFor(`the typing to reach ${name}`, async () => {
      const before = site.clicksOf(`${name}-typed`);
      clickPage();
      desktop.type(text);
      return waitFor(`${name} to tell of the typing`, () => site.clicksOf(`${name}-typed`) > before, { timeout: 1500 }).catch(() => false);
    });
  };
  // What the browser has before the tab opens: its windows and web processes.
  let before;
  const settle = async () => {
    await waitFor('the browser to have settled its web processes', () => webProcesses() > 0);
    before = { processes: webProcesses(), windows: windows() };
  };
  const nothingLeft = async (what) => {
    await waitFor(`the web processes of ${what} to end`, () => webProcesses() <= before.processes, { timeout: 20000 }).catch((error) => {
      error.message += `\n${webProcesses()} web processes, ${before.processes} before`;
      throw error;
    });
    await waitFor(`the windows of ${what} to go`, () => windows() <= before.windows);
    // The browser lives: its window answers.
    assert.ok(browser.running(), 'the browser still runs');
    assert.ok(Array.isArray(await browser.tabs()));
  };

  await step('Ctrl+W over an alert asks the page at once, and Leave ends the tab and its web process', async () => {
    await settle();
    site.setPage('/alerting', alertPage('alerting'));
    await browser.invoke('create_tab', { url: site.url('/alerting') });
    await site.waitForLoads('alerting');
    await typeInto('alerting', 'unsaved');
    desktop.type('!');
    await waitFor('the page to show its alert', () => site.clicksOf('alerting-alerting') > 0);
    assert.ok(await tabOf(site.url('/alerting')));
    desktop.key('ctrl+w');
    // Asked: held by its alert, the page could not answer, and went unasked once its time ran out.
    const id = await waitFor('the “Leave page?” prompt', () => prompts()[0]);
    await waitFor('the prompt to have the keyboard', () => desktop.activeWindow() === id);
    desktop.key('Return');
    await waitFor('the tab to close', async () => (await tabOf(site.url('/alerting'))) === null);
    await nothingLeft('the closed tab');
  });

  await step('Ctrl+W with the inspector open closes the inspector with the tab', async () => {
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
    await settle();
    site.setPage('/inspected', alertPage('inspected'));
    await browser.invoke('create_tab', { url: site.url('/inspected') });
    await site.waitForLoads('inspected');
    await typeInto('inspected', 'x');
    desktop.key('F12');
    await waitFor('the inspector’s web process', () => webProcesses() > before.processes + 1);
    // The inspector may come in a window of its own that takes the keyboard: back into the page.
    await typeInto('inspected', 'y');
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
    desktop.key('ctrl+w');
    const id = await waitFor('the “Leave page?” prompt', () => prompts()[0]);
    desktop.key('Return');
    await waitFor('the prompt to close', () => !prompts().includes(id));
    await waitFor('the tab to close', async () => (await tabOf(site.url('/inspected'))) === null);
    await nothingLeft('the closed tab and its inspector');
  });

  await step('a page that closes itself while its file chooser is up takes the chooser with it', async () => {
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
    await settle();
    site.setPage('/opens-chooser', `<!doctype html><html><head><meta charset="utf-8"><title>opens-chooser</title>
<style>html, body { height: 100%; margin: 0; }</style></head><body><script>
addEventListener('click', () => {
  fetch('/clicked?page=opens-chooser', { cache: 'no-store' });
  window.open('/self-closing');
}, { once: true });
addEventListener('pageshow', () => fetch('/beacon?page=opens-chooser', { cache: 'no-store' }));
</script></body></html>`);
    // Its file field fills it; once the user has clicked it, the page closes itself as soon as
    // the chooser takes the keyboard from it.
    site.setPage('/self-closing', `<!doctype html><html><head><meta charset="utf-8"><title>self-closing</title>
<style>html, body { height: 100%; margin: 0; } input { position: fixed; inset: 0; width: 100%; height: 100%; }</style>
</head><body><input type="file"><script>
document.querySelector('input').addEventListener('click', () => {
  fetch('/clicked?page=self-closing', { cache: 'no-store' });
  addEventListener('blur', () => window.close(), { once: true });
});
addEventListener('pageshow', () => fetch('/beacon?page=self-closing', { cache: 'no-store' }));
</script></body></html>`);
    await browser.invoke('create_tab', { url: site.url('/opens-chooser') });
    await clickUntilHeard(site, 'opens-chooser', clickPage);
    await site.waitForLoads('self-closing');
    await clickUntilHeard(site, 'self-closing', clickPage);
    await waitFor('the page to close itself', async () => (await tabOf(site.url('/self-closing'))) === null);
    await waitFor('its chooser to go', () => desktop.search('--onlyvisible', '--name', '^Select File$').length === 0);
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
    desktop.key('ctrl+w');
    await waitFor('the opener’s tab to close', async () => (await tabOf(site.url('/opens-chooser'))) === null);
    await nothingLeft('the closed tabs and the chooser');
  });
});
