// The browser's shortcuts with real keys on a desktop: they work wherever they are pressed, in a
// page, in the chrome, in a PDF, and a new window or a new private window gives its address field
// the keys.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk, typingPage } from '../lib/keyboard.mjs';
import { pointOnScreen } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A one-page PDF document.
function pdfDocument() {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', '<< /Type /Pages /Kids [3 0 R] /Count 1 >>', '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] >>'];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) out += `${String(offset).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

journey('the shortcuts work wherever the user presses them', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site } = keys;
  for (const name of ['one', 'two', 'three', 'four', 'five', 'six', 'seven']) site.setPage(`/${name}`, typingPage(name));
  site.setPage('/paper.pdf', pdfDocument(), 'application/pdf');
  let browser;

  const active = async () => (await browser.tabs()).find((t) => t.active);
  const activeIs = (what, test) => waitFor(what, async () => test(await active()));
  const activeUrl = (url) => activeIs(`the active tab to show ${url}`, (t) => t?.url === url);
  // Types an address where the keyboard is and opens it with Enter: it loads only when the
  // address field had the keys.
  const typeAddress = async (name) => {
    desktop.type(site.url(`/${name}`));
    desktop.key('Return');
    await site.waitForLoads(name);
  };
  const newTabThenAddress = async (name) => {
    await activeUrl('tovrelin//newtab');
    await typeAddress(name);
  };
  // The page `name` takes keys: what is typed lands in its field (its first key may come before
  // the page has drawn it).
  const pageHasKeys = (name) =>
    waitFor(`the page ${name} to take a key`, () => {
      if (site.loads.some((load) => load.page.startsWith(`${name}:`))) return true;
      desktop.type('k');
      return false;
    }, { interval: 500 });
  const focusedClass = () => browser.session.execute('return document.activeElement?.className ?? null;');
  // Ctrl with the strip position of the tab that shows `name`.
  const jumpTo = async (name) => {
    const at = (await browser.tabs()).findIndex((t) => t.url === site.url(`/${name}`)) + 1;
    assert.ok(at >= 1 && at <= 8, `${name} at ${at}`);
    desktop.key(`ctrl+${at}`);
    await activeUrl(site.url(`/${name}`));
  };

  await step('Ctrl+T from a page and from the chrome, and the "+" button: the address field has the keys', async () => {
    browser = await keys.launch();
    await browser.invoke('create_tab', { url: site.url('/one') });
    await site.waitForLoads('one');
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    await pageHasKeys('one');

    desktop.key('ctrl+t');
    await newTabThenAddress('two');

    // From the chrome: the address field has the keys when Ctrl+T is pressed.
    desktop.key('ctrl+l');
    await waitFor('the address field to have the focus', async () => String(await focusedClass()).includes('address-input'));
    desktop.key('ctrl+t');
    await newTabThenAddress('three');

    const plus = await pointOnScreen(browser, 'main', '.strip-button');
    desktop.xdotool('mousemove', plus.x, plus.y, 'click', 1);
    await newTabThenAddress('four');
  });

  await step('Ctrl+Shift+Tab selects the previous tab, from a page and from the chrome', async () => {
    await pageHasKeys('four');
    desktop.key('ctrl+shift+Tab');
    await activeUrl(site.url('/three'));
    // From the chrome: a New Tab page opened after the last tab, its address field holding the keys.
    desktop.key('ctrl+t');
    await activeUrl('tovrelin//newtab');
    await waitFor('the address field to have the focus', async () => String(await focusedClass()).includes('address-input'));
    const tabs = await browser.tabs();
    const previous = tabs[tabs.findIndex((t) => t.active) - 1];
    desktop.key('ctrl+shift+Tab');
    await activeIs('the tab before it to be active', (t) => t?.id === previous.id);
  });

  await step('tab search closed with Escape keeps no keys in its hidden field', async () => {
    desktop.key('ctrl+t');
    await activeUrl('tovrelin//newtab');
    desktop.key('ctrl+shift+a');
    await waitFor('the tab search field to have the focus', async () => String(await focusedClass()).includes('tab-search-input'));
    desktop.type('zz');
    desktop.key('Escape');
    await waitFor('the tab search to close', async () => (await browser.session.findAll('.tab-search.is-open')).length === 0);
    desktop.type('q');
    // Keys arrive in order: once a later one has reached the address field, the "q" went
    // wherever it went, and not into the hidden field.
    desktop.key('ctrl+l');
    await waitFor('the address field to have the focus', async () => String(await focusedClass()).includes('address-input'));
    desktop.type('w');
    await waitFor('the address field to hold the key', () =>
      browser.session.execute("return document.querySelector('.address-input')?.value === 'w';"));
    assert.equal(await browser.session.execute("return document.querySelector('.tab-search-input').value;"), 'zz');
  });

  await step('Ctrl+D, Ctrl+Shift+=, Ctrl+2, Ctrl+H and Ctrl+J work while a page has the keys', async () => {
    desktop.key('Escape');
    desktop.key('Escape');
    await jumpTo('one');
    await pageHasKeys('one');
    desktop.key('ctrl+d');
    await waitFor('the page to be bookmarked', async () => (await browser.invoke('get_bookmarks')).some((b) => b.url === site.url('/one')));
    const zoom = await browser.invoke('get_zoom');
    desktop.key('ctrl+shift+equal');
    await waitFor('the page to zoom in', async () => (await browser.invoke('get_zoom')) > zoom);
    desktop.key('ctrl+0');
    await waitFor('the zoom to be reset', async () => (await browser.invoke('get_zoom')) === zoom);
    await jumpTo('four');
    await pageHasKeys('four');
    desktop.key('ctrl+h');
    await activeUrl('tovrelin//history');
    // From the History page (the chrome) to a page, then from the page.
    await jumpTo('three');
    await pageHasKeys('three');
    desktop.key('ctrl+j');
    await activeUrl('tovrelin//downloads');
  });

  await step('Tab goes from the address field to the bookmark star', async () => {
    await jumpTo('three');
    desktop.key('ctrl+l');
    await waitFor('the address field to have the focus', async () => String(await focusedClass()).includes('address-input'));
    // The focused element told apart from its neighbours: its kind, class and name.
    const focusedOne = () =>
      browser.session.execute(
        "const e = document.activeElement; return e ? [e.tagName, e.className, e.getAttribute('aria-label') ?? ''].join(' ') : '';",
      );
    // One Tab at a time, each judged once the focus has moved on: a Tab pressed before the last
    // one has moved the focus would go past the star unseen.
    const path = [];
    let focused = String(await focusedOne());
    while (!focused.includes('bookmark-star')) {
      assert.ok(path.length < 6, `Tab went ${path.join(' → ')} and never reached the star`);
      const from = focused;
      desktop.key('Tab');
      focused = await waitFor('the focus to move on with Tab', async () => {
        const now = String(await focusedOne());
        return now !== from ? now : null;
      });
      path.push(focused);
    }
  });

  await step('with a PDF focused, the browser shortcuts work', async () => {
    const tab = await active();
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url('/paper.pdf') });
    await activeIs('the PDF to show', (t) => t?.pdf === true);
    // A click in the document gives it the keys.
    const window = desktop.geometry(desktop.activeWindow());
    desktop.xdotool('mousemove', window.x + Math.round(window.width / 2), window.y + Math.round(window.height * 0.7), 'click', 1);
    const count = (await browser.tabs()).length;
    desktop.key('ctrl+t');
    await newTabThenAddress('five');
    await browser.invoke('activate_tab', { tabId: tab.id });
    await activeIs('the PDF tab to be active again', (t) => t?.pdf === true);
    desktop.xdotool('mousemove', window.x + Math.round(window.width / 2), window.y + Math.round(window.height * 0.7), 'click', 1);
    desktop.key('ctrl+w');
    await waitFor('the PDF tab to close', async () => (await browser.tabs()).length === count);
  });

  await step('a new window and a new private window give their address field the keys', async () => {
    // A new window shows before its first tab is open; the user types once its address field
    // has the caret, as its interface tells the browser when the field takes the keys.
    const fieldsTaken = () => (browser.log.text.match(/\[TRACE\] call set_keyboard_focus from window-\d+: ok/g) ?? []).length;
    const before = desktop.windowsOf(browser.pid);
    let taken = fieldsTaken();
    desktop.key('ctrl+n');
    await waitFor('the new window to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && desktop.windowsOf(browser.pid).includes(active) && !before.includes(active);
    });
    await waitFor('the new window\'s address field to take the keys', () => fieldsTaken() > taken);
    await typeAddress('six');
    const more = desktop.windowsOf(browser.pid);
    taken = fieldsTaken();
    desktop.key('ctrl+shift+n');
    await waitFor('the private window to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && desktop.windowsOf(browser.pid).includes(active) && !more.includes(active);
    });
    await waitFor('the private window\'s address field to take the keys', () => fieldsTaken() > taken);
    // The private window's tab goes to the typed address (its diagnostic line hides which).
    desktop.type(site.url('/seven'));
    desktop.key('Return');
    await browser.log.waitFor('[NAV] allow (an address of a private window)');
    await browser.quit();
  });
}, { timeout: 600000 });
