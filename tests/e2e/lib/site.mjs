// Web pages for the browser to load, served on 127.0.0.2 (a loopback address of its own, so a
// page is never mistaken for the suite's other listeners). Every page reports its load to the
// server, which is how a suite knows that a tab really showed it:
//   /page/<name>          a page titled <name> that reports each time it is shown (loaded, or
//                         back from the back-forward cache)
//   /hop/<name>?to=<path> a page that reports its load and then goes on to <path> by itself
//   /file/<name>          a small file the browser downloads as <name>
//   /held/<name>          a 64 KiB file downloaded as <name>, of which the first quarter is sent
//                         at once and the rest only when the journey calls release(name)
//   /steady/<name>?kib=<n> a file of <n> KiB (at most 64 MiB) downloaded as <name>, sent steadily
//                         at 256 KiB a second, 16 KiB at a time, until it ends or the browser
//                         leaves; steadyEnded counts the transfers that ended either way
//   /size/<name>          a page that reports its own width (its web view's, in CSS pixels) when
//                         it loads and every time it is resized
//   /media/<name>         a page with an <audio> and a <video> that reports, with its load, whether
//                         each is muted, and again every time that changes (mutedOf(name, load))
//   /sound/<name>?seconds=<n>  a page that plays a soft tone of <n> seconds through Web Audio
//                         from the user's first click, and reports its load
//   /tone.wav?seconds=<n> that tone
//   /beacon               where the reports arrive
//   /clicked?page=<name>  where a page a journey set reports the user's clicks (clicksOf(name))
//   /nocontent/<name>     an answer with no content (204): a navigation to it leaves the page
// and any page a journey sets for a path of its own (setPage), answered at once or, for a path
// the journey holds (holdPage), only once it calls answerPage(path), or, for a path it streams
// (streamPage), at once but never to its end; a path a journey sends on (setRedirect) answers
// with a redirect to the address it names, of this site or another.
import { createServer } from 'node:http';
import { performance } from 'node:perf_hooks';
import { waitFor } from './webdriver.mjs';

const escapeHtml = (text) =>
  text.replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function page(name, { then } = {}) {
  const next = then ? `location.href = ${JSON.stringify(then)};` : '';
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(name)}</title></head>
<body><h1>${escapeHtml(name)}</h1><p>A page of the test site.</p>
<script>
// pageshow follows the load event, and also comes when the page is shown again from the
// back-forward cache (persisted), where no load happens.
addEventListener('pageshow', (event) => {
  const report = new URLSearchParams({ page: ${JSON.stringify(name)}, href: location.href,
    persisted: String(event.persisted), at: String(performance.timeOrigin + performance.now()) });
  fetch('/beacon?' + report, { cache: 'no-store' }).finally(() => { ${next} });
});
</script></body></html>`;
}

function sizePage(name) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(name)}</title></head>
<body><h1>${escapeHtml(name)}</h1>
<script>
const report = () => fetch('/beacon?' + new URLSearchParams({ page: ${JSON.stringify(name)}, href: location.href,
  width: String(innerWidth), height: String(innerHeight) }), { cache: 'no-store' });
addEventListener('pageshow', report);
addEventListener('resize', report);
</script></body></html>`;
}

// The muted state of both elements rides on every report: at the load and at each change, in
// order (reports may arrive out of it). The page comes in two parts, the media elements a moment
// after the rest, as on a slow network: whatever mutes the page must reach elements that arrive
// late.
function mediaPage(name) {
  const head = `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(name)}</title></head>
<body><h1>${escapeHtml(name)}</h1>
<script>
let seq = 0;
const mutedNow = () => ['sound', 'film'].map((id) => document.getElementById(id)?.muted ?? 'missing').join();
const report = (event) => fetch('/beacon?' + new URLSearchParams({ page: ${JSON.stringify(name)}, href: location.href,
  event, load: String(performance.timeOrigin), seq: String(++seq), muted: mutedNow() }), { cache: 'no-store' });
addEventListener('pageshow', () => report('show'));
document.addEventListener('volumechange', () => report('volume'), true);
</script>
`;
  const rest = '<audio id="sound"></audio><video id="film"></video></body></html>';
  return [head, rest];
}

// A page that plays a soft tone aloud at the user's first click (a page may start sound only on
// the user's gesture), through Web Audio: no element of the document holds it. The tone plays
// once, for `seconds`, or, without them, until the journey ends it (`endSound(name)`); clicks are
// reported to /clicked. The page makes its sound output as it loads and the click only starts
// it: the engine never ran a context made at the click whose output then waited on the sound
// server for more than a few seconds (a starved server on a busy machine), and the tab never got
// its mark; made ahead, the context plays at the click once the server has answered.
function soundPage(name, seconds) {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>${escapeHtml(name)}</title>
<style>html, body { height: 100%; margin: 0; }</style></head>
<body><h1>${escapeHtml(name)}</h1>
<script>
const tone = new AudioContext();
const wave = tone.createOscillator();
const soft = tone.createGain();
soft.gain.value = 0.05;
wave.connect(soft).connect(tone.destination);
let started = false;
addEventListener('click', () => {
  fetch('/clicked?page=' + encodeURIComponent(${JSON.stringify(name)}), { cache: 'no-store' });
  if (started) return;
  started = true;
  tone.resume();
  wave.start();
  const end = () => tone.close();
  // Asked again when the question fails: only the journey's word ends the tone.
  const told = () => fetch('/sound-end?page=' + encodeURIComponent(${JSON.stringify(name)}), { cache: 'no-store' }).then(end, () => setTimeout(told, 500));
  ${seconds === null ? 'told();' : `setTimeout(end, ${Number(seconds) * 1000});`}
}, true);
addEventListener('pageshow', () => fetch('/beacon?' + new URLSearchParams({ page: ${JSON.stringify(name)}, href: location.href }), { cache: 'no-store' }));
</script></body></html>`;
}

// A mono 8 kHz 8-bit WAV of a soft tone.
function tone(seconds) {
  const rate = 8000;
  const samples = rate * seconds;
  const wav = Buffer.alloc(44 + samples);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + samples, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20); // PCM
  wav.writeUInt16LE(1, 22); // one channel
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate, 28);
  wav.writeUInt16LE(1, 32);
  wav.writeUInt16LE(8, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(samples, 40);
  for (let i = 0; i < samples; i++) wav[44 + i] = 128 + Math.round(20 * Math.sin(i / 5));
  return wav;
}

export const HELD_SIZE = 65536;
export const STEADY_RATE = 256 * 1024; // bytes a second

export class TestSite {
  static async start({ host = '127.0.0.2' } = {}) {
    const site = new TestSite(host);
    await new Promise((resolve, reject) => {
      site.server.once('error', reject);
      site.server.listen(0, host, resolve);
    });
    site.port = site.server.address().port;
    return site;
  }

  constructor(host) {
    this.host = host;
    this.loads = []; // { page, href, persisted, at (the page's clock), arrived (performance.now()) }
    this.requests = []; // paths asked for, in order
    this.pages = new Map(); // path → html of the pages a journey set
    this.clicks = []; // the page name of each click reported to /clicked
    this.media = []; // { page, event ('show' | 'volume'), load (the page's time origin), seq, muted: [audio, video] }
    this.held = new Map(); // name → the rest of a held download, to be sent on release
    this.steadyEnded = 0;
    this.soundEnds = new Map(); // name → the answers that end its tone, held until endSound(name)
    this.soundsEnded = new Set();
    this.holding = new Map(); // path → the answers held until answerPage(path)
    this.streaming = new Set(); // paths whose page is sent at once and never ends
    this.open = []; // the answers of streamed pages, ended as the site closes
    this.redirects = new Map(); // path → the address it sends on to
    this.abandoned = []; // { path, at (performance.now()) } of held answers the browser gave up on
    this.server = createServer((request, response) => this.handle(request, response));
  }

  get origin() {
    return `http://${this.host}:${this.port}`;
  }

  url(path) {
    return this.origin + path;
  }

  pageUrl(name) {
    return this.url(`/page/${encodeURIComponent(name)}`);
  }

  // Serves `html` at `path` (a path of this site) from now on; `type` serves other content.
  setPage(path, html, type = 'text/html; charset=utf-8') {
    this.pages.set(path, { body: html, type });
  }

  // Answers `path` with a redirect (302) to the address `to` from now on.
  setRedirect(path, to) {
    this.redirects.set(path, to);
  }

  handle(request, response) {
    const url = new URL(request.url, this.origin);
    this.requests.push(url.pathname);
    const seconds = () => Math.min(Math.max(Number(url.searchParams.get('seconds')) || 1, 1), 30);
    const send = (status, type, body) => {
      response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
      response.end(body);
    };
    if (url.pathname === '/clicked') {
      this.clicks.push(url.searchParams.get('page'));
      return send(204, 'text/plain', '');
    }
    if (url.pathname === '/beacon' && url.searchParams.has('muted')) {
      const event = url.searchParams.get('event');
      this.media.push({
        page: url.searchParams.get('page'),
        event,
        load: url.searchParams.get('load'),
        seq: Number(url.searchParams.get('seq')),
        muted: url.searchParams.get('muted').split(',').map((m) => m === 'true'),
      });
      // A change is no load of the page.
      if (event !== 'show') return send(204, 'text/plain', '');
    }
    if (url.pathname === '/beacon') {
      this.loads.push({
        page: url.searchParams.get('page'),
        href: url.searchParams.get('href'),
        persisted: url.searchParams.get('persisted') === 'true',
        width: Number(url.searchParams.get('width') ?? NaN),
        height: Number(url.searchParams.get('height') ?? NaN),
        at: Number(url.searchParams.get('at')),
        arrived: performance.now(),
      });
      return send(204, 'text/plain', '');
    }
    if (url.pathname.startsWith('/nocontent/')) return send(204, 'text/plain', '');
    if (this.redirects.has(url.pathname)) {
      response.writeHead(302, { location: this.redirects.get(url.pathname), 'cache-control': 'no-store' });
      return response.end();
    }
    if (this.pages.has(url.pathname)) {
      const { body, type } = this.pages.get(url.pathname);
      if (this.streaming.has(url.pathname)) {
        response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
        response.write(body);
        this.open.push(response);
        return;
      }
      const held = this.holding.get(url.pathname);
      if (held) {
        held.push(() => send(200, type, body));
        // The browser may give up waiting (a stop): when, on this process's clock.
        response.on('close', () => {
          if (!response.writableEnded) this.abandoned.push({ path: url.pathname, at: performance.now() });
        });
        return;
      }
      return send(200, type, body);
    }
    let match = /^\/page\/([^/]+)$/.exec(url.pathname);
    if (match) return send(200, 'text/html; charset=utf-8', page(decodeURIComponent(match[1])));
    match = /^\/size\/([^/]+)$/.exec(url.pathname);
    if (match) return send(200, 'text/html; charset=utf-8', sizePage(decodeURIComponent(match[1])));
    match = /^\/media\/([^/]+)$/.exec(url.pathname);
    if (match) {
      const [head, rest] = mediaPage(decodeURIComponent(match[1]));
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      response.write(head);
      setTimeout(() => response.end(rest), 300);
      return;
    }
    match = /^\/sound\/([^/]+)$/.exec(url.pathname);
    if (match) {
      return send(200, 'text/html; charset=utf-8', soundPage(decodeURIComponent(match[1]), url.searchParams.has('seconds') ? seconds() : null));
    }
    if (url.pathname === '/sound-end') {
      const name = url.searchParams.get('page');
      if (this.soundsEnded.has(name)) return send(204, 'text/plain', '');
      if (!this.soundEnds.has(name)) this.soundEnds.set(name, []);
      this.soundEnds.get(name).push(() => send(204, 'text/plain', ''));
      return;
    }
    if (url.pathname === '/tone.wav') return send(200, 'audio/wav', tone(seconds()));
    match = /^\/hop\/([^/]+)$/.exec(url.pathname);
    if (match) {
      const to = url.searchParams.get('to') ?? '/';
      if (!to.startsWith('/')) return send(400, 'text/plain', 'only paths of this site');
      return send(200, 'text/html; charset=utf-8', page(decodeURIComponent(match[1]), { then: to }));
    }
    match = /^\/file\/([^/]+)$/.exec(url.pathname);
    if (match) {
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': `attachment; filename="${match[1]}"`,
        'cache-control': 'no-store',
      });
      return response.end(Buffer.alloc(4096, 7));
    }
    match = /^\/held\/([^/]+)$/.exec(url.pathname);
    if (match) {
      const name = match[1];
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': `attachment; filename="${name}"`,
        'content-length': String(HELD_SIZE),
        'cache-control': 'no-store',
      });
      response.write(Buffer.alloc(HELD_SIZE / 4, 3));
      this.held.set(name, () => response.end(Buffer.alloc(HELD_SIZE - HELD_SIZE / 4, 3)));
      return;
    }
    match = /^\/steady\/([^/]+)$/.exec(url.pathname);
    if (match) {
      const size = Math.min(Math.max(Number(url.searchParams.get('kib')) || 1, 1), 65536) * 1024;
      response.writeHead(200, {
        'content-type': 'application/octet-stream',
        'content-disposition': `attachment; filename="${match[1]}"`,
        'content-length': String(size),
        'cache-control': 'no-store',
      });
      const piece = 16 * 1024;
      let sent = 0;
      const timer = setInterval(() => {
        const part = Math.min(piece, size - sent);
        sent += part;
        if (sent >= size) {
          clearInterval(timer);
          response.end(Buffer.alloc(part, 5));
        } else {
          response.write(Buffer.alloc(part, 5));
        }
      }, (1000 * piece) / STEADY_RATE);
      response.on('close', () => {
        clearInterval(timer);
        this.steadyEnded++;
      });
      return;
    }
    if (url.pathname === '/favicon.ico') return send(404, 'text/plain', '');
    send(404, 'text/html; charset=utf-8', '<!doctype html><title>Not here</title><p>No such page.');
  }

  // The page a journey set at `path` is answered only once answerPage(path) is called: until
  // then its request waits, as on a slow server, and nothing of the page can be drawn.
  holdPage(path) {
    if (!this.holding.has(path)) this.holding.set(path, []);
  }

  // The page a journey set at `path` is sent at once and its answer never ends: the page's first
  // screen is there, the rest of it never comes, and its load goes on.
  streamPage(path) {
    this.streaming.add(path);
  }

  // Whether a request for the held `path` is waiting for its answer.
  pageAsked(path) {
    return (this.holding.get(path) ?? []).length > 0;
  }

  // Answers the requests waiting for `path`, and those that come later at once.
  answerPage(path) {
    const held = this.holding.get(path) ?? [];
    this.holding.delete(path);
    for (const answer of held) answer();
  }

  // Ends the tone of the sound page `name` that plays until told (one asked for without seconds).
  endSound(name) {
    this.soundsEnded.add(name);
    for (const end of this.soundEnds.get(name) ?? []) end();
    this.soundEnds.delete(name);
  }

  // Sends the rest of the held download `name` (once its request has arrived).
  async release(name) {
    await waitFor(`the request for the held download ${name}`, () => this.held.has(name));
    const finish = this.held.get(name);
    this.held.delete(name);
    finish();
  }

  // The loads of `name` reported so far.
  loadsOf(name) {
    return this.loads.filter((load) => load.page === name);
  }

  // The last width the page `name` reported for itself (undefined before its first report).
  lastWidth(name) {
    return this.loadsOf(name).at(-1)?.width;
  }

  // How many clicks the page `name` has reported.
  clicksOf(name) {
    return this.clicks.filter((page) => page === name).length;
  }

  // The muted state of the media page `name` as its load number `load` (1 for the first) last
  // reported it: [audio, video], or undefined before that load reported.
  mutedOf(name, load) {
    const shows = this.media.filter((r) => r.page === name && r.event === 'show');
    const origin = shows[load - 1]?.load;
    if (origin === undefined) return undefined;
    const reports = this.media.filter((r) => r.page === name && r.load === origin);
    return reports.reduce((last, r) => (r.seq > last.seq ? r : last)).muted;
  }

  // Waits until `name` has reported `count` loads in all.
  waitForLoads(name, count = 1, options) {
    return waitFor(`${count} load(s) of the page ${name}`, () => this.loadsOf(name).length >= count, options);
  }

  close() {
    for (const response of this.open) response.destroy();
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
