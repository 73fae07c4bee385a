// The keyboard on a desktop, with real keys: the shortcuts pressed in a page open the chrome's
// fields and what is typed next goes there; closing a field gives the page the keyboard again;
// a New Tab page, however it opens, gives the address field the keys; the browser's shortcuts
// work wherever they are pressed, a PDF included.
import assert from 'node:assert/strict';
import { Desktop } from '../lib/display.mjs';
import { journey } from '../lib/journey.mjs';
import { passSetup, pointOnScreen } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { waitFor } from '../lib/webdriver.mjs';

// A page with a field that has the focus; it reports its showing as `name`, and its field's
// whole text at every change as `name:text`.
const typingPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
box.addEventListener('input', () => report(${JSON.stringify(name)} + ':' + box.value));
</script></body></html>`;

// A page with a field that has the focus; it notes every key it is given (a key pressed, its
// character, a text input), and reports its whole list at every change as `name:list`.
const keylogPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const seen = [];
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
const note = (entry) => {
  seen.push(entry);
  report(${JSON.stringify(name)} + ':' + seen.join(','));
};
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
addEventListener('keydown', (e) => {
  if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) note('d' + e.key);
}, true);
addEventListener('keypress', (e) => note('p' + e.key), true);
addEventListener('input', (e) => note('i' + e.data), true);
</script></body></html>`;

// A page that only shows.
const plainPage = (name) => `<!doctype html><html><head><meta charset="utf-8"><title>${name}</title></head>
<body><p>${name}</p><script>addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));</script></body></html>`;

journey('the keyboard goes where the user types', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/typing', typingPage('typing'));
  site.setPage('/again', typingPage('again'));
  let browser;

  // The page `name` reported `text` as its field's whole text.
  const pageHolds = (name, text) => site.waitForLoads(`${name}:${text}`);
  // The value of the interface's element `css` once it has the focus there.
  const focusedValue = (css) =>
    browser.session.execute(
      'const e = document.querySelector(arguments[0]); return e && document.activeElement === e ? e.value : null;',
      css,
    );
  const fieldHolds = (css, text) =>
    waitFor(`${css} to hold ${JSON.stringify(text)}`, async () => (await focusedValue(css)) === text);
  const focusedIn = (css) => waitFor(`${css} to have the focus`, async () => (await focusedValue(css)) !== null);
  // Closing a field of the chrome hands the keyboard back to the page through the browser, a
  // moment after the field has gone: the user's next key is for the page once that is done.
  const keysMoved = () => (browser.log.text.match(/\[TRACE\] call set_keyboard_focus from main: ok/g) ?? []).length;
  // The page's field text as it last reported it.
  const pageText = (name) => {
    const last = site.loads.filter((load) => load.page.startsWith(`${name}:`)).at(-1);
    return last ? last.page.slice(name.length + 1) : '';
  };
  const escapeToPage = async (what, closed) => {
    const moved = keysMoved();
    desktop.key('Escape');
    await waitFor(what, closed);
    await waitFor('the keyboard to go back to the page', () => keysMoved() > moved);
  };

  await step('a page shown in the window has the keyboard', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.url('/typing') });
    await site.waitForLoads('typing');
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    // The page's field takes a key only once the page has drawn it: type until it has.
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('typing:'))) return true;
      desktop.type('a');
      return false;
    }, { interval: 500 });
    // Whatever else arrived meanwhile is cleared away first.
    desktop.key('ctrl+a');
    desktop.type('p');
    await pageHolds('typing', 'p');
  });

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

  await step('a tab that opens and closes again while the user types in the find bar leaves the keys there', async () => {
    site.setPage('/passing', plainPage('passing'));
    desktop.key('ctrl+t');
    await focusedIn('.address-input');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ab');
    await fieldHolds('.findbar-input', 'ab');
    // Not the user's: a tab that comes to the front (as a page's own tab would) and goes.
    const passing = await browser.invoke('create_tab', { url: site.url('/passing') });
    await site.waitForLoads('passing');
    await browser.invoke('close_tab', { tabId: passing.id });
    const count = (await browser.tabs()).length;
    // Once the interface shows the tab gone and has drawn since, whatever it does about it is done.
    await waitFor('the strip to show the tab gone', () =>
      browser.session.execute('return document.querySelectorAll(".tab-title").length === arguments[0];', count));
    await browser.session.execute('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));');
    desktop.type('cd');
    await fieldHolds('.findbar-input', 'abcd');
    assert.equal(await browser.session.execute("return document.querySelector('.address-input') === document.activeElement;"), false);
  });

  await step('on a page, a switch away and back leaves the keys in the find bar', async () => {
    site.setPage('/findhere', typingPage('findhere'));
    await browser.invoke('create_tab', { url: site.url('/findhere') });
    await site.waitForLoads('findhere');
    await waitFor('the page to take a key', async () => {
      if (site.loads.some((load) => load.page.startsWith('findhere:'))) return true;
      desktop.type('a');
      return false;
    }, { interval: 500 });
    const before = pageText('findhere');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ice');
    await fieldHolds('.findbar-input', 'ice');
    // The user's own switch away and back, with the keys.
    desktop.key('ctrl+shift+Tab');
    await waitFor('another tab to be in front', async () => (await browser.tabs()).find((t) => t.active)?.url !== site.url('/findhere'));
    desktop.key('ctrl+Tab');
    await waitFor('the page to be in front again', async () => (await browser.tabs()).find((t) => t.active)?.url === site.url('/findhere'));
    desktop.type('s');
    await fieldHolds('.findbar-input', 'ices');
    assert.equal(pageText('findhere'), before);
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
  });

  await step('on a page, a tab opened and closed again gives the keys back to where the focus shows', async () => {
    const pageUrl = site.url('/findhere');
    const inFront = () => waitFor('the page to be in front again', async () => (await browser.tabs()).find((t) => t.active)?.url === pageUrl);
    const findFocused = () => browser.session.execute("return document.querySelector('.findbar-input')?.matches(':focus') ?? false;");
    const before = pageText('findhere');
    desktop.key('ctrl+f');
    await focusedIn('.findbar-input');
    desktop.type('ic');
    await fieldHolds('.findbar-input', 'ic');
    // Ctrl+T, its address field taking the keys, then Ctrl+W: the find bar has them again.
    desktop.key('ctrl+t');
    await focusedIn('.address-input');
    desktop.key('ctrl+w');
    await inFront();
    desktop.type('e');
    await fieldHolds('.findbar-input', 'ice');
    assert.equal(pageText('findhere'), before);
    // "+" and a close: the keys go where the focus shows, the find bar or the page.
    const plus = await pointOnScreen(browser, 'main', '.strip-button');
    desktop.xdotool('mousemove', plus.x, plus.y, 'click', 1);
    await focusedIn('.address-input');
    desktop.key('ctrl+w');
    await inFront();
    desktop.type('s');
    await waitFor('the key to land', async () => pageText('findhere') !== before || (await focusedValue('.findbar-input')) === 'ices');
    if (pageText('findhere') !== before) {
      assert.equal(pageText('findhere'), `${before}s`);
      assert.equal(await findFocused(), false);
      assert.equal(await browser.session.execute("return document.querySelector('.findbar-input').value;"), 'ice');
      desktop.key('ctrl+f');
      await focusedIn('.findbar-input');
    } else {
      assert.equal(await findFocused(), true);
    }
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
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
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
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
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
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

// A page with no field that is slow to take each key: the keys typed into it all go back to the
// window, each a good while after it was typed. It reports the letters it was given so far as
// `name:letters`.
const slowPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><p>${name}</p>
<script>
let seen = '';
addEventListener('pageshow', () => fetch('/beacon?page=${name}', { cache: 'no-store' }));
addEventListener('keydown', (e) => {
  if (e.ctrlKey || e.key.length !== 1) return;
  seen += e.key;
  const end = performance.now() + 120;
  while (performance.now() < end) {}
  fetch('/beacon?' + new URLSearchParams({ page: '${name}:' + seen }), { cache: 'no-store' });
}, true);
</script></body></html>`;

journey('on a busy desktop the keys go to the field and the window they were typed for', async ({ step, track, cleanup }) => {
  const desktop = await Desktop.start();
  cleanup(() => desktop.stop());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  site.setPage('/slow', slowPage('slow'));
  for (const name of ['alpha', 'bravo', 'charlie', 'delta']) site.setPage(`/${name}`, plainPage(name));
  let browser;
  const focusedValue = (css) =>
    browser.session.execute(
      'const e = document.querySelector(arguments[0]); return e && document.activeElement === e ? e.value : null;',
      css,
    );
  const urlsOf = async (window) => (await browser.invoke('get_open_tabs')).filter((t) => t.window === window).map((t) => t.url);

  await step('a slow page has the keyboard', async () => {
    browser = track(await Tovrelin.launch(profile, { env: { DISPLAY: desktop.display } }));
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('create_tab', { url: site.url('/slow') });
    await site.waitForLoads('slow');
    await waitFor('the browser window to have the keyboard', () => desktop.windowsOf(browser.pid).includes(desktop.activeWindow()));
    desktop.clickPage(browser.pid);
    await waitFor('the page to take a key', () => {
      if (site.loads.some((load) => load.page.startsWith('slow:'))) return true;
      desktop.type('k');
      return false;
    }, { interval: 1000 });
  });

  const letters = 'lohgjklmnpqrstuvwxyzabcdeijklmnopqrstuv';

  await step('letters typed into a slow page, then Ctrl+L, an address and Return while the interface is busy: the address opens in the tab as typed, and the find bar opened next is empty', async () => {
    // The interface answers nothing for a while: it says the address field has the caret only
    // after the whole address and its Return were typed, and the page is still on its letters.
    await browser.session.execute('setTimeout(() => { const end = performance.now() + 3000; while (performance.now() < end) {} }); return true;');
    desktop.xdotool('type', '--delay', 0, letters);
    desktop.key('ctrl+l');
    desktop.type(site.url('/alpha'));
    desktop.key('Return');
    await site.waitForLoads('alpha');
    assert.deepEqual(await urlsOf('main'), ['tovrelin//newtab', site.url('/alpha')]);
    desktop.key('ctrl+f');
    await waitFor('the find bar to have the focus', async () => (await focusedValue('.findbar-input')) !== null);
    assert.equal(await focusedValue('.findbar-input'), '');
    desktop.key('Escape');
    await waitFor('the find bar to close', async () => (await browser.session.findAll('.findbar-dock:not(.is-closing)')).length === 0);
  });

  await step('letters typed into a slow page, then Ctrl+N and an address: the new window opens that address, the page keeps its letters', async () => {
    const tab = (await browser.tabs()).find((t) => t.active);
    await browser.invoke('navigate_tab', { tabId: tab.id, url: site.url('/slow') });
    await site.waitForLoads('slow', 2);
    desktop.clickPage(browser.pid);
    const before = site.loads.filter((load) => load.page.startsWith('slow:')).length;
    await waitFor('the page to take a key', () => {
      if (site.loads.filter((load) => load.page.startsWith('slow:')).length > before) return true;
      desktop.type('k');
      return false;
    }, { interval: 1000 });
    const others = desktop.windowsOf(browser.pid);
    // At full speed: the page is still on the first letters when the shortcut comes.
    desktop.xdotool('type', '--delay', 0, letters);
    desktop.xdotool('key', '--clearmodifiers', 'ctrl+n', 'type', '--delay', 0, site.url('/bravo'));
    desktop.key('Return');
    await site.waitForLoads('bravo');
    await waitFor('the new window to show', () => desktop.windowsOf(browser.pid).some((id) => !others.includes(id)));
    const labels = (await browser.labels()).filter((label) => label !== 'main' && label !== null);
    assert.equal(labels.length, 1);
    assert.deepEqual(await urlsOf(labels[0]), [site.url('/bravo')]);
    await waitFor('the page to have been given every letter', () =>
      site.loads.some((load) => load.page.startsWith('slow:') && load.page.endsWith(letters)));
  });

  await step('the window manager closes the new window; Ctrl+T in the one left: its address field has the keys', async () => {
    const others = desktop.windowsOf(browser.pid);
    await waitFor('the new window to have the keyboard', () => {
      const active = desktop.activeWindow();
      return active !== null && others.includes(active);
    });
    const closing = desktop.activeWindow();
    desktop.key('alt+F4');
    await waitFor('the new window to go', () => !desktop.windowsOf(browser.pid).includes(closing));
    // At once, as the user does: the window manager may be giving the window left the keyboard.
    desktop.key('ctrl+t');
    desktop.type(site.url('/charlie'));
    desktop.key('Return');
    await site.waitForLoads('charlie');
    await browser.use('main');
    assert.deepEqual((await urlsOf('main')).at(-1), site.url('/charlie'));
  });

  await step("the window loses the keyboard to another window for a moment while Ctrl+T's address field has it: the field keeps it", async () => {
    const window = desktop.activeWindow();
    assert.ok(desktop.windowsOf(browser.pid).includes(window));
    const hasFocus = (focused) => waitFor(`the interface to ${focused ? 'have' : 'lose'} the keyboard`, async () =>
      (await browser.session.execute('return document.hasFocus();')) === focused);
    desktop.key('ctrl+t');
    await waitFor('the address field to have the focus', async () => (await focusedValue('.address-input')) === '');
    await hasFocus(true);
    // Another window comes up and takes the keyboard, and the user comes back.
    const before = desktop.windowsOf(browser.pid);
    await browser.invoke('create_window');
    const other = await waitFor('the other window to show', () => desktop.windowsOf(browser.pid).find((id) => !before.includes(id)));
    desktop.xdotool('windowactivate', '--sync', other);
    await hasFocus(false);
    desktop.xdotool('windowactivate', '--sync', window);
    await hasFocus(true);
    desktop.type(site.url('/delta'));
    desktop.key('Return');
    await site.waitForLoads('delta');
    assert.deepEqual((await urlsOf('main')).at(-1), site.url('/delta'));
    await browser.quit();
  });
}, { timeout: 600000 });
