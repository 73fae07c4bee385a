// One smoke run of the embedded bundle in the browser's real window: starts the test build of the
// executable through WebKitWebDriver (its --automation switch), with a throwaway profile, and
// checks what the interface drew and reached. Run it inside a session bus and a display:
//
//   scripts/with-session.sh node interface/tests/window/smoke.mjs path/to/tovrelin
//
// Prints one line per check and a closing summary; exits non-zero when a check fails.
import { mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver, sleep } from '../../../tests/e2e/lib/webdriver.mjs';

const binary = process.argv[2] ?? process.env.TOVRELIN_BIN;
if (!binary) {
  console.error('usage: smoke.mjs path/to/tovrelin');
  process.exit(2);
}
const dist = join(dirname(fileURLToPath(import.meta.url)), '../../dist');

function listFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? listFiles(join(dir, entry.name)) : [join(dir, entry.name)],
  );
}

// What runs in the interface view: the drawn frame, the theme, the font, a command round trip
// and every embedded asset fetched back from the private scheme.
async function probe(assets) {
  const bridge = window.__TOVRELIN__;
  const settle = (p) =>
    p.then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error, type: typeof error }),
    );
  await document.fonts.ready;
  const fetched = await Promise.all(
    assets.map(async (path) => {
      const response = await fetch(path);
      const body = await response.arrayBuffer();
      return { path, status: response.status, bytes: body.byteLength };
    }),
  );
  return {
    href: location.href,
    label: bridge?.label ?? null,
    theme: document.documentElement.getAttribute('data-theme'),
    chrome: document.querySelector('#root > .browser-shell') !== null,
    setup: document.querySelector('#root > .bui-root') !== null,
    background: getComputedStyle(document.body).backgroundColor,
    fontFamily: getComputedStyle(document.body).fontFamily,
    fontLoaded: document.fonts.check('13px "Google Sans"'),
    windowInfo: await settle(bridge.invoke('window_info')),
    unknown: await settle(bridge.invoke('no_such_command')),
    fetched,
  };
}

const results = [];
function check(what, ok, detail = '') {
  results.push(ok);
  console.log(`${ok ? 'ok' : 'FAILED'}  ${what}${detail ? `  (${detail})` : ''}`);
}

const home = mkdtempSync(join(tmpdir(), 'tov-window-smoke-'));
const driver = await WebDriver.start({
  env: {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  },
  output: (text) => process.stderr.write(text),
});

let session;
try {
  session = await driver.newSession(binary, ['--automation']);

  // The interface renders into #root once its module has run.
  let drawn = false;
  for (let i = 0; i < 300 && !drawn; i++) {
    drawn = await session.execute("return document.querySelector('#root > *') !== null");
    if (!drawn) await sleep(100);
  }
  check('the interface draws into #root', drawn === true);

  const assets = listFiles(dist).map((file) => '/' + relative(dist, file));
  const seen = await session.request('POST', '/execute/async', {
    script: `const done = arguments[arguments.length - 1];
      (${probe.toString()})(arguments[0]).then(done, (e) => done({ probeError: String(e) }));`,
    args: [assets],
  });
  if (seen.probeError) throw new Error(seen.probeError);

  check('served from the private scheme', /^[a-z][a-z0-9+.-]*:\/\/[^/]+\/index\.html$/.test(seen.href) && !seen.href.startsWith('http'), seen.href);
  check('the window label decides the frame', seen.label === 'setup' ? seen.setup && !seen.chrome : seen.chrome && !seen.setup, `label ${seen.label}`);
  check('the theme is applied', seen.theme === 'light' || seen.theme === 'dark', seen.theme);
  const background = seen.theme === 'dark' ? 'rgb(0, 0, 0)' : 'rgb(247, 247, 242)';
  check('the stylesheet applies the tokens', seen.background === background, seen.background);
  check('the Google Sans face is used and loads', seen.fontFamily.startsWith('"Google Sans"') && seen.fontLoaded, seen.fontFamily);
  const info = seen.windowInfo;
  check(
    'a command makes the round trip',
    info.ok ? typeof info.value?.kind === 'string' : info.type === 'string' && !/not allowed by ACL/.test(info.error),
    JSON.stringify(info),
  );
  check('an unknown command is refused with a plain text', !seen.unknown.ok && seen.unknown.type === 'string', JSON.stringify(seen.unknown));
  // Each embedded file comes back whole, decompressed, at its own path.
  for (const asset of seen.fetched) {
    const size = statSync(join(dist, asset.path)).size;
    check(`asset ${asset.path}`, asset.status === 200 && asset.bytes === size, `${asset.status}, ${asset.bytes} of ${size} bytes`);
  }
} catch (error) {
  check('the smoke run completes', false, String(error?.stack ?? error));
} finally {
  if (session) await session.delete().catch(() => {});
  await driver.stop();
  rmSync(home, { recursive: true, force: true });
}

const failed = results.filter((ok) => !ok).length;
console.log(`window smoke: ${results.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
