// Web pages for the browser to load, served on 127.0.0.2 (a loopback address of its own, so a
// page is never mistaken for the suite's other listeners). Every page reports its load to the
// server, which is how a suite knows that a tab really showed it:
//   /page/<name>          a page titled <name> that reports each time it is shown (loaded, or
//                         back from the back-forward cache)
//   /hop/<name>?to=<path> a page that reports its load and then goes on to <path> by itself
//   /file/<name>          a small file the browser downloads as <name>
//   /size/<name>          a page that reports its own width (its web view's, in CSS pixels) when
//                         it loads and every time it is resized
//   /beacon               where the reports arrive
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

  handle(request, response) {
    const url = new URL(request.url, this.origin);
    this.requests.push(url.pathname);
    const send = (status, type, body) => {
      response.writeHead(status, { 'content-type': type, 'cache-control': 'no-store' });
      response.end(body);
    };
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
    let match = /^\/page\/([^/]+)$/.exec(url.pathname);
    if (match) return send(200, 'text/html; charset=utf-8', page(decodeURIComponent(match[1])));
    match = /^\/size\/([^/]+)$/.exec(url.pathname);
    if (match) return send(200, 'text/html; charset=utf-8', sizePage(decodeURIComponent(match[1])));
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
    if (url.pathname === '/favicon.ico') return send(404, 'text/plain', '');
    send(404, 'text/html; charset=utf-8', '<!doctype html><title>Not here</title><p>No such page.');
  }

  // The loads of `name` reported so far.
  loadsOf(name) {
    return this.loads.filter((load) => load.page === name);
  }

  // The last width the page `name` reported for itself (undefined before its first report).
  lastWidth(name) {
    return this.loadsOf(name).at(-1)?.width;
  }

  // Waits until `name` has reported `count` loads in all.
  waitForLoads(name, count = 1, options) {
    return waitFor(`${count} load(s) of the page ${name}`, () => this.loadsOf(name).length >= count, options);
  }

  close() {
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
