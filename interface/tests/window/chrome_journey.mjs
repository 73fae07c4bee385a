// The chrome in the browser's real window, driven through WebKitWebDriver with a throwaway
// profile: type an address and the page loads in the tab, a second page, back and forward, and a
// second tab. Pages are served on 127.0.0.2 by this script. Run it inside a session bus and a
// display:
//
//   scripts/with-session.sh node interface/tests/window/chrome_journey.mjs path/to/tovrelin
//
// Prints one line per check and a closing summary; exits non-zero when a check fails.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createServer as createNetServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const binary = process.argv[2] ?? process.env.TOVRELIN_BIN;
if (!binary) {
  console.error('usage: chrome_journey.mjs path/to/tovrelin');
  process.exit(2);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort(host) {
  return new Promise((resolve, reject) => {
    const server = createNetServer();
    server.on('error', reject);
    server.listen(0, host, () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Two small pages, each titled after itself.
const served = [];
const pages = createServer((request, response) => {
  served.push(request.url);
  const name = { '/one.html': 'Page One', '/two.html': 'Page Two', '/three.html': 'Page Three' }[request.url];
  if (!name) {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
  response.end(`<!doctype html><title>${name}</title><h1>${name}</h1>`);
});
await new Promise((resolve) => pages.listen(0, '127.0.0.2', resolve));
const origin = `http://127.0.0.2:${pages.address().port}`;

const results = [];
function check(what, ok, detail = '') {
  results.push(ok);
  console.log(`${ok ? 'ok' : 'FAILED'}  ${what}${detail ? `  (${detail})` : ''}`);
}

const home = mkdtempSync(join(tmpdir(), 'tov-chrome-journey-'));
// A profile whose first-run setup is done, so the main window comes up with its chrome.
const profile = join(home, 'data', process.env.TOVRELIN_APP_ID ?? 'app.tovrelin.Browser');
mkdirSync(profile, { recursive: true });
writeFileSync(join(profile, 'settings.json'), JSON.stringify({ bui_complete: true }));
const port = await freePort('127.0.0.1');
// The browser's output comes through pipes rather than this test's own output, so a process it
// leaves behind cannot hold the test runner waiting.
const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
  stdio: ['ignore', 'pipe', 'pipe'],
  env: {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    TOVRELIN_LOOPBACK_PAGE_HOSTS: '127.0.0.2',
  },
});
driver.stdout.on('data', (chunk) => process.stderr.write(chunk));
driver.stderr.on('data', (chunk) => process.stderr.write(chunk));
const base = `http://127.0.0.1:${port}`;
let session;

async function request(method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = await response.json();
  if (answer.value && answer.value.error) throw new Error(`${path}: ${answer.value.error}: ${answer.value.message}`);
  return answer.value;
}

const run = (script, ...args) => request('POST', `/session/${session}/execute/sync`, { script, args });

/** Polls a script in the interface view until it answers something truthy. */
async function until(script, timeoutMs = 15_000) {
  const end = performance.now() + timeoutMs;
  for (;;) {
    const value = await run(script);
    if (value || performance.now() > end) return value;
    await sleep(100);
  }
}

async function element(selector) {
  const found = await request('POST', `/session/${session}/element`, { using: 'css selector', value: selector });
  return Object.values(found)[0];
}

const click = async (selector) => request('POST', `/session/${session}/element/${await element(selector)}/click`, {});

/** Clicks the address display and types into the field, Enter included. */
async function typeAddress(text) {
  // While the window is still settling, the native side may move the keyboard focus to the new
  // tab's view, which ends editing and drops the keys: type again until the field holds them.
  let lastError = null;
  for (let attempt = 0; attempt < 8; attempt++) {
    try {
      // The display only exists while the field is not being edited.
      if (await run("return document.querySelector('.address-display') !== null")) await click('.address-display');
      const input = await until("return document.activeElement?.matches('input.address-input') ?? false", 5_000);
      if (!input) continue;
      // Whatever an earlier attempt left in the field is replaced by what is typed now.
      await run("document.querySelector('input.address-input')?.select()");
      await request('POST', `/session/${session}/element/${await element('input.address-input')}/value`, { text });
      const held = await run(`const i = document.querySelector('input.address-input');
        return i !== null && i === document.activeElement && i.value === ${JSON.stringify(text)};`);
      if (!held) continue;
      await request('POST', `/session/${session}/element/${await element('input.address-input')}/value`, { text: '\uE007' });
      return;
    } catch (error) {
      // The field went away between two steps: start over.
      lastError = error;
      await sleep(200);
    }
  }
  throw new Error(`could not type ${text} into the address field (${lastError})`);
}

// What the strip and the address bar show, read from the interface.
const STRIP = `return [...document.querySelectorAll('.tabs > .tab')].map((t) => ({
  title: t.querySelector('.tab-title').textContent,
  active: t.getAttribute('aria-selected') === 'true',
}));`;
const ADDRESS = "return document.querySelector('.address-display')?.getAttribute('aria-label') ?? null";

async function activeTitleBecomes(title) {
  return until(`${STRIP.replace('return ', 'const strip = ')} return strip.find((t) => t.active)?.title === ${JSON.stringify(title)};`);
}

try {
  for (let i = 0; ; i++) {
    try {
      await fetch(`${base}/status`);
      break;
    } catch (error) {
      if (i > 100) throw error;
      await sleep(100);
    }
  }
  const created = await request('POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation'] } } },
  });
  session = created.sessionId;
  if (!session) throw new Error(`no session: ${JSON.stringify(created)}`);

  const first = await until(`${STRIP.replace('return ', 'const strip = ')} return strip.length === 1 && strip[0].active ? strip : null;`, 30_000);
  check('the window starts with one active tab', Boolean(first), JSON.stringify(first));

  await typeAddress(`${origin}/one.html`);
  check('a typed address loads in the tab', Boolean(await activeTitleBecomes('Page One')), JSON.stringify(await run(STRIP)));
  check('the address bar shows the page', (await run(ADDRESS)) === `Edit address: ${origin}/one.html`, await run(ADDRESS));

  await typeAddress(`${origin}/two.html`);
  check('a second address loads in the same tab', Boolean(await activeTitleBecomes('Page Two')));
  check('the page server saw both pages', served.includes('/one.html') && served.includes('/two.html'), served.join(' '));

  await click('button[aria-label="Back"]');
  check('back returns to the first page', Boolean(await activeTitleBecomes('Page One')));
  await click('button[aria-label="Forward"]');
  check('forward goes to the second page again', Boolean(await activeTitleBecomes('Page Two')));

  await click('.strip-button');
  const two = await until(`${STRIP.replace('return ', 'const strip = ')} return strip.length === 2 && strip[1].active ? strip : null;`);
  check('the new-tab button opens a second, active tab', Boolean(two), JSON.stringify(await run(STRIP)));
  await typeAddress(`${origin}/three.html`);
  check('an address typed in the second tab loads there', Boolean(await activeTitleBecomes('Page Three')));
  const strip = await run(STRIP);
  check('the first tab keeps its page', strip[0]?.title === 'Page Two' && strip.length === 2, JSON.stringify(strip));

  await click('.tabs > .tab:first-child .tab-title');
  check('clicking the first tab activates it', Boolean(await activeTitleBecomes('Page Two')));
  // The suggestions panel folds away over its transition; then the tab bar and the toolbar remain.
  const height = await until("return document.querySelector('.chrome-region').getBoundingClientRect().height === 88");
  check('the chrome region settles at the tab bar and toolbar height', height === true,
    String(await run("return document.querySelector('.chrome-region').getBoundingClientRect().height")));
} catch (error) {
  check('the journey completes', false, String(error?.stack ?? error));
} finally {
  if (session) await request('DELETE', `/session/${session}`).catch(() => {});
  driver.kill();
  pages.close();
  rmSync(home, { recursive: true, force: true });
}

const failed = results.filter((ok) => !ok).length;
console.log(`chrome journey: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
