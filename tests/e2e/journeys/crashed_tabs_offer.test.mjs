// The tabs a crash leaves behind, offered by the crash banner of the next start (the browser is
// set to start with a new tab, so they are kept aside rather than reopened): starts killed
// before their first save keep them only once, a crash while the offer waits adds no window
// without a page, the banner and its offer are the start's window's alone (a window opened later,
// private or not, neither shows it nor can take or drop the tabs), and the kept tabs do not
// outlive the run that offered them (nor does the banner outlive them).
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, rmSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { journey } from '../lib/journey.mjs';
import { alive, childProcess, descendants, signal } from '../lib/procs.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin, binaryPath } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const urlsOf = (file) => file?.windows.map((w) => w.tabs.map((t) => t.url)) ?? null;
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

function newTabProfile() {
  const profile = Profile.create();
  profile.seed({ 'settings.json': { bui_complete: true, startup: 'newTab', update: { auto_check: false } } });
  return profile;
}

// Starts the program on its own (no driver, which would take longer than the moment wanted)
// and kills it once this start has written its run record and kept the crashed session aside,
// before it has saved a session of its own. The profile's writes go one after another, those two
// first: the session's save, which comes later, meets a disk that never answers (a named pipe
// nobody reads, at its temporary file's name), so however slow the disk is, no save of this start
// can be done by the time it is killed.
async function startAndKillEarly(profile) {
  const file = (name) => join(profile.dataDir(), name);
  // A record written by this start is a new file put in place of the last one.
  const runRecordBefore = statSync(file('run.json'), { throwIfNoEntry: false })?.ino;
  const pipe = file('session.json.tmp');
  rmSync(pipe, { force: true });
  execFileSync('mkfifo', [pipe]);
  const child = spawn(binaryPath(), [], { env: profile.env(), stdio: 'ignore' });
  try {
    await waitFor('this start to write its run record and keep the crashed tabs', () => {
      const record = statSync(file('run.json'), { throwIfNoEntry: false })?.ino;
      return record !== undefined && record !== runRecordBefore && existsSync(file('crashed-session.json'));
    }, { interval: 5 });
  } finally {
    const browser = childProcess(child);
    const tree = [browser, ...descendants(browser)].filter(Boolean);
    for (const each of tree) signal(each, 'SIGKILL');
    await waitFor('the killed browser to go', () => tree.every((each) => !alive(each)), { timeout: 10000 });
    rmSync(pipe, { force: true });
  }
}

async function launchMain(profile) {
  const browser = await Tovrelin.launch(profile);
  await browser.use('main');
  await browser.ready();
  return browser;
}

// The crash banner's buttons in the driven window, by their text.
async function bannerButtons(browser) {
  const out = [];
  for (const button of await browser.session.findAll('.crash-banner button')) {
    out.push({ button, text: (await browser.session.text(button)).trim() });
  }
  return out;
}

// The crash banner's text once it says what is expected: the banner comes with the word of the
// crash first, and the line of the kept tabs once the window has heard of them.
async function bannerText(browser, expected) {
  let last = null;
  await waitFor(`the crash banner to match ${expected}`, async () => {
    const found = await browser.session.findAll('.crash-banner');
    last = found.length ? await browser.session.text(found[0]) : null;
    return last !== null && expected.test(last);
  }).catch((error) => {
    throw new Error(`${error.message}; it read ${JSON.stringify(last)}`);
  });
  return last;
}

// A window opened later in the run: the browser says it shows no banner, and once its interface
// has heard so, none is there.
async function noBannerIn(browser, label) {
  await browser.use(label);
  await browser.ready(label);
  await browser.log.waitFor(`[TRACE] call crash_banner from ${label}: ok`);
  assert.equal(await browser.invoke('crash_banner'), false);
  assert.equal((await browser.session.findAll('.crash-banner')).length, 0);
}

// Opens two pages and crashes once the session file holds them.
async function crashWithPages(profile, site, track) {
  const browser = track(await launchMain(profile));
  const open = [site.pageUrl('alpha'), site.pageUrl('beta')];
  for (const url of open) await browser.invoke('create_tab', { url });
  const kept = [['tovrelin//newtab', ...open]];
  await waitFor('session.json to hold the open tabs', () => same(urlsOf(profile.read('session.json')), kept));
  await browser.crash();
  return kept;
}

journey('the tabs of a crash are offered once, in the window of the start, until it answers', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = newTabProfile();
  cleanup(() => profile.remove());
  let browser;
  let crashed;

  await step('tabs are open when the browser is killed', async () => {
    crashed = await crashWithPages(profile, site, track);
  });

  await step('three starts killed before their first save keep the crashed tabs once', async () => {
    for (let start = 0; start < 3; start++) {
      await startAndKillEarly(profile);
      assert.deepEqual(urlsOf(profile.read('session.json')), crashed, 'a start killed before its first save left the session as the crash did');
      assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
    }
    browser = track(await launchMain(profile));
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
    await bannerText(browser, /The 3 tabs open then were kept\./);
  });

  await step('a crash while the offer waits adds no window that held no page', async () => {
    await waitFor('session.json to hold the new tab alone', () => same(urlsOf(profile.read('session.json')), [['tovrelin//newtab']]));
    await browser.crash();
    browser = track(await launchMain(profile));
    await bannerText(browser, /The 3 tabs open then were kept\./);
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
  });

  let other;
  let privateLabel;
  await step('a private window shows no banner, and cannot take or drop the tabs', async () => {
    privateLabel = await browser.invoke('create_private_window');
    other = await browser.invoke('create_window');
    await noBannerIn(browser, privateLabel);
    assert.equal(await browser.invoke('crashed_session'), null);
    assert.equal(await browser.invoke('restore_crashed_session'), false);
    await browser.invoke('discard_crashed_session');
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
  });

  await step('an ordinary window opened later shows no banner; the main window’s offer reopens the tabs', async () => {
    await noBannerIn(browser, other);
    await browser.use('main');
    const restore = await waitFor('the offer in the main window', async () =>
      (await bannerButtons(browser)).find((b) => b.text === 'Restore tabs')?.button,
    );
    await browser.session.click(restore);
    await waitFor('the kept tabs open in the main window', async () => (await browser.tabs()).length === 4);
    await waitFor('the kept copy to go', () => profile.read('crashed-session.json') === null);
    await browser.quit();
  });
});

journey('kept tabs do not outlive the run that offered them', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = newTabProfile();
  cleanup(() => profile.remove());
  let browser;

  await step('an offer left unanswered goes with the clean end of its run', async () => {
    const crashed = await crashWithPages(profile, site, track);
    browser = track(await launchMain(profile));
    await bannerText(browser, /The 3 tabs open then were kept\./);
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
    await browser.quit();
    assert.equal(profile.read('crashed-session.json'), null);
    browser = track(await launchMain(profile));
    assert.equal((await browser.invoke('previous_run')).outcome, 'clean');
    assert.equal(await browser.invoke('crashed_session'), null);
    await browser.quit();
  });

  await step('clearing the history lets the kept tabs go, and the banner that offered them', async () => {
    const crashed = await crashWithPages(profile, site, track);
    browser = track(await launchMain(profile));
    await bannerText(browser, /The 3 tabs open then were kept\./);
    assert.deepEqual(urlsOf(profile.read('crashed-session.json')), crashed);
    await browser.invoke('clear_history');
    await waitFor('the kept copy to go', () => profile.read('crashed-session.json') === null);
    await waitFor('the banner to go with the kept tabs', async () => (await browser.session.findAll('.crash-banner')).length === 0);
    await browser.crash();
    browser = track(await launchMain(profile));
    assert.equal(await browser.invoke('crashed_session'), null);
    await browser.quit();
  });
});
