// The keyboard on a desktop, with real keys typed at full speed: the keys right after Ctrl+T,
// Ctrl+L, Ctrl+F, Ctrl+N or a click on "+" all reach the field that shortcut opened, in order,
// and none reaches the page the user was typing into.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, keylogPage, plainPage } from '../lib/keyboard.mjs';
import { pointOnScreen } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('keys typed right after a shortcut all reach its field', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site, fieldHolds } = keys;

  await keys.pageHasTheKeyboard(step);
  const browser = keys.browser();

  await step('keys typed at full speed right after Ctrl+T, Ctrl+L, Ctrl+F, Ctrl+N or a click on "+" all reach the field, none the page', async () => {
    site.setPage('/keylog', keylogPage('keylog'));
    site.setPage('/landed', plainPage('landed'));
    await browser.invoke('create_tab', { url: site.url('/keylog') });
    await site.waitForLoads('keylog');
    // The page's whole list as it last reported it (each report holds every key before it).
    const pageList = () =>
      site.loads
        .filter((load) => load.page.startsWith('keylog:'))
        .map((load) => load.page.slice('keylog:'.length))
        .reduce((longest, list) => (list.length > longest.length ? list : longest), '');
    // Typed into the page until it has the keys again: digits, which the texts never hold.
    let marker = 0;
    const pageTakesKeys = async () => {
      const digit = String(++marker % 10);
      await waitFor('the page to take a key', () => {
        if (pageList().endsWith(`d${digit},p${digit},i${digit}`)) return true;
        desktop.type(digit);
        return false;
      }, { interval: 1000 });
    };
    const lettersOf = (list) => list.split(',').filter((entry) => entry !== '' && !/^[dpi]\d$/.test(entry));
    const mainWindow = desktop.activeWindow();
    await pageTakesKeys();
    const before = lettersOf(pageList());

    // Each shortcut with its text in one go, no pause between the keys.
    const atFullSpeed = (chord, text) => desktop.xdotool('key', '--clearmodifiers', chord, 'type', '--delay', 0, text);
    for (let round = 0; round < 3; round++) {
      atFullSpeed('ctrl+t', 'quickbrownfox');
      await fieldHolds('.address-input', 'quickbrownfox');
      desktop.key('ctrl+w');
      await waitFor('the New Tab page to close', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/keylog'));
      await pageTakesKeys();

      atFullSpeed('ctrl+l', 'jumpsoverthe');
      await fieldHolds('.address-input', 'jumpsoverthe');
      desktop.key('Escape');
      desktop.key('Escape');
      await pageTakesKeys();

      atFullSpeed('ctrl+f', 'lazydog');
      await fieldHolds('.findbar-input', 'lazydog');
      desktop.key('Escape');
      await pageTakesKeys();
    }

    // A click on "+" and the text typed right after it, at once or a moment later: every key
    // is the new tab's address field's, in order, none the page's.
    const plus = await pointOnScreen(browser, 'main', '.strip-button');
    for (const pause of [0, 0.02, 0.05]) {
      desktop.xdotool('mousemove', plus.x, plus.y, 'click', 1, 'sleep', pause, 'type', '--delay', 0, 'quickbrownfox');
      await fieldHolds('.address-input', 'quickbrownfox');
      desktop.key('ctrl+w');
      await waitFor('the New Tab page to close', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/keylog'));
      await pageTakesKeys();
    }

    // A new window's address field: the address opens only when every key of it got there.
    const others = desktop.windowsOf(browser.pid);
    atFullSpeed('ctrl+n', site.url('/landed'));
    desktop.key('Return');
    await site.waitForLoads('landed');
    await waitFor('the new window to show', () => desktop.windowsOf(browser.pid).some((id) => !others.includes(id)));
    desktop.xdotool('windowactivate', '--sync', mainWindow);
    await pageTakesKeys();

    assert.deepEqual(lettersOf(pageList()), before);
  });

}, { timeout: 600000 });
