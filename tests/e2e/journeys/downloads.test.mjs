// Downloads in the real program: a running download shows its chip and its progress from its
// start, and its record reaches downloads.json while it runs; a tab opened only for a download
// closes instead of staying blank, while a tab that showed a page stays; clearing the list while
// downloads finish leaves a whole, empty downloads.json whose records never come back.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { journey } from '../lib/journey.mjs';
import { HELD_SIZE, TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('downloads show their progress, leave no blank tab and clear for good', async ({ step, track, cleanup }) => {
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  profile.seed({ 'settings.json': { bui_complete: true, update: { auto_check: false } } });
  let browser;
  let tabsBefore;

  const downloads = () => browser.invoke('get_downloads');
  const chipNames = () =>
    browser.session.execute("return [...document.querySelectorAll('.dl-chip-name')].map((e) => e.textContent.trim());");

  await step('the browser is up', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('main');
    await browser.ready();
    await browser.record('downloads-changed');
    tabsBefore = (await browser.tabs()).map((t) => t.id);
  });

  await step('a running download shows its chip and progress, and its tab, opened only for it, closes', async () => {
    await browser.invoke('create_tab', { url: site.url('/held/big.bin') });
    let seen = [];
    const running = await waitFor('the running record to show what has arrived', async () => {
      seen = await downloads();
      // The rate is measured once the data the engine held back has come, so it may follow the
      // first bytes by a moment.
      return seen.find(
        (d) => d.fileName === 'big.bin' && d.state === 'running' && d.received >= HELD_SIZE / 4 && d.speed != null,
      );
    }).catch((error) => {
      throw new Error(`${error.message} (the records: ${JSON.stringify(seen)})`);
    });
    assert.equal(running.total, HELD_SIZE);
    assert.equal(typeof running.speed, 'number');
    assert.ok((await browser.events('downloads-changed')).length >= 1, 'no downloads-changed while it runs');
    await waitFor('the chip of the running download', async () => (await chipNames()).includes('big.bin'));
    await waitFor('downloads.json to hold the running record', () =>
      (profile.read('downloads.json')?.items ?? []).some((d) => d.fileName === 'big.bin' && d.state === 'running'),
    );
    await waitFor('the tab opened for the download to close', async () =>
      JSON.stringify((await browser.tabs()).map((t) => t.id)) === JSON.stringify(tabsBefore),
    );
  });

  await step('the download ends done with every byte, and the closed tab is not offered again', async () => {
    await site.release('big.bin');
    const done = await waitFor('the download to end', async () =>
      (await downloads()).find((d) => d.fileName === 'big.bin' && d.state !== 'running'),
    );
    assert.equal(done.state, 'done', JSON.stringify(done));
    assert.equal(done.received, HELD_SIZE);
    assert.equal(done.speed, null);
    const closed = await browser.invoke('get_closed_tabs');
    assert.ok(!JSON.stringify(closed).includes('/held/'), JSON.stringify(closed));
  });

  await step('a tab that showed a page before its download stays open', async () => {
    const tab = await browser.invoke('create_tab', { url: site.url(`/hop/leaving?to=${encodeURIComponent('/file/kept.bin')}`) });
    await waitFor('the download to finish', async () => (await downloads()).some((d) => d.fileName === 'kept.bin' && d.state === 'done'));
    await site.waitForLoads('leaving');
    assert.ok((await browser.tabs()).some((t) => t.id === tab.id), 'the tab that showed a page was closed');
  });

  await step('clearing the list while downloads finish leaves it empty on disk', async () => {
    const names = ['c1.bin', 'c2.bin', 'c3.bin', 'c4.bin', 'c5.bin', 'c6.bin'];
    for (const name of names) {
      await browser.invoke('create_tab', { url: site.url(`/file/${name}`) });
      await browser.invoke('clear_downloads');
    }
    // A download is over once its file lies under its own name in the download folder (its
    // record was made before any of its data arrived) and no record of it still runs.
    await waitFor('every download to be over', async () => {
      const held = new Set((await downloads()).filter((d) => d.state === 'running').map((d) => d.fileName));
      return names.every((n) => !held.has(n) && existsSync(join(profile.root, 'home', n)));
    });
    await browser.invoke('clear_downloads');
    await waitFor('downloads.json to be empty', () => {
      const file = profile.read('downloads.json');
      return file && Array.isArray(file.items) && file.items.length === 0;
    });
    await browser.quit();
    assert.deepEqual(profile.read('downloads.json').items, [], 'the cleared records came back');
  });
});
