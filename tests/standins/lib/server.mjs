// The common part of every stand-in: an HTTP or HTTPS server on a free loopback port that keeps
// each request it was sent (for the suites' assertions) and answers scripted faults before its
// own handler when a suite asks for them.
import { createServer as createHttpServer } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import { testCertificate } from './tls.mjs';

export class StandinServer {
  // `handle(request)` answers { status, headers, body } (body: string, Buffer or a JSON value).
  constructor(handle) {
    this.handle = handle;
    this.requests = [];
    this.faults = [];
  }

  // scheme "http" or "https" (with a certificate of the suite's own test authority).
  async start({ scheme = 'https', host = '127.0.0.1' } = {}) {
    const listener = (req, res) => this.dispatch(req, res);
    if (scheme === 'https') {
      const tls = testCertificate();
      this.caFile = tls.caFile;
      this.server = createHttpsServer({ key: tls.key, cert: tls.cert }, listener);
    } else {
      this.server = createHttpServer(listener);
    }
    await new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(0, host, resolve);
    });
    this.origin = `${scheme}://${host}:${this.server.address().port}`;
    return this;
  }

  // Answers the next `times` requests matching `method` (any when absent) and `path` (text or
  // RegExp, matched against the path without query) with this response instead of the real
  // one; `delayMs` holds the answer back, `stall` never sends a body after the headers, and
  // `trickleMs` sends the body one byte at a time with that long between two bytes.
  fault({ method, path, status = 500, headers = {}, body = '', delayMs = 0, stall = false, trickleMs = 0, times = 1 }) {
    this.faults.push({ method, path, status, headers, body, delayMs, stall, trickleMs, times });
  }

  requestsTo(path) {
    return this.requests.filter((r) => (path instanceof RegExp ? path.test(r.path) : r.path === path));
  }

  async dispatch(req, res) {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const url = new URL(req.url, this.origin);
    const request = {
      method: req.method,
      target: req.url, // the request line's target exactly as sent
      httpVersion: req.httpVersion,
      rawHeaders: req.rawHeaders, // names as sent, in order: [name, value, name, value, ...]
      path: url.pathname,
      rawQuery: url.search.slice(1),
      query: [...url.searchParams.entries()],
      params: url.searchParams,
      headers: req.headers,
      body: Buffer.concat(chunks),
    };
    request.text = request.body.toString('utf8');
    this.requests.push(request);

    const fault = this.faults.find(
      (f) => f.times > 0 && (!f.method || f.method === req.method) && (f.path instanceof RegExp ? f.path.test(url.pathname) : f.path === url.pathname),
    );
    let answer;
    if (fault) {
      fault.times -= 1;
      if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
      answer = { status: fault.status, headers: fault.headers, body: fault.body, stall: fault.stall, trickleMs: fault.trickleMs };
    } else {
      try {
        answer = await this.handle(request);
      } catch (error) {
        answer = { status: 500, body: { message: String(error?.message ?? error) } };
      }
    }
    send(res, answer);
  }

  close() {
    if (!this.server) return Promise.resolve();
    this.server.closeAllConnections?.();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}

function send(res, { status = 200, headers = {}, body = '', stall = false, trickleMs = 0 }) {
  let bytes;
  let type = headers['content-type'];
  if (Buffer.isBuffer(body)) {
    bytes = body;
    type ??= 'application/octet-stream';
  } else if (typeof body === 'string') {
    bytes = Buffer.from(body, 'utf8');
    type ??= 'text/plain; charset=utf-8';
  } else {
    bytes = Buffer.from(JSON.stringify(body), 'utf8');
    type ??= 'application/json';
  }
  if (stall) {
    // Headers and the promise of a body that never comes.
    res.writeHead(status, { ...headers, 'content-type': type, 'content-length': bytes.length + 1 });
    res.write(bytes);
    return;
  }
  res.writeHead(status, { ...headers, 'content-type': type, 'content-length': bytes.length });
  if (trickleMs > 0) {
    // A slow server that never stops: the head at once, then one byte per interval.
    res.flushHeaders();
    let sent = 0;
    const timer = setInterval(() => {
      if (res.destroyed || sent >= bytes.length) {
        clearInterval(timer);
        if (!res.destroyed) res.end();
        return;
      }
      res.write(bytes.subarray(sent, sent + 1));
      sent += 1;
      if (sent >= bytes.length) {
        clearInterval(timer);
        res.end();
      }
    }, trickleMs);
    res.on('close', () => clearInterval(timer));
    return;
  }
  res.end(bytes);
}

// What every stand-in offers of its server: where it listens, the CA that signs it, the requests
// it saw, scripted faults and closing.
export class Standin {
  constructor() {
    this.server = new StandinServer((request) => this.route(request));
  }

  get origin() {
    return this.server.origin;
  }

  get caFile() {
    return this.server.caFile;
  }

  get requests() {
    return this.server.requests;
  }

  fault(spec) {
    this.server.fault(spec);
  }

  close() {
    return this.server.close();
  }
}

export const html = (title, body) =>
  `<!doctype html><html><head><meta charset="utf-8"><title>${title}</title></head><body>${body}</body></html>`;
