// A small W3C WebDriver client for Debian's WebKitWebDriver: starts the driver on a free
// loopback port, opens sessions that launch a program with `webkitgtk:browserOptions`, and
// speaks the few endpoints the suites use. Errors of the driver become thrown WebDriverErrors.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort(host = '127.0.0.1') {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, host, () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {
  constructor(method, path, status, value) {
    super(`${method} ${path}: ${status} ${value?.error ?? ''}: ${value?.message ?? JSON.stringify(value)}`);
    this.status = status;
    this.error = value?.error;
  }
}

// Polls `probe` until it answers something truthy; throws with `what` when time runs out.
// Time is counted on the monotonic clock: a machine's wall clock may be set forward or back while
// a test waits (the time service of a machine just started), and a deadline on it would then end
// the wait early or never.
export async function waitFor(what, probe, { timeout = 30000, interval = 100 } = {}) {
  const deadline = performance.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (performance.now() > deadline) {
      const detail = last instanceof Error ? `: ${last.message}` : last === undefined ? '' : `: last ${JSON.stringify(last)}`;
      throw new Error(`timed out waiting for ${what}${detail}`);
    }
    await sleep(interval);
  }
}

export class WebDriver {
  // `env` is the environment of the driver and so of every program it starts; `output`
  // receives the driver's and the programs' output (standard output and error).
  static async start({ env = process.env, output = () => {} } = {}) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'pipe', 'pipe'],
      env,
    });
    child.stdout.on('data', (chunk) => output(chunk.toString()));
    child.stderr.on('data', (chunk) => output(chunk.toString()));
    const driver = new WebDriver(child, `http://127.0.0.1:${port}`);
    await waitFor('WebKitWebDriver to listen', async () => {
      if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended with ${child.exitCode}`);
      return (await fetch(`${driver.base}/status`)).ok;
    });
    return driver;
  }

  constructor(child, base) {
    this.child = child;
    this.base = base;
  }

  get pid() {
    return this.child.pid;
  }

  async request(method, path, body, { timeout = 90000 } = {}) {
    const response = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(timeout),
    });
    const text = await response.text();
    let value;
    try {
      value = JSON.parse(text).value;
    } catch {
      value = { error: 'unreadable answer', message: text };
    }
    if (!response.ok) throw new WebDriverError(method, path, response.status, value);
    return value;
  }

  // Starts `binary` with `args` under a new session.
  async newSession(binary, args = []) {
    const created = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    if (!created?.sessionId) throw new Error(`no session: ${JSON.stringify(created)}`);
    return new Session(this, created.sessionId, created.capabilities);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await Promise.race([ended, sleep(5000)]);
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill('SIGKILL');
  }
}

export class Session {
  constructor(driver, id, capabilities) {
    this.driver = driver;
    this.id = id;
    this.capabilities = capabilities;
  }

  request(method, path, body, options) {
    return this.driver.request(method, `/session/${this.id}${path}`, body, options);
  }

  // Runs `script` (a function body) in the current browsing context.
  execute(script, ...args) {
    return this.request('POST', '/execute/sync', { script, args });
  }

  // Runs `fn` (a function or its source) with `args`; its promise's value is the answer, and
  // a rejection comes back as { thrown: text }.
  executeAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve().then(() => (${fn.toString()})(...Array.from(arguments).slice(0, -1)))
        .then(done, (e) => done({ thrown: typeof e === 'string' ? e : String(e?.message ?? e) }));`;
    return this.request('POST', '/execute/async', { script, args });
  }

  handles() {
    return this.request('GET', '/window/handles');
  }

  current() {
    return this.request('GET', '/window');
  }

  switchTo(handle) {
    return this.request('POST', '/window', { handle });
  }

  newWindow(type = 'window') {
    return this.request('POST', '/window/new', { type });
  }

  // Closes the current browsing context; answers the handles left.
  closeWindow() {
    return this.request('DELETE', '/window');
  }

  title() {
    return this.request('GET', '/title');
  }

  url() {
    return this.request('GET', '/url');
  }

  async find(css) {
    const element = await this.request('POST', '/element', { using: 'css selector', value: css });
    return Object.values(element)[0];
  }

  async findAll(css) {
    const elements = await this.request('POST', '/elements', { using: 'css selector', value: css });
    return elements.map((element) => Object.values(element)[0]);
  }

  click(element) {
    return this.request('POST', `/element/${element}/click`, {});
  }

  text(element) {
    return this.request('GET', `/element/${element}/text`);
  }

  sendKeys(element, text) {
    return this.request('POST', `/element/${element}/value`, { text });
  }

  screenshot() {
    return this.request('GET', '/screenshot');
  }

  delete() {
    return this.driver.request('DELETE', `/session/${this.id}`);
  }
}
