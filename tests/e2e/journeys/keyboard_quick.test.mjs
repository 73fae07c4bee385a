// Shortcuts, an address and letters typed quickly, one right after the other, as a practised user
// types them, with real keys under a window manager: every key acts once, in the order typed, for
// what it was typed for. Ctrl+T then Ctrl+W leave the tabs as they were; Ctrl+L, an address and
// Return open that address in the tab; letters typed right after Return reach the field the page
// gives the focus to, none lost.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, typingPage } from '../lib/keyboard.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// Generous: on a busy machine a new page's engine takes many seconds to start.
const slow = { timeout: 120000 };

journey('shortcuts, an address and letters typed quickly each act once, in order', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site } = keys;
  const browser = () => keys.browser();
  const tabsOf = async () => (await browser().tabs()).filter((t) => t.window === 'main' || t.window === undefined);

  await keys.pageHasTheKeyboard(step);

  for (const round of [1, 2, 3]) {
    await step(`round ${round}: Ctrl+T, Ctrl+W, Ctrl+L, an address and Return, typed at once: the address opens in the tab, and the tabs are as they were`, async () => {
      const name = `quick-${round}`;
      site.setPage(`/${name}`, typingPage(name));
      const before = (await tabsOf()).length;
      desktop.key('ctrl+t');
      desktop.key('ctrl+w');
      desktop.key('ctrl+l');
      desktop.type(site.url(`/${name}`));
      desktop.key('Return');
      desktop.type('hello');
      await site.waitForLoads(name, 1, slow);
      await site.waitForLoads(`${name}:hello`, 1, slow).catch((error) => {
        error.message += `\n${name} reported: ${site.loads.filter((l) => l.page.startsWith(name)).map((l) => l.page).join(' ; ')}`;
        throw error;
      });
      await waitFor('the tabs to settle', async () => {
        const tabs = await tabsOf();
        return tabs.length === before && tabs.find((t) => t.active)?.url === site.url(`/${name}`);
      }, slow).catch(async (error) => {
        error.message += `\ntabs: ${JSON.stringify((await tabsOf()).map((t) => [t.url, t.active]))} (${before} before)`;
        throw error;
      });
      assert.equal(site.loadsOf(name).length, 1);
    });
  }
  await step('the browser quits', () => browser().quit());
}, { timeout: 900000 });
