// A new user's first start walked through the setup flow, choices saved as they are made and the
// chosen theme carried to the browser window, then
// the settings page: a typed homepage and a switched setting are saved to settings.json, and a
// reopened page shows what was stored.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { press } from '../lib/moves.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const ENTER = '\uE007';

journey('the setup flow, then changing settings on the settings page', async ({ step, track, cleanup }) => {
  const profile = Profile.create();
  cleanup(() => profile.remove());
  let browser;
  let tab;

  const element = (css) =>
    waitFor(`${css} on the page`, async () => {
      const found = await browser.session.findAll(css);
      return found[0] ?? null;
    });
  const heading = () => browser.session.execute("return document.querySelector('.bui-content h1')?.textContent ?? null;");
  const value = (css) => browser.session.execute('return document.querySelector(arguments[0])?.value ?? null;', css);

  await step('the setup flow walks from the welcome through the tour to the choices', async () => {
    browser = track(await Tovrelin.launch(profile));
    await browser.use('setup');
    await press(browser, '.bui-content button', 'Let’s get oriented');
    await waitFor('the first tour card', async () => (await heading()) === 'Keep each task in reach.');
    await press(browser, '.bui-content button', 'Next');
    await press(browser, '.bui-content button', 'Next');
    await press(browser, '.bui-content button', 'Make it yours');
    await waitFor('the essentials step', async () => (await heading()) === 'Make Tovrelin feel like yours.');
  });

  await step('a search engine and the startup choice are saved as they are chosen', async () => {
    await press(browser, '[aria-label="Search engine"] .bui-option', 'DuckDuckGo');
    await waitFor('settings.json to hold the engine', () => profile.read('settings.json')?.search_engine === 'duckDuckGo');
    await press(browser, '[aria-label="Startup behavior"] .bui-option', 'Reopen previous tabs');
    await waitFor('settings.json to hold the startup choice', () => profile.read('settings.json')?.startup === 'restore');
    assert.equal(profile.read('settings.json').bui_complete, false);
    await press(browser, '[aria-label="Appearance"] .bui-option', 'Dark');
    assert.equal(await browser.session.execute("return document.documentElement.dataset.theme;"), 'dark');
  });

  await step('finishing opens the browser window and marks setup complete', async () => {
    await press(browser, '.bui-content button', 'Continue');
    await waitFor('the last step', async () => (await heading()) === 'Your next stop is yours to choose.');
    await press(browser, '.bui-content button', 'Open Tovrelin').catch((error) => {
      // The press closes the window it was made in, which the driver may report as its error.
      if (error.error !== 'no such window') throw error;
    });
    await waitFor('the setup window to close', async () => !(await browser.labels()).includes('setup'));
    await browser.use('main');
    await waitFor('the browser window to be shown', () => browser.visible());
    await browser.ready();
    // The browser window takes the theme chosen during setup.
    await waitFor('the dark theme in the browser window', async () =>
      (await browser.session.execute('return document.documentElement.dataset.theme;')) === 'dark',
    );
    await waitFor('settings.json to mark setup complete', () => profile.read('settings.json')?.bui_complete === true);
    const saved = profile.read('settings.json');
    assert.equal(saved.search_engine, 'duckDuckGo');
    assert.equal(saved.startup, 'restore');
  });

  await step('the settings page opens with the stored record', async () => {
    tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: 'tovrelin://settings' });
    await waitFor('the settings record on the page', async () =>
      (await browser.session.execute("return document.querySelector('[aria-label=\"Search engine\"]')?.value ?? '';")) === 'duckDuckGo',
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
