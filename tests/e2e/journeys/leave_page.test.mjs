// A page asked before the user closes it: its tab (Ctrl+W), its window (the close button) or the
// browser (the last window's close). The page asks only after the user acted in it, asks once
// per close, and the person's answer is final; a page that never answers, and a signal, keep
// nothing open. A restart into an installed update asks the pages as the last window's close
// does. Real keys and the real pointer on a desktop with a window manager.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { UpdateStandin } from '../../standins/update.mjs';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { alive, endTree, identify, signal } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { binaryPath, instanceOwner, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

// Sends the signal to the browser the driver started and waits for it to end.
const endBySignal = async (browser, name) => {
  const helpers = browser.helpers();
  assert.ok(signal(browser.process, name), `the browser runs to take ${name}`);
  await waitFor(`the browser to end on ${name}`, () => !browser.running(), { timeout: 20000 });
  await browser.end(helpers);
};

// A page that keeps what the user types and asks before it goes while it holds any. `hang` makes
// its beforeunload never end; `slowMs` makes it work that long before it asks.
const draftPage = (name, { hang = false, slowMs = 0 } = {}) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title>
<style>html, body { height: 100%; margin: 0; } textarea { position: fixed; inset: 0; width: 100%; height: 100%; }</style>
</head><body><textarea></textarea>
<script>
const text = document.querySelector('textarea');
text.addEventListener('input', () => fetch('/clicked?page=${name}-typed', { cache: 'no-store' }));
addEventListener('beforeunload', (event) => {
  navigator.sendBeacon('/clicked?page=${name}-asked-holding-' + text.value.length);
  if (!text.value) return;
  ${hang ? 'for (;;) {}' : ''}
  ${slowMs ? `for (const end = performance.now() + ${slowMs}; performance.now() < end;) {}` : ''}
  event.preventDefault();
  event.returnValue = '';
});
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
</script>
</body></html>`;

// A desktop with a window manager, the test site and a profile that restores its session, with
// the moves both journeys make on them. `launch()` starts the browser (again); `browser` and
// `mainId` are its driver and main window then.
// `launchWith` adds to the browser's start (another program, its environment).
async function leaveDesktop({ track, cleanup }, launchWith = {}) {
  let browser;
  let mainId;
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } } });

  const launch = async () => {
    browser = track(await Tovrelin.launch(profile, { ...launchWith, env: { ...launchWith.env, DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    mainId = await waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
  };
  const prompts = () => desktop.search('--onlyvisible', '--name', '^Leave page\\?$');
  const prompt = () => prompts()[0] ?? null;
  const asked = (label) => browser.log.text.split(`[TRACE] view ${label} asks before it closes`).length - 1;
  // The prompt shows, holding the keyboard; the user answers it with a key.
  const answerPrompt = async (key) => {
    const id = await waitFor('the “Leave page?” prompt', prompt).catch((error) => {
      // What the pages saw: their typing and each beforeunload with the length of their text.
      error.message += `\npages: ${JSON.stringify(site.clicks)}`;
      throw error;
    });
    await waitFor('the prompt to have the keyboard', () => desktop.activeWindow() === id);
    // One question at a time.
    assert.deepEqual(prompts(), [id]);
    desktop.key(key);
    await waitFor('the prompt to close', () => !prompts().includes(id));
  };
  const tabOf = async (url) => (await browser.tabs()).find((t) => t.url === url) ?? null;
  // A page the user clicks into and types in, in the window `id`.
  const typeInto = async (id, name) => {
    await site.waitForLoads(name);
    await waitFor(`the typing to reach ${name}`, async () => {
      const box = desktop.geometry(id);
      desktop.xdotool('mousemove', box.x + Math.round(box.width / 2) + 30, box.y + Math.round(box.height * 0.7) + 30);
      desktop.xdotool('mousemove', '--sync', box.x + Math.round(box.width / 2), box.y + Math.round(box.height * 0.7), 'click', 1);
      desktop.type('unsaved');
      return waitFor(`${name} to tell of the typing`, () => site.clicksOf(`${name}-typed`) > 0, { timeout: 1500 }).catch(() => false);
    });
  };
  // The real pointer on the first shown button of the window `label` (on the display as `id`)
  // whose selector is `css` and whose text starts with `text`.
  const clickButton = async (label, id, what, css, text = '') => {
    await browser.use(label);
    const at = await waitFor(what, () =>
      browser.session.execute(
        `const e = [...document.querySelectorAll(arguments[0])].find((b) => b.getBoundingClientRect().width > 0 && !b.disabled && b.textContent.trim().startsWith(arguments[1]));
         if (!e) return null; e.scrollIntoView({ block: 'center' });
         const r = e.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
        css,
        text,
      ),
    );
    const box = desktop.geometry(id);
    desktop.xdotool('mousemove', box.x + Math.round(at.x) - 30, box.y + Math.round(at.y) + 30);
    desktop.xdotool('mousemove', '--sync', box.x + Math.round(at.x), box.y + Math.round(at.y), 'click', 1);
  };
  // The real pointer on the Close button of the window `label` (on the display as `id`).
  const clickWindowClose = (label, id) =>
    clickButton(label, id, 'the window’s close button', 'button.window-close, button.traffic-light-close');
  return {
    desktop, site, profile, prompts, prompt, asked, answerPrompt, tabOf, typeInto, clickWindowClose, clickButton,
    get browser() {
      return browser;
    },
    get mainId() {
      return mainId;
    },
    launch,
  };
}

journey('a page with unsaved text asks before its tab closes', async ({ step, track, cleanup }) => {
  const s = await leaveDesktop({ track, cleanup });
  const { desktop, site, profile, prompts, prompt, asked, answerPrompt, tabOf, typeInto, clickWindowClose } = s;
  let browser;
  let mainId;
  const launch = async () => {
    await s.launch();
    ({ browser, mainId } = s);
  };

  await step('Ctrl+W on a page with typed text asks; Cancel keeps the tab, Leave closes it', async () => {
    await launch();
    site.setPage('/draft-tab', draftPage('draft-tab'));
    await browser.invoke('create_tab', { url: site.url('/draft-tab') });
    await typeInto(mainId, 'draft-tab');
    const tab = await tabOf(site.url('/draft-tab'));
    desktop.key('ctrl+w');
    await answerPrompt('Escape');
    await browser.log.waitFor(`[TRACE] view ${tab.label}: the person stays`);
    assert.equal((await browser.tabs()).find((t) => t.active)?.id, tab.id);
    assert.equal(asked(tab.label), 1);
    await waitFor('the page to have the keyboard again', () => desktop.activeWindow() === mainId);
    desktop.key('ctrl+w');
    await answerPrompt('Return');
    await waitFor('the tab to close', async () => (await tabOf(site.url('/draft-tab'))) === null);
    // One question per close.
    assert.equal(asked(tab.label), 2);
  });

  await step('a page slow to answer still asks, and Cancel keeps it as it was', async () => {
    // Its beforeunload takes longer than the engine gives a page to answer a close.
    site.setPage('/draft-slow', draftPage('draft-slow', { slowMs: 400 }));
    await browser.invoke('create_tab', { url: site.url('/draft-slow') });
    await typeInto(mainId, 'draft-slow');
    const tab = await tabOf(site.url('/draft-slow'));
    desktop.key('ctrl+w');
    await answerPrompt('Escape');
    await browser.log.waitFor(`[TRACE] view ${tab.label}: the person stays`);
    assert.equal(asked(tab.label), 1);
    // The page is the one the user left, with its text; the tab still shows its own address and
    // is not loading, and its history has no other page.
    await waitFor('the page to have the keyboard again', () => desktop.activeWindow() === mainId);
    const typed = site.clicksOf('draft-slow-typed');
    desktop.type('more');
    await waitFor('the page to tell of more typing', () => site.clicksOf('draft-slow-typed') >= typed + 'more'.length);
    const kept = await tabOf(site.url('/draft-slow'));
    assert.equal(kept?.id, tab.id);
    assert.equal(kept.loading, false);
    assert.equal(site.loadsOf('draft-slow').length, 1);
    await waitFor('session.json to hold the page', () =>
      profile.read('session.json')?.windows.some((w) => w.tabs.some((t) => t.url === site.url('/draft-slow'))),
    );
    desktop.key('ctrl+w');
    await answerPrompt('Return');
    await waitFor('the tab to close', async () => (await tabOf(site.url('/draft-slow'))) === null);
    assert.equal(asked(tab.label), 2);
    // What the user keeps names the page, never the browser's asking.
    const closed = await browser.invoke('get_closed_tabs');
    assert.ok(closed.some((t) => t.url === site.url('/draft-slow')), JSON.stringify(closed));
    assert.ok(!JSON.stringify(closed).includes('tovrelin-leave'), JSON.stringify(closed));
    const history = JSON.stringify(await browser.invoke('get_history'));
    assert.ok(history.includes(site.url('/draft-slow')) && !history.includes('tovrelin-leave'), history);
    await waitFor('session.json to be written without the page', () =>
      !profile.read('session.json')?.windows.some((w) => w.tabs.some((t) => t.url === site.url('/draft-slow'))),
    );
    assert.ok(!JSON.stringify(profile.read('session.json')).includes('tovrelin-leave'));
  });

  await step('a page the user never acted in cannot ask: its tab closes at once', async () => {
    site.setPage('/untouched', draftPage('untouched').replace("if (!text.value) return;", ''));
    await browser.invoke('create_tab', { url: site.url('/untouched') });
    await site.waitForLoads('untouched');
    const tab = await tabOf(site.url('/untouched'));
    await browser.invoke('close_tab', { tabId: tab.id });
    await waitFor('the tab to close', async () => (await tabOf(site.url('/untouched'))) === null);
    assert.equal(asked(tab.label), 0);
    assert.equal(prompt(), null);
  });

  await step('closing the other tabs asks their pages one at a time; Cancel keeps that tab and those after it', async () => {
    const kept = (await browser.tabs())[0];
    for (const name of ['draft-a', 'draft-b']) {
      site.setPage(`/${name}`, draftPage(name));
      await browser.invoke('create_tab', { url: site.url(`/${name}`) });
      await typeInto(mainId, name);
    }
    const [a, b] = [await tabOf(site.url('/draft-a')), await tabOf(site.url('/draft-b'))];
    await browser.invoke('close_other_tabs', { tabId: kept.id });
    await answerPrompt('Escape');
    await browser.log.waitFor(`[TRACE] view ${a.label}: the person stays`);
    assert.deepEqual([asked(a.label), asked(b.label)], [1, 0]);
    assert.ok(await tabOf(site.url('/draft-a')));
    assert.ok(await tabOf(site.url('/draft-b')));

    await browser.invoke('close_other_tabs', { tabId: kept.id });
    await answerPrompt('Return');
    // The next page asks only once the first has been answered, its tab brought to the front.
    await answerPrompt('Return');
    await waitFor('both tabs to close', async () => !(await tabOf(site.url('/draft-a'))) && !(await tabOf(site.url('/draft-b'))));
    assert.deepEqual([asked(a.label), asked(b.label)], [2, 1]);
    await waitFor('the kept tab in front', async () => (await browser.tabs()).find((t) => t.active)?.id === kept.id);
  });

  await step('a page that never answers keeps nothing open', async () => {
    site.setPage('/hangs', draftPage('hangs', { hang: true }));
    await browser.invoke('create_tab', { url: site.url('/hangs') });
    await typeInto(mainId, 'hangs');
    const tab = await tabOf(site.url('/hangs'));
    desktop.key('ctrl+w');
    // The browser's own limit ends the wait for a page that does not answer: the tab goes,
    // unasked.
    await waitFor('the tab to close', async () => (await tabOf(site.url('/hangs'))) === null);
    assert.equal(prompt(), null);
    assert.equal(asked(tab.label), 0);
  });

}, { timeout: 400000 });

journey('a page with unsaved text asks before its window or the browser closes it', async ({ step, track, cleanup }) => {
  const s = await leaveDesktop({ track, cleanup });
  const { desktop, site, profile, prompts, prompt, asked, answerPrompt, tabOf, typeInto, clickWindowClose } = s;
  let browser;
  let mainId;
  const launch = async () => {
    await s.launch();
    ({ browser, mainId } = s);
  };

  await step('the browser is up on the desktop', async () => {
    await launch();
  });

  await step('a window’s close button asks for its page; Cancel keeps the window, Leave closes it', async () => {
    const before = desktop.windowsOf(browser.pid);
    desktop.key('ctrl+n');
    const id = await waitFor('a second window', () => desktop.windowsOf(browser.pid).find((w) => !before.includes(w)) ?? null);
    const label = await waitFor('the second window’s interface', async () => (await browser.labels()).find((l) => l !== 'main') ?? null);
    await browser.use(label);
    await browser.ready(label);
    site.setPage('/draft-window', draftPage('draft-window'));
    await browser.invoke('create_tab', { url: site.url('/draft-window') });
    await typeInto(id, 'draft-window');
    await clickWindowClose(label, id);
    await answerPrompt('Escape');
    assert.ok(desktop.windowsOf(browser.pid).includes(id));
    await clickWindowClose(label, id);
    await answerPrompt('Return');
    await waitFor('the window to close', () => !desktop.windowsOf(browser.pid).includes(id));
    await browser.use('main');
    assert.ok(desktop.windowsOf(browser.pid).includes(mainId));
  });

  await step('a signal while the page asks ends the run in order, the page’s tab kept', async () => {
    site.setPage('/draft-signal', draftPage('draft-signal'));
    await browser.invoke('create_tab', { url: site.url('/draft-signal') });
    await typeInto(mainId, 'draft-signal');
    await waitFor('session.json to hold the page', () =>
      profile.read('session.json')?.windows.some((w) => w.tabs.some((t) => t.url === site.url('/draft-signal'))),
    );
    desktop.key('ctrl+w');
    await waitFor('the “Leave page?” prompt', prompt);
    await endBySignal(browser, 'SIGTERM');
    assert.equal(profile.read('run.json').outcome, 'clean');
    assert.ok(profile.read('session.json').windows.some((w) => w.tabs.some((t) => t.url === site.url('/draft-signal'))));
  });

  await step('the last window’s close asks before the browser ends', async () => {
    await launch();
    site.setPage('/draft-last', draftPage('draft-last'));
    await browser.invoke('create_tab', { url: site.url('/draft-last') });
    await typeInto(mainId, 'draft-last');
    await clickWindowClose('main', mainId);
    await answerPrompt('Escape');
    assert.ok(browser.running());
    assert.ok(desktop.windowsOf(browser.pid).includes(mainId));
    await clickWindowClose('main', mainId);
    await answerPrompt('Return');
    await waitFor('the browser to exit', () => !browser.running(), { timeout: 20000 });
    assert.equal(profile.read('run.json').outcome, 'clean');
    await browser.end();
  });
}, { timeout: 400000 });

journey('a page with unsaved text asks before the browser restarts into an update', async ({ step, track, cleanup }) => {
  const update = await UpdateStandin.start({ scheme: 'http' });
  cleanup(() => update.close());
  // An install folder of its own: the program there is the one that gets replaced.
  const install = mkdtempSync(join(tmpdir(), 'tov-install-'));
  cleanup(() => rmSync(install, { recursive: true, force: true }));
  const program = join(install, 'tovrelin');
  copyFileSync(binaryPath(), program);
  const running = readFileSync(program);
  const release = Buffer.concat([running, Buffer.from('\nrelease 1.0.1\n')]);
  update.release({ version: '1.0.1', file: release, released: '2026-12-01' });
  update.publish();
  const releasePath = '/linux-x86_64/stable/tovrelin-1.0.1';
  const env = { TOVRELIN_UPDATE_BASE_URL: update.origin, TOVRELIN_UPDATE_PUBLIC_KEY: update.publicKey };

  const s = await leaveDesktop({ track, cleanup }, { binary: program, env });
  const { desktop, site, profile, prompts, answerPrompt, tabOf, typeInto, clickButton } = s;
  const staged = join(profile.dataDir(), 'updates', 'tovrelin-1.0.1.new');
  let relaunched = null;
  cleanup(async () => {
    if (relaunched) await endTree(relaunched);
  });
  let browser;
  let mainId;
  let draft;
  // The user's own click on the settings page's Install button.
  const clickInstall = () => clickButton('main', mainId, 'the Install 1.0.1 button', '.update-card button', 'Install 1.0.1');

  await step('a page holds typed text and the settings page offers the release', async () => {
    await s.launch();
    ({ browser, mainId } = s);
    site.setPage('/draft-restart', draftPage('draft-restart'));
    await browser.invoke('create_tab', { url: site.url('/draft-restart') });
    await typeInto(mainId, 'draft-restart');
    draft = await tabOf(site.url('/draft-restart'));
    assert.equal((await browser.invoke('check_for_updates')).status.kind, 'available');
    await browser.invoke('create_tab', { url: 'tovrelin://settings' });
  });

  await step('Install asks the page; Stay keeps the browser, the page and the staged release', async () => {
    await clickInstall();
    await answerPrompt('Escape');
    await browser.log.waitFor(`[TRACE] view ${draft.label}: the person stays`);
    // The install answers with the update state: the card offers the release again.
    await browser.log.waitFor('[TRACE] call install_update from main: ok');
    assert.ok(browser.running());
    assert.deepEqual(readFileSync(program), running);
    assert.ok(!existsSync(`${program}.old`));
    assert.deepEqual(readFileSync(staged), release);
    assert.ok(!existsSync(join(profile.dataDir(), 'updates', 'pending-update.json')));
    // The page is the one the user left, with its text, in front now.
    assert.equal((await browser.tabs()).find((t) => t.active)?.id, draft.id);
    await waitFor('the page to have the keyboard again', () => desktop.activeWindow() === mainId);
    const typed = site.clicksOf('draft-restart-typed');
    desktop.type('more');
    await waitFor('the page to tell of more typing', () => site.clicksOf('draft-restart-typed') >= typed + 'more'.length);
    assert.equal((await tabOf(site.url('/draft-restart')))?.id, draft.id);
    assert.equal(update.server.requestsTo(releasePath).length, 1);
  });

  await step('Install again and Leave: the browser restarts into the staged release', async () => {
    const settings = (await browser.tabs()).find((t) => t.url === 'tovrelin//settings' || t.target?.route === 'settings');
    await browser.invoke('activate_tab', { tabId: settings.id });
    const old = browser.process;
    await clickInstall();
    await answerPrompt('Return');
    await waitFor('the old browser to end', () => !alive(old), { timeout: 30000 });
    relaunched = await waitFor('a new browser to own the single-instance name', () => {
      const owner = instanceOwner();
      return owner && owner !== old.pid ? identify(owner) : null;
    }, { timeout: 30000 });
    assert.deepEqual(readFileSync(program), release);
    // The staged release was not downloaded again.
    assert.equal(update.server.requestsTo(releasePath).length, 1);
    assert.equal(prompts().length, 0);
  });
}, { timeout: 400000 });
