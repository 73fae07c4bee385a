// What a page tells the browser, in the real program: a page's icon shows in its tab; with the
// vault locked nothing is drawn at a login field (the browser's own chooser offers a site's
// logins: page_fill); a submitted new login raises the save offer, whose "Save" stores it
// in the vault; and a page's own script can reach none of it. The vault is the loopback backend's;
// the user's clicks are the display's real pointer.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { deflateSync } from 'node:zlib';
import { startStandins } from '../../standins/index.mjs';
import { journey } from '../lib/journey.mjs';
import { approve, insertVault } from '../lib/kofra.mjs';
import { passSetup, pointOnScreen, press } from '../lib/moves.mjs';
import { TestSite } from '../lib/site.mjs';
import { Profile, Tovrelin } from '../lib/tovrelin.mjs';
import { sleep, waitFor } from '../lib/webdriver.mjs';

// A 16 by 16 PNG of one colour.
function pngIcon([r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(16, 0);
  header.writeUInt32BE(16, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: 16 }, () => Buffer.from([0, ...Array(16).fill([r, g, b]).flat()])));
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// The colour of one pixel of the display.
function screenPixel({ x, y }) {
  const text = execFileSync('sh', ['-c', `import -window root png:- | convert png:- -crop 1x1+${x}+${y} -depth 8 txt:-`], {
    encoding: 'utf8',
  });
  const match = /\((\d+),(\d+),(\d+)/.exec(text.split('\n')[1] ?? '');
  return match ? match.slice(1, 4).map(Number) : null;
}

const pointer = (...args) => execFileSync('xdotool', args.map(String));

// A login page that tells the site where it stands on the display, what its fields hold and how
// tall the popover below the focused field is (the page sees only where the popover's host takes
// the pointer, never what it shows). `script` runs at load in the page's own world.
const loginPage = (script = '') => `<!doctype html><html><head><meta charset="utf-8"><title>Sign in</title></head>
<style>* { box-sizing: border-box; }</style>
<body style="margin:0;background:#fff">
<form id="f" method="post" action="/signed-in" style="padding:24px">
<input id="u" name="username" style="display:block;width:240px;height:28px">
<input id="p" type="password" name="password" style="display:block;width:240px;height:28px;margin-top:160px">
<button id="go" style="display:block;margin-top:180px;width:120px;height:32px">Sign in</button>
</form>
<script>
// One note at a time: fetches sent side by side can reach the site out of order.
let sent = Promise.resolve();
const note = (...parts) => { sent = sent.then(() => fetch('/note/' + parts.map(encodeURIComponent).join('/'), { cache: 'no-store' })).catch(() => {}); };
addEventListener('mousemove', (e) => note('at', e.screenX - e.clientX, e.screenY - e.clientY), { once: true });
for (const id of ['u', 'p']) document.getElementById(id).addEventListener('input', (e) => note('value', id, e.target.value));
let lastCard = '';
setInterval(() => {
  const f = document.activeElement && document.activeElement.getBoundingClientRect ? document.activeElement.getBoundingClientRect() : null;
  const host = document.documentElement.lastElementChild;
  let top = null, bottom = null;
  if (f && host && host.tagName === 'DIV') {
    for (let y = 0; y < innerHeight; y++) {
      if (document.elementFromPoint(f.left + 4, y) === host) { if (top === null) top = y; bottom = y; }
    }
  }
  const height = top === null ? 0 : bottom - top + 1;
  if (height + '/' + top !== lastCard) { lastCard = height + '/' + top; note('card', height, top ?? 0); }
}, 50);
${script}
</script></body></html>`;

journey('a page tells the browser its icon, its login form and a submitted login', async ({ step, track, cleanup }) => {
  const s = await startStandins({ scheme: 'http', host: '127.0.0.2', user: { id: 'user-1', email: 'ada@example.test' } });
  cleanup(() => s.close());
  const site = await TestSite.start();
  cleanup(() => site.close());
  const profile = Profile.create();
  cleanup(() => profile.remove());
  const browser = track(await Tovrelin.launch(profile, { env: s.env }));

  // The site's notes so far: [kind, ...values], oldest first.
  const notes = (kind) =>
    site.requests
      .filter((path) => path.startsWith('/note/'))
      .map((path) => path.slice(6).split('/').map(decodeURIComponent))
      .filter(([k]) => k === kind)
      .map(([, ...values]) => values);
  const active = async () => (await browser.tabs()).find((t) => t.active);
  const open = async (path) => {
    await browser.invoke('create_tab', { url: site.url(path) });
    await waitFor(`${path} to show`, async () => {
      const tab = await active();
      return tab?.url === site.url(path) && !tab.loading;
    });
  };
  // Where the page's point (x, y) is on the display: the page tells once the pointer moves over it.
  const pageOrigin = async () => {
    const before = notes('at').length;
    const frame = await pointOnScreen(browser, 'main', '.content-frame');
    let attempt = 0;
    return waitFor('the page to tell where it stands', async () => {
      pointer('mousemove', frame.x + (attempt++ % 2) * 9, frame.y);
      await sleep(100);
      const at = notes('at');
      return at.length > before ? { x: Number(at.at(-1)[0]), y: Number(at.at(-1)[1]) } : null;
    });
  };
  const clickAt = (origin, x, y) => pointer('mousemove', '--sync', origin.x + x, origin.y + y, 'click', 1);
  const cards = () => notes('card').map(([height, top]) => ({ height: Number(height), top: Number(top) }));

  await step('the vault is unlocked with the backend', async () => {
    await passSetup(browser);
    await browser.ready();
    await browser.invoke('begin_login');
    await waitFor('the sign-in', async () => (await browser.invoke('account_status')).signedIn === true);
    insertVault(s.backend, 'user-1');
    assert.equal((await browser.invoke('vault_snapshot')).status, 'notEnrolled');
    await browser.invoke('vault_begin_enrollment');
    approve(s.backend.rows('kofra_devices').at(-1));
    assert.equal((await browser.invoke('vault_poll_enrollment')).status, 'unlocked');
    await browser.invoke('vault_add_item', { title: 'Test site', username: 'ada', password: 'hunter2', url: site.url('/login') });
    await browser.invoke('vault_sync');
  });

  await step("a page's icon shows in its tab", async () => {
    site.setPage('/icon.png', pngIcon([255, 0, 0]), 'image/png');
    site.setPage('/iconic', '<!doctype html><title>Iconic</title><link rel="icon" href="/icon.png"><p>An icon.');
    await open('/iconic');
    const tab = await waitFor('the tab to carry its icon', async () => {
      const t = await active();
      return t?.favicon?.startsWith('data:image/png;base64,') ? t : null;
    });
    assert.equal(tab.title, 'Iconic');
    const place = await pointOnScreen(browser, 'main', '.tab.tab-active .tab-favicon-img.is-loaded');
    await waitFor('the red icon on screen', () => {
      const [r, g, b] = screenPixel(place) ?? [0, 0, 0];
      return r > 200 && g < 60 && b < 60;
    });
  });

  await step("a tab of a site reporting in a loop leaves another tab of that site its icon and address changes", async () => {
    // Hundreds of same-document address changes a second, each one a report, paced by a worker
    // so that they go on while the tab is in the background.
    site.setPage(
      '/busy',
      `<!doctype html><title>Busy</title><link rel="icon" href="/icon.png"><p>Busy.
<script>
let n = 0;
const pace = new Worker(URL.createObjectURL(new Blob(['setInterval(() => postMessage(0), 20)'])));
pace.onmessage = () => { for (let i = 0; i < 20; i++) location.hash = String(++n); };
</script>`,
    );
    site.setPage('/blue.png', pngIcon([0, 0, 255]), 'image/png');
    site.setPage(
      '/quiet',
      `<!doctype html><title>Quiet</title><link rel="icon" href="/blue.png"><p>Quiet.
<script>
// Moves once the site says so: after the tab has loaded and shown its icon.
const poll = async () => {
  const word = await (await fetch('/quiet-go', { cache: 'no-store' })).text();
  if (word === 'go') location.hash = 'moved'; else setTimeout(poll, 100);
};
addEventListener('load', poll);
</script>`,
    );
    site.setPage('/quiet-go', 'wait', 'text/plain');
    const busy = await browser.invoke('create_tab', { url: site.url('/busy') });
    // Well past its burst: the busy page's own reports now come only as its budget refills.
    await waitFor('the busy page to report past its burst', async () => {
      const tab = (await browser.tabs()).find((t) => t.id === busy.id);
      const hash = Number(/#(\d+)$/.exec(tab?.url ?? '')?.[1] ?? 0);
      return hash > 400;
    });
    const quiet = await browser.invoke('create_tab', { url: site.url('/quiet') });
    await waitFor("the quiet tab's icon", async () => {
      const tab = (await browser.tabs()).find((t) => t.id === quiet.id);
      if (tab?.url === site.url('/quiet') && !tab.loading && tab.favicon?.startsWith('data:image/png;base64,')) return true;
      throw new Error(`the quiet tab at ${tab?.url}, ${tab?.loading ? 'loading' : 'loaded'}, ${tab?.favicon ? 'with' : 'without'} an icon`);
    });
    site.setPage('/quiet-go', 'go', 'text/plain');
    await waitFor("the quiet tab's moved address", async () => {
      const tab = (await browser.tabs()).find((t) => t.id === quiet.id);
      if (tab?.url === site.url('/quiet#moved')) return true;
      throw new Error(`the quiet tab at ${tab?.url}`);
    });
    // The busy page still reports, within its own budget.
    const before = Number(/#(\d+)$/.exec((await browser.tabs()).find((t) => t.id === busy.id).url)[1]);
    await waitFor('the busy page to report on', async () => {
      const tab = (await browser.tabs()).find((t) => t.id === busy.id);
      return Number(/#(\d+)$/.exec(tab?.url ?? '')?.[1] ?? 0) > before;
    });
    for (const tab of [busy, quiet]) await browser.invoke('close_tab', { tabId: tab.id });
  });

  await step('with the vault locked nothing is drawn at the field, and the next field takes the click', async () => {
    await browser.invoke('vault_lock');
    site.setPage('/login', loginPage());
    await open('/login');
    const origin = await pageOrigin();
    const before = cards().length;
    clickAt(origin, 60, 24 + 14);
    await sleep(800);
    clickAt(origin, 60, 24 + 28 + 160 + 14);
    await sleep(300);
    pointer('type', 'pw');
    await waitFor('the typed password', () => notes('value').some(([id, v]) => id === 'p' && v === 'pw'));
    assert.ok(cards().slice(before).every((c) => c.height === 0), JSON.stringify(cards().slice(before)));
  });

  await step('a submitted new login is offered, and "Save" stores it in the vault', async () => {
    assert.equal((await browser.invoke('vault_unlock')).status, 'unlocked');
    await browser.record('password-save-offer');
    await browser.record('tabs-changed');
    // The page's own script tries the channel first: nothing comes of it.
    site.setPage(
      '/login',
      loginPage(`
try { window.webkit.messageHandlers.tovrelinReport.postMessage(JSON.stringify({ kind: 'credential-submit',
  value: JSON.stringify({ title: 'forged', username: 'mallory', password: 'x' }) })); note('forge', 'posted'); }
catch (e) { note('forge', 'refused'); }
note('reach', typeof window.__tovrelinFill, typeof window.__tovrelinCandidates);
document.getElementById('u').value = 'grace';
document.getElementById('p').value = 'correct horse';`),
    );
    await open('/login');
    await waitFor('the page to try', () => notes('forge').length > 0 && notes('reach').length > 0);
    assert.deepEqual(notes('forge').at(-1), ['refused']);
    assert.deepEqual(notes('reach').at(-1), ['undefined', 'undefined']);
    const rowsBefore = s.backend.rows('kofra_items').length;
    const origin = await pageOrigin();
    clickAt(origin, 60, 212 + 28 + 180 + 16);
    const offer = await waitFor('the save offer', async () => (await browser.events('password-save-offer')).at(-1));
    assert.deepEqual(offer, { title: 'Sign in', username: 'grace', password: 'correct horse', url: site.url('/login'), update: false });
    assert.equal((await browser.events('password-save-offer')).length, 1, 'the forged report raised nothing');
    await waitFor('the offer on screen', () =>
      browser.session.execute("return document.querySelector('.password-save-offer')?.textContent ?? null;"),
    );
    await press(browser, '.password-save-offer button', 'Save');
    await waitFor('the login in the backend', () => s.backend.rows('kofra_items').length === rowsBefore + 1);
    await waitFor('the offer to go', () => browser.session.execute("return document.querySelector('.password-save-offer') === null;"));
    assert.ok(!JSON.stringify(s.backend.rows('kofra_items').at(-1)).includes('correct horse'));
    const saved = await browser.invoke('vault_matches', { host: site.host });
    assert.ok(saved.some((i) => i.username === 'grace' && i.title === 'Sign in'), JSON.stringify(saved));
  });

  await step('no password reached the browser\'s output', async () => {
    for (const secret of ['hunter2', 'correct horse', 'correct+horse']) assert.ok(!browser.log.has(secret), secret);
  });
});
