// Updating the browser from the update server: a check offers the signed release, a tampered
// file is refused, and an install puts the new program in place of the running one, starts it
// (it takes over as the running browser) and the new program confirms the update at its start.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { UpdateStandin } from '../../standins/update.mjs';
import { journey } from '../lib/journey.mjs';
import { alive, commandLine, endTree, identify } from '../lib/procs.mjs';
import { binaryPath, instanceOwner, Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('the browser updates itself', async ({ step, track, cleanup }) => {
  const update = await UpdateStandin.start({ scheme: 'http' });
  cleanup(() => update.close());
  // An install folder of its own: the program there is the one that gets replaced.
  const install = mkdtempSync(join(tmpdir(), 'tov-install-'));
  cleanup(() => rmSync(install, { recursive: true, force: true }));
  const program = join(install, 'tovrelin');
  copyFileSync(binaryPath(), program);
  const release = Buffer.concat([readFileSync(program), Buffer.from('\nrelease 1.0.1\n')]);
  update.release({ version: '1.0.1', file: release, released: '2026-12-01' });
  update.publish();

  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  const env = { TOVRELIN_UPDATE_BASE_URL: update.origin, TOVRELIN_UPDATE_PUBLIC_KEY: update.publicKey };
  let browser;
  let relaunched = null;
  cleanup(async () => {
    if (relaunched) await endTree(relaunched);
  });

  await step('a check offers the signed release', async () => {
    browser = track(await Tovrelin.launch(profile, { binary: program, env }));
    await browser.use('main');
    await browser.ready();
    const state = await browser.invoke('check_for_updates');
    assert.equal(state.currentVersion, '1.0.0-preview.12');
    assert.deepEqual(state.status, {
      kind: 'available', version: '1.0.1', notes: null, released: '2026-12-01', signed: true, installable: true, reboot: false,
    });
    await waitFor('settings.json to hold the device id', () => /^[0-9a-f]{32}$/.test(profile.read('settings.json')?.update?.device_id ?? ''));
    assert.equal(update.server.requestsTo('/manifest.json')[0].headers['user-agent'], 'Tovrelin/1.0.0-preview.12');
  });

  await step('a tampered release file is refused and nothing is replaced', async () => {
    const path = '/linux-x86_64/stable/tovrelin-1.0.1';
    update.files.set(path, Buffer.from('not the release'));
    await assert.rejects(browser.invoke('install_update'), /artifact digest mismatch: expected [0-9a-f]{64}, got [0-9a-f]{64}/);
    update.files.set(path, release);
    assert.ok(!existsSync(`${program}.old`));
    assert.ok(browser.running());
  });

  await step('an install starts the new program, which takes over as the running browser', async () => {
    const old = browser.process;
    assert.equal(instanceOwner(), old.pid);
    // The old browser asks to exit right after starting the new one: its answer may not arrive.
    await browser.invoke('install_update').catch(() => {});
    await waitFor('the old browser to end', () => !alive(old), { timeout: 30000 });
    relaunched = await waitFor('a new browser to own the single-instance name', () => {
      const owner = instanceOwner();
      // The name's owner runs while it holds the name: its pid is its own here.
      return owner && owner !== old.pid ? identify(owner) : null;
    }, { timeout: 30000 });
    assert.equal(commandLine(relaunched.pid)[0], program);
    assert.deepEqual(readFileSync(program), release);
  });

  await step('the new program confirms the update at its start', async () => {
    await waitFor('settings.json to record the installed update', () => profile.read('settings.json')?.update?.installed_version === '1.0.1');
    assert.match(profile.read('settings.json').update.installed_sha256, /^[0-9a-f]{64}$/);
    await waitFor('the old program to be removed', () => !existsSync(`${program}.old`));
    await waitFor('the record to be removed', () => !existsSync(join(profile.dataDir(), 'updates', 'pending-update.json')));
  });
});
