// The settings page in the real program: a typed homepage and a switched setting are saved to
// settings.json, and a reopened page shows what was stored.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { passSetup } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const ENTER = '\uE007';

journey('changing settings on the settings page', async ({ step, track, cleanup }) => {
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tab;

  const element = (css) =>
    waitFor(`${css} on the page`, async () => {
      const found = await browser.session.findAll(css);
      return found[0] ?? null;
    });
  const value = (css) => browser.session.execute('return document.querySelector(arguments[0])?.value ?? null;', css);

  await step('the settings page opens with the stored record', async () => {
    browser = track(await Tovrelin.launch(profile));
    await passSetup(browser);
    await browser.ready();
    tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://settings' });
    await waitFor('the settings record on the page', async () =>
      (await browser.session.execute("return document.querySelector('[aria-label=\"Search engine\"]')?.value ?? '';")) === 'google',
    );
  });

  await step('a typed homepage is saved when Enter commits it', async () => {
    const field = await element('input[aria-label="Homepage"]');
    await browser.session.click(field);
    await browser.session.sendKeys(field, `  https://home.example/  ${ENTER}`);
    await waitFor('settings.json to hold the homepage', () => profile.read('settings.json')?.homepage === 'https://home.example/');
    assert.equal(await value('input[aria-label="Homepage"]'), 'https://home.example/');
  });

  await step('a switch is saved and shown from the answer', async () => {
    const memory = await element('.ip-row:has([aria-label="Memory Saver"]) .mf-switch');
    await browser.session.click(memory);
    await waitFor('settings.json to hold Memory Saver on', () => profile.read('settings.json')?.memory_saver === true);
    await waitFor('the switch to show it', () =>
      browser.session.execute("return document.querySelector('[aria-label=\"Memory Saver\"]').checked;"),
    );
  });

  await step('the page opened again shows what was stored', async () => {
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://newtab' });
    await waitFor('the settings page to go', async () => (await browser.session.findAll('#settings-about')).length === 0);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://settings' });
    await waitFor('the stored homepage in the field', async () => (await value('input[aria-label="Homepage"]')) === 'https://home.example/');
    await browser.quit();
  });
});
