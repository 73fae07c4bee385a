// The keyboard on a desktop, with real keys: the shortcuts pressed in a page open the chrome's
// fields and what is typed next goes there; closing a field gives the page the keyboard again;
// a New Tab page opened from a page gives the address field the keys; the page that saw Ctrl go
// down for a shortcut sees it come up.
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, typingPage } from '../lib/keyboard.mjs';
import { waitFor } from '../lib/webdriver.mjs';

journey('the keyboard goes where the user types', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site, pageHolds, fieldHolds, focusedIn, pageText, escapeToPage } = keys;
  site.setPage('/again', typingPage('again'));

  await keys.pageHasTheKeyboard(step);
  const browser = keys.browser();

  await step('after Ctrl+L what is typed goes to the address field', async () => {
    desktop.key('ctrl+l');
    await focusedIn('.address-input');
    desktop.type('abc');
    await fieldHolds('.address-input', 'abc');
  });

  await step('Escape gives the page the keyboard back', async () => {
    // The first Escape closes the suggestions, the second ends the edit.
    desktop.key('Escape');
    await waitFor('the suggestions to close', () =>
      browser.session.execute("return document.querySelector('.address-input')?.getAttribute('aria-expanded') === 'false';"));
    await escapeToPage('address editing to end', async () => (await browser.session.findAll('.address-input')).length === 0);
    desktop.type('q');
    await pageHolds('typing', 'pq');
  });

  await step('after Ctrl+F what is typed goes to the find field; closing the bar gives the page the keyboard', async () => {
    // The first key typed into the page after the bar closed is the page's every time: the
    // shortcut left the page's view waiting for its Ctrl key to come back from the engine, and
    // in a few tries out of ten that swallowed the page's next key.
    let text = pageText('typing');
    for (const key of 'rstuvw') {
      desktop.key('ctrl+f');
      await focusedIn('.findbar-input');
      desktop.type('needle');
      await fieldHolds('.findbar-input', 'needle');
      await escapeToPage('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
      desktop.type(key);
      text += key;
      await pageHolds('typing', text);
    }
  });

  await step('after Ctrl+Shift+A what is typed searches the tabs, and Escape closes the search', async () => {
    desktop.key('ctrl+shift+a');
    await focusedIn('.tab-search-input');
    desktop.type('zz');
    await fieldHolds('.tab-search-input', 'zz');
    await escapeToPage('the tab search to close', async () => (await browser.session.findAll('.tab-search.is-open')).length === 0);
    desktop.type('s');
    await pageHolds('typing', `${pageText('typing')}s`);
  });

  await step('after Ctrl+T in a page the address field has the keys, and an address opened there has the keyboard', async () => {
    desktop.key('ctrl+t');
    await waitFor('the new tab to be active', async () => (await browser.tabs()).find((t) => t.active)?.url === 'tovrelin//newtab');
    await focusedIn('.address-input');
    desktop.type(site.url('/again'));
    await fieldHolds('.address-input', site.url('/again'));
    desktop.key('Return');
    await site.waitForLoads('again');
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('again:'))) return true;
      desktop.type('t');
      return false;
    }, { interval: 500 });
  });

  await step('the page that saw Ctrl go down for Ctrl+T sees it come up', async () => {
    site.setPage('/modifiers', `<!doctype html><html><head><meta charset="utf-8"><title>modifiers</title></head>
<body><script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report('modifiers'));
addEventListener('keydown', (e) => e.key === 'Control' && report('modifiers:down'), true);
addEventListener('keyup', (e) => e.key === 'Control' && report('modifiers:up'), true);
</script></body></html>`);
    const page = await browser.invoke('create_tab', { url: site.url('/modifiers') });
    await site.waitForLoads('modifiers');
    await waitFor('the page to take a key', () => {
      if (site.loads.some((load) => load.page === 'modifiers:up')) return true;
      desktop.key('ctrl');
      return false;
    }, { interval: 500 });
    const ups = site.loadsOf('modifiers:up').length;
    desktop.key('ctrl+t');
    await focusedIn('.address-input');
    await site.waitForLoads('modifiers:down');
    await waitFor('the page to see Ctrl come up', () => site.loadsOf('modifiers:up').length > ups);
    desktop.key('ctrl+w');
    await waitFor('the page to be in front again', async () => (await browser.tabs()).find((t) => t.active)?.id === page.id);
  });
}, { timeout: 600000 });
