// Keys and clicks reach what the user sees at once and in order, with real keys and pointer under
// a window manager: a page drawn at once while the rest of it never comes takes Page Down and
// letters at once, and a click into its other field lands after the letters typed before it;
// Escape stops an address that is slow to answer at once; Ctrl+W on a page that asks, called off
// by key and by mouse, hands the keyboard and the pointer back at once; and a page whose
// beforeunload starts a navigation of its own cannot keep the typed address from loading, nor
// get what was typed for it.
import assert from 'node:assert/strict';
import { journey } from '../lib/journey.mjs';
import { keyboardDesk } from '../lib/keyboard.mjs';
import { pointOnScreen } from '../lib/moves.mjs';
import { waitFor } from '../lib/webdriver.mjs';

const text = 'A line of the first screen, plainly there to read. '.repeat(12);

// A page with two fields (the first has the focus) and a long first screen, drawn at once. It
// reports being drawn with where its second field is (`name:drawn:x,y`), where it is on the
// display once the pointer comes over it (`name:origin:x,y`), every key and
// click in order (`name:made:...`), its fields' text (`name:fields:one|two`) and its first move
// down (`name:scrolled`). Sent without its end, it never finishes loading.
// On a busy two-core machine a page's process can take well over half a minute to start.
const slow = { timeout: 120000 };

const firstScreen = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title>
<style>body { margin: 0; height: 8000px; } input { display: block; width: 320px; height: 30px; margin: 10px; }</style></head>
<body><input id="one" autofocus><input id="two"><p>${text}</p>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
const made = [];
const note = (what) => { made.push(what); report(${JSON.stringify(name)} + ':made:' + made.join(',')); };
requestAnimationFrame(() => {
  const r = two.getBoundingClientRect();
  report(${JSON.stringify(name)} + ':drawn:' + Math.round(r.left + 20) + ',' + Math.round(r.top + r.height / 2));
});
addEventListener('mousemove', (e) => report(${JSON.stringify(name)} + ':origin:' + (e.screenX - e.clientX) + ',' + (e.screenY - e.clientY)), { once: true });
addEventListener('keydown', (e) => { if (!e.ctrlKey && !e.altKey && !e.metaKey) note(e.key); }, true);
addEventListener('mousedown', (e) => note('click ' + e.target.id), true);
addEventListener('input', () => report(${JSON.stringify(name)} + ':fields:' + one.value + '|' + two.value), true);
let moved = false;
addEventListener('scroll', () => {
  if (moved || scrollY <= 0) return;
  moved = true;
  report(${JSON.stringify(name)} + ':scrolled');
});
</script>`;

// A page with a field that asks before it goes once the user has typed in it; it reports its
// field's text as `name:text`.
const askingPage = (name) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store' });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
box.addEventListener('input', () => report(${JSON.stringify(name)} + ':' + box.value));
addEventListener('beforeunload', (e) => { if (box.value) { e.preventDefault(); e.returnValue = ''; } });
</script></body></html>`;

// A page whose beforeunload, once the user leaves, starts a navigation of its own from a timer
// (reporting `name:tried`), to `to`.
const leavingPage = (name, to) => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title></head>
<body><input id="box" autofocus>
<script>
const report = (page) => fetch('/beacon?' + new URLSearchParams({ page }), { cache: 'no-store', keepalive: true });
addEventListener('pageshow', () => report(${JSON.stringify(name)}));
box.addEventListener('input', () => report(${JSON.stringify(name)} + ':' + box.value));
addEventListener('beforeunload', () => setTimeout(() => { report(${JSON.stringify(name)} + ':tried'); location.href = ${JSON.stringify(to)}; }, 0));
</script></body></html>`;

journey('keys and clicks reach what the user sees, at once and in order', async ({ step, track, cleanup }) => {
  const keys = await keyboardDesk({ track, cleanup });
  const { desktop, site, pageHolds } = keys;
  const browser = () => keys.browser();
  const active = async () => (await browser().tabs()).find((t) => t.active);
  const reported = (prefix) => site.loads.filter((load) => load.page.startsWith(prefix)).at(-1)?.page.slice(prefix.length);
  // The page `name` reports `what`; failing, the error tells all it reported.
  const pageReports = (name, what) =>
    site.waitForLoads(`${name}:${what}`, 1, slow).catch((error) => {
      error.message += `\n${name} reported: ${site.loads.filter((l) => l.page.startsWith(`${name}:`)).map((l) => l.page).join(' ; ')}`;
      throw error;
    });
  const heldEnds = (why) => (browser().log.text.match(new RegExp(`window main: held input goes on \\(${why}\\)`, 'g')) ?? []).length;
  // A click of the desktop's real pointer.
  const click = (x, y) => desktop.xdotool('mousemove', x, y, 'click', 1);
  const openAddress = (path) => {
    desktop.key('ctrl+l');
    desktop.type(site.url(path));
    desktop.key('Return');
  };

  await keys.pageHasTheKeyboard(step);

  await step('an address whose first screen is drawn at once and whose rest never comes: Page Down and letters typed right after Return reach it at once, while it still loads', async () => {
    site.setPage('/stream', firstScreen('stream'));
    site.streamPage('/stream');
    openAddress('/stream');
    desktop.type('hi');
    await waitFor('the page to be drawn', () => reported('stream:drawn:'), slow);
    desktop.key('Next');
    await site.waitForLoads('stream:scrolled', 1, slow);
    await site.waitForLoads('stream:fields:hi|', 1, slow);
    assert.equal(reported('stream:made:'), 'h,i,PageDown');
    assert.equal((await active()).loading, true);
  });

  await step('letters typed right after Return, then a click into the other field and more letters: each lands where it was made, in the order made', async () => {
    // Where the page's view is on the display: asked of the window before the page has the
    // keyboard (the driver's turning to a window gives its interface the keyboard).
    const frame = await pointOnScreen(browser(), 'main', '.content-frame');
    site.setPage('/fields', firstScreen('fields'));
    site.streamPage('/fields');
    openAddress('/fields');
    desktop.type('abc');
    const two = (await waitFor('the page to be drawn', () => reported('fields:drawn:'), slow)).split(',').map(Number);
    // The page tells where it is on the display as the pointer comes over it.
    let nudge = 0;
    const origin = await waitFor('the page to tell where it is', () => {
      desktop.xdotool('mousemove', frame.x + (nudge++ % 2) * 9, frame.y);
      return reported('fields:origin:');
    }, slow);
    const [x, y] = origin.split(',').map(Number);
    click(x + two[0], y + two[1]);
    desktop.type('xy');
    await pageReports('fields', 'fields:abc|xy');
    assert.equal(reported('fields:made:'), 'a,b,c,click two,x,y');
  });

  await step('Escape while the page an address opens is slow to answer stops its load at once; what was typed for it reaches no page', async () => {
    site.setPage('/slow', firstScreen('slow'));
    site.holdPage('/slow');
    openAddress('/slow');
    await waitFor('the page to be asked for', () => site.pageAsked('/slow'), slow);
    desktop.type('lost');
    desktop.key('Escape');
    await waitFor('the tab to stop loading', async () => (await active()).loading === false, slow);
    assert.equal(site.pageAsked('/slow'), true);
    site.answerPage('/slow');
    assert.equal(reported('fields:fields:'), 'abc|xy');
  });

  await step('Ctrl+W on a page that asks, called off with a key: the next letters reach the page at once', async () => {
    site.setPage('/asking', askingPage('asking'));
    openAddress('/asking');
    await site.waitForLoads('asking', 1, slow);
    await keys.typeUntilTaken('asking', 'a');
    const before = heldEnds('called off');
    desktop.key('ctrl+w');
    const prompt = await waitFor('the “Leave page?” prompt', () => desktop.search('--onlyvisible', '--name', '^Leave page\\?$')[0] ?? null, slow);
    await waitFor('the prompt to have the keyboard', () => desktop.activeWindow() === prompt, slow);
    desktop.key('Escape');
    await waitFor('the browser window to have the keyboard again', () => desktop.windowsOf(browser().pid).includes(desktop.activeWindow()), slow);
    // What was held after Ctrl+W went on the moment the close was called off.
    await waitFor('the held input to go on', () => heldEnds('called off') > before, slow);
    desktop.type('b');
    await waitFor('the page to take the letter', () => (reported('asking:') ?? '').endsWith('b'), slow);
  });

  await step('called off with the pointer: a click on the tab strip right after works at once', async () => {
    const before = heldEnds('called off');
    const tabs = (await browser().tabs()).length;
    desktop.key('ctrl+w');
    const prompt = await waitFor('the “Leave page?” prompt', () => desktop.search('--onlyvisible', '--name', '^Leave page\\?$')[0] ?? null, slow);
    await waitFor('the prompt to have the keyboard', () => desktop.activeWindow() === prompt, slow);
    // Its two buttons fill its lower part: Cancel on the left, Leave on the right.
    const box = desktop.geometry(prompt);
    click(box.x + Math.round(box.width / 4), box.y + Math.round(box.height * 0.66));
    await waitFor('the prompt to close', () => desktop.search('--onlyvisible', '--name', '^Leave page\\?$').length === 0, slow);
    await waitFor('the held input to go on', () => heldEnds('called off') > before, slow);
    assert.equal((await browser().tabs()).length, tabs);
    const add = await pointOnScreen(browser(), 'main', '.strip-button');
    click(add.x, add.y);
    await waitFor('a new tab', async () => (await browser().tabs()).length === tabs + 1, slow);
  });

  await step('a page that starts a navigation of its own as the user leaves it: the typed address loads, and what was typed after Return reaches it', async () => {
    site.setPage('/leaving', leavingPage('leaving', '/nocontent/away'));
    site.setPage('/target', firstScreen('target'));
    openAddress('/leaving');
    await site.waitForLoads('leaving', 1, slow);
    site.holdPage('/target');
    openAddress('/target');
    await site.waitForLoads('leaving:tried', 1, slow);
    desktop.type('secret');
    site.answerPage('/target');
    await pageReports('target', 'fields:secret|');
    assert.equal((await active()).url, site.url('/target'));
    assert.equal(site.loads.some((load) => load.page.startsWith('leaving:s')), false);
    await browser().quit();
  });
}, { timeout: 600000 });
