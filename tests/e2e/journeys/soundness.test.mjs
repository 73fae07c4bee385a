// The profile is the user's alone and never lost in silence: a data home the browser has to
// create, its folder and every file in it are readable by the user only, also when an older
// build left them open to everyone; a session file that cannot be read is kept aside before
// the first save replaces it.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin, appId } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const modeOf = (path) => statSync(path).mode & 0o777;
const octal = (mode) => mode.toString(8).padStart(4, '0');

// Every file directly in the folder, with its mode, for a readable failure message.
function modes(folder) {
  return Object.fromEntries(
    readdirSync(folder)
      .filter((name) => statSync(join(folder, name)).isFile())
      .map((name) => [name, octal(modeOf(join(folder, name)))]),
  );
}

journey('a private profile, and an unreadable session kept aside', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  // A data home that does not exist yet: the browser makes it.
  const dataHome = join(profile.root, 'fresh', 'share');
  const dataDir = join(dataHome, appId());
  const configDir = join(profile.root, 'config', appId());
  const env = { XDG_DATA_HOME: dataHome };
  let browser;

  await step('a first start makes the data home, the data folder and its files the user’s alone', async () => {
    browser = track(await Tovrelin.launch(profile, { env }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.pageUrl('alpha') });
    await site.waitForLoads('alpha');
    await waitFor('the visit and the session to be saved', () =>
      ['history.json', 'session.json', 'settings.json', 'run.json'].every((name) => existsSync(join(dataDir, name))),
    );
    for (const folder of [join(profile.root, 'fresh'), dataHome, dataDir]) {
      assert.equal(octal(modeOf(folder)), '0700', folder);
    }
    const files = modes(dataDir);
    assert.deepEqual(
      Object.entries(files).filter(([, mode]) => mode !== '0600'),
      [],
      JSON.stringify(files),
    );
    await browser.quit();
    const config = modes(configDir);
    assert.ok(Object.keys(config).length > 0, 'the window state is kept');
    assert.deepEqual(
      Object.entries(config).filter(([, mode]) => mode !== '0600'),
      [],
      JSON.stringify(config),
    );
  });

  await step('a start tightens a folder and files left readable by everyone, and keeps an unreadable session', async () => {
    chmodSync(dataDir, 0o755);
    for (const name of Object.keys(modes(dataDir))) chmodSync(join(dataDir, name), 0o644);
    const broken = '{"windows":[{"tabs":[{"url":"' + site.pageUrl('alpha') + '","title":';
    writeFileSync(join(dataDir, 'session.json'), broken, { mode: 0o644 });

    browser = track(await Tovrelin.launch(profile, { env }));
    await browser.use('main');
    await browser.ready();
    assert.equal(readFileSync(join(dataDir, 'session.json.corrupt'), 'utf8'), broken);
    await browser.invoke('create_tab', { url: site.pageUrl('beta') });
    await site.waitForLoads('beta');
    await waitFor('the new session to be saved', () => readFileSync(join(dataDir, 'session.json'), 'utf8').includes('/page/beta'));
    assert.equal(octal(modeOf(dataDir)), '0700');
    const files = modes(dataDir);
    assert.deepEqual(
      Object.entries(files).filter(([, mode]) => mode !== '0600'),
      [],
      JSON.stringify(files),
    );
    // The copy is still the unreadable file, not the new session.
    assert.equal(readFileSync(join(dataDir, 'session.json.corrupt'), 'utf8'), broken);
    await browser.quit();
  });
});
