// The real browser under test: a throwaway profile, the program started by WebKitWebDriver
// with its test-only `--automation` switch, and the moves a suite makes with it (find a
// window's interface by its label, call a command through the interface's bridge as the
// interface itself does, quit like a user or end like a crash).
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { alive, children, commandLine, descendants, signal } from './procs.mjs';
import { WebDriver, sleep, waitFor } from './webdriver.mjs';

export function binaryPath() {
  const binary = process.env.TOVRELIN_BIN;
  if (!binary) throw new Error('TOVRELIN_BIN must name the test build of tovrelin');
  return binary;
}

// The application identifier of the build under test (it names the profile's folders).
export function appId() {
  return process.env.TOVRELIN_APP_ID || 'app.tovrelin.Browser';
}

// The browser's own output, kept for waits on its diagnostic lines and for failure reports.
export class BrowserLog {
  constructor() {
    this.text = '';
  }
  add(chunk) {
    this.text += chunk;
  }
  has(pattern) {
    return typeof pattern === 'string' ? this.text.includes(pattern) : pattern.test(this.text);
  }
  waitFor(pattern, options) {
    return waitFor(`the browser to print ${pattern}`, () => this.has(pattern), options);
  }
  // Waits for a line of the start-up for as long as the browser that prints it runs (`running`
  // says so, its output all read): how long a start takes is the loaded machine's, and a start
  // that never comes is ended by the journey's own time limit, which ends the browser.
  async waitWhile(pattern, running) {
    const seen = await waitFor(`the browser to print ${pattern}`, () => (this.has(pattern) ? 'printed' : !running() && 'ended'), {
      timeout: Infinity,
    });
    if (seen === 'ended') throw new Error(`the browser ended before it printed ${pattern}`);
  }
  tail(lines = 60) {
    return this.text
      .split('\n')
      .filter((line) => line && !/RemoteInspector failed to connect|dbus-daemon|SpiRegistry/.test(line))
      .slice(-lines)
      .join('\n');
  }
}

export class Profile {
  static create(prefix = 'tov-e2e-') {
    return new Profile(mkdtempSync(join(tmpdir(), prefix)));
  }

  constructor(root) {
    this.root = root;
    for (const dir of ['home', 'data', 'config', 'cache']) mkdirSync(join(root, dir), { recursive: true });
  }

  env(extra = {}) {
    return {
      ...process.env,
      HOME: join(this.root, 'home'),
      XDG_DATA_HOME: join(this.root, 'data'),
      XDG_CONFIG_HOME: join(this.root, 'config'),
      XDG_CACHE_HOME: join(this.root, 'cache'),
      TOVRELIN_TRACE: '1',
      // The test site and the stand-ins serve on 127.0.0.2, which tabs load only so.
      TOVRELIN_LOOPBACK_PAGE_HOSTS: '127.0.0.2',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
      NO_AT_BRIDGE: '1',
      ...extra,
    };
  }

  // The application data directory: the data home joined with the application identifier.
  dataDir() {
    return join(this.root, 'data', appId());
  }

  // A profile file, parsed; null when it does not exist.
  read(name) {
    let text;
    try {
      text = readFileSync(join(this.dataDir(), name), 'utf8');
    } catch (error) {
      if (error.code === 'ENOENT') return null;
      throw error;
    }
    return JSON.parse(text);
  }

  // Writes profile files before a start.
  seed(files) {
    mkdirSync(this.dataDir(), { recursive: true });
    for (const [name, value] of Object.entries(files)) writeFileSync(join(this.dataDir(), name), JSON.stringify(value));
  }

  remove() {
    // A WebKit helper of a browser that has just ended may still be writing its last file here.
    rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}

export class CommandError extends Error {
  constructor(command, text) {
    super(`${command} failed: ${text}`);
    this.text = text;
  }
}

export class Tovrelin {
  static async launch(profile, { binary = binaryPath(), log = new BrowserLog(), env = {} } = {}) {
    const driver = await WebDriver.start({ env: profile.env(env), output: (text) => log.add(text) });
    try {
      const session = await driver.newSession(binary, ['--automation']);
      // Found under the driver, a child it has not reaped: the pid is the browser's here.
      const browser = await waitFor('the browser process', () =>
        children(driver.pid).find((entry) => commandLine(entry.pid)[0] === binary) ?? null,
      );
      return new Tovrelin(driver, session, browser, log);
    } catch (error) {
      await driver.stop();
      // Some errors (a request's time-out among them) have a message that cannot be changed.
      throw new Error(`${error.message}\n--- browser output:\n${log.tail()}`, { cause: error });
    }
  }

  constructor(driver, session, browser, log) {
    this.driver = driver;
    this.session = session;
    /** The browser's process (procs.mjs): checks and signals go to it, not to its bare pid. */
    this.process = browser;
    this.pid = browser.pid;
    this.log = log;
  }

  /** Whether the browser still runs. */
  running() {
    return alive(this.process);
  }

  // Each open interface view's handle and window label.
  async windows() {
    const current = await this.session.current().catch(() => null);
    const out = [];
    for (const handle of await this.session.handles()) {
      await this.session.switchTo(handle);
      const label = await this.session.execute('return window.__TOVRELIN__?.label ?? null;').catch(() => null);
      out.push({ handle, label });
    }
    if (current && out.some((w) => w.handle === current)) await this.session.switchTo(current);
    return out;
  }

  async labels() {
    return (await this.windows()).map((w) => w.label).sort();
  }

  // Makes the interface of the window `label` the driven one, once it exists and has drawn.
  async use(label, options) {
    const handle = await waitFor(`a window labelled ${label}`, async () => (await this.windows()).find((w) => w.label === label)?.handle, options);
    await this.session.switchTo(handle);
    await waitFor(`the interface of ${label} to draw`, () => this.session.execute("return document.querySelector('#root > *') !== null;"), options);
    this.label = label;
    return handle;
  }

  // Calls a command from the driven interface, as the interface would: its answer, or a
  // CommandError with the native side's error text.
  async invoke(command, args = {}) {
    const answer = await this.session.executeAsync(
      (name, values) =>
        window.__TOVRELIN__.invoke(name, values).then(
          (value) => ({ ok: true, value: value ?? null }),
          (error) => ({ ok: false, error: typeof error === 'string' ? error : String(error?.message ?? error) }),
        ),
      command,
      args,
    );
    if (answer && answer.thrown !== undefined) throw new CommandError(command, answer.thrown);
    if (!answer.ok) throw new CommandError(command, answer.error);
    return answer.value;
  }

  // Starts keeping every `event` that reaches the driven interface (scope "window" or "any").
  async record(event, scope = 'window') {
    const answer = await this.session.executeAsync(
      (name, reach) => {
        const kept = (window.__e2eEvents ??= {});
        kept[name] ??= [];
        return window.__TOVRELIN__.listen(name, (record) => kept[name].push(record.payload), reach).then(() => true);
      },
      event,
      scope,
    );
    if (answer !== true) throw new Error(`could not listen for ${event}: ${JSON.stringify(answer)}`);
  }

  // The payloads of `event` kept so far, oldest first.
  events(event) {
    return this.session.execute('return (window.__e2eEvents ?? {})[arguments[0]] ?? [];', event);
  }

  // The member names of a command's answer (of its first element for a list), in the order the
  // interface receives them.
  async answerKeys(command, args = {}) {
    return this.session.executeAsync(
      (name, values) =>
        window.__TOVRELIN__.invoke(name, values).then((value) => Object.keys(Array.isArray(value) ? value[0] : value)),
      command,
      args,
    );
  }

  // Whether the driven window is on screen, as its page sees it.
  async visible() {
    return (await this.session.execute('return document.visibilityState;')) === 'visible';
  }

  // Waits until the interface of the window `label` has reported ready and the browser has
  // answered it: the window's first tabs (restored, queued or a new-tab page) are open by then.
  ready(label = this.label) {
    return this.log.waitWhile(`[TRACE] call browser_ui_ready from ${label}: ok`, () => this.running());
  }

  async tabs() {
    return this.invoke('get_tabs');
  }

  // Quits as a user does: every window closes, the last one ends the program.
  async quit({ timeout = 30000 } = {}) {
    const helpers = this.helpers();
    try {
      await this.session.delete().catch(() => {});
      await waitFor('the browser to exit', () => !this.running(), { timeout });
    } finally {
      await this.end(helpers);
    }
  }

  // Ends the program at once, as a crash would.
  async crash() {
    const helpers = this.helpers();
    signal(this.process, 'SIGKILL');
    await waitFor('the killed browser to go', () => !this.running(), { timeout: 10000 });
    await this.end(helpers);
  }

  // The engine's processes under the browser (web, network, their sandboxes), taken while the
  // browser lives: once it has gone they belong to nobody and may still be writing into the
  // profile, which a next start or the profile's removal would meet.
  helpers() {
    return descendants(this.process);
  }

  // Safe to call again on a browser that has ended: a process that has gone is never signalled,
  // whoever holds its pid now.
  async end(helpers = this.helpers()) {
    if (signal(this.process, 'SIGKILL')) await sleep(100);
    // They leave by themselves when the browser has gone; those that do not are ended.
    const left = () => helpers.filter((helper) => alive(helper));
    await waitFor('the engine processes to leave', () => left().length === 0, { timeout: 10000 }).catch(() => {
      for (const helper of left()) signal(helper, 'SIGKILL');
    });
    await waitFor('the engine processes to go', () => left().length === 0, { timeout: 5000 }).catch(() => {});
    await this.driver.stop();
  }
}

// The pid that owns the browser's single-instance name on this session bus, or null.
export function instanceOwner() {
  try {
    const out = execFileSync(
      'gdbus',
      ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', `${appId()}.SingleInstance`],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] },
    );
    const m = /\(uint32 (\d+),\)/.exec(out);
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}
