// How a run ends when the desktop ends it, and what the next start finds: a logout's SIGTERM (and
// SIGINT, SIGHUP) ends the run by the road of the last window's close, also during start-up (and
// while a page's dialog is open: leave_page.test.mjs), and a second signal ends it at once;
// windows come back where the user left them, after a crash too.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { alive, childProcess, descendants, signal } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { BrowserLog, Profile, Tovrelin, appId, binaryPath } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const SCREEN = { width: 1400, height: 900 };

const windowState = (profile) => {
  try {
    return JSON.parse(readFileSync(join(profile.root, 'config', appId(), '.window-state.json'), 'utf8'));
  } catch {
    return null;
  }
};

// Sends the signal to the browser the driver started and waits for it to end.
const endBySignal = async (browser, name) => {
  const helpers = browser.helpers();
  assert.ok(signal(browser.process, name), `the browser runs to take ${name}`);
  await waitFor(`the browser to end on ${name}`, () => !browser.running(), { timeout: 20000 });
  await browser.end(helpers);
};

// The program started as a desktop starts it, without a driver: its exit status and its output.
class Started {
  constructor(profile, env) {
    this.log = new BrowserLog();
    this.child = spawn(binaryPath(), [], { env: profile.env(env), stdio: ['ignore', 'pipe', 'pipe'] });
    this.process = childProcess(this.child);
    this.child.stdout.on('data', (chunk) => this.log.add(String(chunk)));
    this.child.stderr.on('data', (chunk) => this.log.add(String(chunk)));
    this.exit = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    this.closed = false;
    this.child.on('close', () => {
      this.closed = true;
    });
    this.helpers = [];
  }
  // Waits for a line of the start-up for as long as the program runs (log.waitWhile).
  printed(pattern) {
    return this.log.waitWhile(pattern, () => !this.closed);
  }
  keepHelpers() {
    const kept = new Set(this.helpers.map((helper) => helper.pid));
    this.helpers = [...this.helpers, ...descendants(this.process).filter((entry) => !kept.has(entry.pid))];
  }
  // What a journey's failure report prints, and its clean-up.
  async end() {
    this.keepHelpers();
    this.child.kill('SIGKILL');
    await this.exit;
    await waitFor('the engine processes to leave', () => this.helpers.every((helper) => !alive(helper)), { timeout: 10000 }).catch(() => {
      for (const helper of this.helpers) signal(helper, 'SIGKILL');
    });
  }
}

journey('a window moved and resized comes back there after a crash, and a logout ends the run in order', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } } });
  let browser;

  const launch = async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await browser.use('main');
    await browser.ready();
    return waitFor('the browser window on the display', () => desktop.windowsOf(browser.pid)[0]);
  };
  const sessionUrls = () => JSON.stringify(profile.read('session.json')?.windows.map((w) => w.tabs.map((t) => t.url)) ?? null);
  const secondWindow = (mainId) => waitFor('the second window on the display', () => desktop.windowsOf(browser.pid).find((w) => w !== mainId) ?? null);
  const placed = (id, place) => {
    const box = desktop.geometry(id);
    return box.x === place.x && box.y === place.y && box.width === place.width && box.height === place.height;
  };
  const moveAndSize = (id, place) => {
    desktop.xdotool('windowmove', id, place.x, place.y);
    desktop.xdotool('windowsize', id, place.width, place.height);
    return waitFor(`the window at ${JSON.stringify(place)}`, () => placed(id, place));
  };
  const first = { x: 52, y: 42, width: 1250, height: 780 };
  const second = { x: 110, y: 90, width: 1180, height: 760 };
  let expectedTabs;
  let secondLabel;

  await step('the user moves and resizes a second window, and the browser is killed', async () => {
    const mainId = await launch();
    await browser.invoke('create_tab', { url: site.pageUrl('kept') });
    await site.waitForLoads('kept');
    await waitFor('the browser window to have the keyboard', () => desktop.activeWindow() === mainId);
    desktop.key('ctrl+n');
    const id = await secondWindow(mainId);
    secondLabel = await waitFor('the second window’s interface', async () => (await browser.labels()).find((label) => label !== 'main') ?? null);
    await moveAndSize(id, first);
    // Written as it changed, a moment after the window came to rest: no exit needed.
    await waitFor('the window state file to hold the new place and size', () => {
      const entry = windowState(profile)?.[secondLabel];
      return entry && entry.x === first.x && entry.y === first.y && entry.width === first.width && entry.height === first.height;
    });
    expectedTabs = JSON.stringify([['tovrelin//newtab', site.pageUrl('kept')], ['tovrelin//newtab']]);
    await waitFor('session.json to list both windows', () => sessionUrls() === expectedTabs);
    await browser.crash();
  });

  // The restored second window: the one of the browser's windows that is not the main one.
  const backAt = (place) =>
    waitFor(`the second window back at ${JSON.stringify(place)}`, () => desktop.windowsOf(browser.pid).find((w) => placed(w, place)) ?? null);
  let secondId;

  await step('the next start brings the window back at that place and size', async () => {
    await launch();
    secondId = await backAt(first);
  });

  await step('the user moves it again, and the desktop ends the browser with SIGTERM', async () => {
    await moveAndSize(secondId, second);
    await waitFor('session.json to list both windows', () => sessionUrls() === expectedTabs);
    await endBySignal(browser, 'SIGTERM');
    assert.equal(profile.read('run.json').outcome, 'clean');
    assert.equal(sessionUrls(), expectedTabs);
    assert.deepEqual(
      [windowState(profile)[secondLabel].x, windowState(profile)[secondLabel].y],
      [second.x, second.y],
    );
  });

  await step('the next start finds a clean end: no crash banner, the tabs and the window’s place kept', async () => {
    await launch();
    assert.equal((await browser.invoke('previous_run')).outcome, 'clean');
    assert.equal((await browser.session.findAll('.crash-banner')).length, 0);
    await backAt(second);
    assert.deepEqual(
      (await browser.invoke('get_open_tabs')).map((t) => t.url).sort(),
      JSON.parse(expectedTabs).flat().sort(),
    );
  });

  await step('SIGINT and SIGHUP end it in order too', async () => {
    for (const name of ['SIGINT', 'SIGHUP']) {
      if (name !== 'SIGINT') await launch();
      await waitFor('session.json to list both windows', () => sessionUrls() === expectedTabs);
      await endBySignal(browser, name);
      assert.equal(profile.read('run.json').outcome, 'clean', name);
      assert.equal(sessionUrls(), expectedTabs, name);
    }
  });
}, { timeout: 300000 });

// The tab addresses of each window of a session file.
const urls = (file) => JSON.stringify(file?.windows.map((w) => w.tabs.map((t) => t.url)));

// A desktop and a profile whose last run ended cleanly with two windows of one tab each, which
// the next start restores.
const restoringTwoWindows = async (cleanup, tabs) => {
  const desktop = await Desktop.start(SCREEN);
  cleanup(() => desktop.stop());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const session = { windows: tabs.map((tab) => ({ tabs: [{ ...tab, active: true }] })) };
  profile.seed({
    'settings.json': { bui_complete: true, startup: 'restore', update: { auto_check: false } },
    'session.json': session,
    'run.json': { outcome: 'clean', version: null, started_version: null },
  });
  return { desktop, profile, session };
};

journey('a logout during start-up ends the run in order, and a second signal ends it at once', async ({ step, track, cleanup }) => {
  const { desktop, profile, session } = await restoringTwoWindows(cleanup, [
    { url: 'https://one.example/', title: 'One' },
    { url: 'https://two.example/', title: 'Two' },
  ]);
  let started;
  cleanup(() => started?.end());

  await step('SIGTERM while the browser starts: it comes up, then ends in order', async () => {
    started = track(new Started(profile, { DISPLAY: desktop.display }));
    // The set-up has begun (the run is recorded unclean from here) and nothing is shown yet.
    await started.printed('[RUN] previous run:');
    started.keepHelpers();
    signal(started.process, 'SIGTERM');
    const ended = await started.exit;
    assert.deepEqual(ended, { code: 0, signal: null }, started.log.tail());
    assert.ok(started.log.has('[TRACE] ending on SIGTERM'), started.log.tail());
    assert.equal(profile.read('run.json').outcome, 'clean');
    // Whatever the start had reopened by then, both windows of the session are kept.
    assert.equal(urls(profile.read('session.json')), urls(session));
    await started.end();
  });

  await step('a second signal while the exit waits on the disk ends the process at once', async () => {
    started = track(new Started(profile, { DISPLAY: desktop.display }));
    await started.printed('[TRACE] set-up done');
    await started.printed('[TRACE] call browser_ui_ready from main: ok');
    started.keepHelpers();
    // The next session write meets a disk that never answers: a named pipe nobody reads. A write
    // of the start's own may still be under way, its temporary file there only until its rename:
    // the pipe takes that name once the write is done.
    const pipe = join(profile.dataDir(), 'session.json.tmp');
    await waitFor('the session write under way to be done', () => {
      try {
        execFileSync('mkfifo', [pipe], { stdio: 'pipe' });
        return true;
      } catch (error) {
        if (String(error.stderr).includes('File exists')) return false;
        throw error;
      }
    }, { timeout: 10000, interval: 20 });
    signal(started.process, 'SIGTERM');
    await started.log.waitFor('[TRACE] ending on SIGTERM');
    started.keepHelpers();
    signal(started.process, 'SIGTERM');
    assert.equal((await started.exit).signal, 'SIGTERM', started.log.tail());
    await started.end();
  });
}, { timeout: 300000 });

// A logout that closes the display before (or instead of) sending SIGTERM: the end of the display
// is the desktop's end, and the run ends in order as far as it can without the display.
journey('a desktop that takes the display away ends the run in order', async ({ step, track, cleanup }) => {
  const { desktop, profile, session } = await restoringTwoWindows(cleanup, [
    { url: 'tovrelin//downloads', title: 'Downloads' },
    { url: 'tovrelin//history', title: 'History' },
  ]);
  let started;
  cleanup(() => started?.end());

  await step('the X server goes away under the running browser: it ends with status 0 and a clean record', async () => {
    started = track(new Started(profile, { DISPLAY: desktop.display }));
    await started.printed('[TRACE] call browser_ui_ready from main: ok');
    // The run is recorded unclean while it runs.
    await waitFor('the run record of this run', () => profile.read('run.json')?.outcome === 'unclean');
    started.keepHelpers();
    desktop.server.kill('SIGKILL');
    const ended = await started.exit;
    assert.deepEqual(ended, { code: 0, signal: null }, started.log.tail());
    assert.ok(started.log.has('[TRACE] ending: the X display went away'), started.log.tail());
    assert.equal(profile.read('run.json').outcome, 'clean');
    assert.equal(urls(profile.read('session.json')), urls(session));
    await started.end();
  });
}, { timeout: 120000 });
