// A display with a window manager on it, for journeys that press real keys: on a desktop the
// window manager gives the focused window the keyboard, which the journey's bare display does not.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { waitFor } from './webdriver.mjs';
import { searchWindows } from './window_search.mjs';

// Openbox's own settings with these key bindings of its actions added ({ 'W-F11':
// 'ToggleFullscreen' }), in a file of their own; none when there are none to add.
function managerSettings(keys) {
  const bindings = Object.entries(keys)
    .map(([key, action]) => `<keybind key="${key}"><action name="${action}"/></keybind>`)
    .join('');
  if (!bindings) return null;
  const settings = readFileSync('/etc/xdg/openbox/rc.xml', 'utf8').replace('</keyboard>', `${bindings}</keyboard>`);
  const file = join(mkdtempSync(join(tmpdir(), 'tov-openbox-')), 'rc.xml');
  writeFileSync(file, settings);
  return file;
}

export class Desktop {
  // `keys`: key bindings of the window manager's actions besides its own.
  static async start(size, { keys = {} } = {}) {
    const desktop = await Desktop.startDisplay(size);
    try {
      const settings = managerSettings(keys);
      desktop.settings = settings;
      // Openbox says why it could not start on its standard output, not its error output.
      desktop.manager = spawn('openbox', ['--sm-disable', ...(settings ? ['--config-file', settings] : [])], {
        stdio: ['ignore', 'pipe', 'pipe'],
        env: desktop.env(),
      });
      let said = '';
      desktop.manager.stdout.on('data', (chunk) => (said += chunk));
      desktop.manager.stderr.on('data', (chunk) => (said += chunk));
      await waitFor('the window manager to run', () => desktop.managed()).catch((error) => {
        const state = (child) => {
          const ended = child.exitCode ?? child.signalCode;
          return ended === null ? 'still runs' : `ended with ${ended}`;
        };
        throw new Error(
          `${error.message} (openbox ${state(desktop.manager)}${said.trim() ? `, saying: ${said.trim()}` : ''}; Xvfb ${state(desktop.server)})`,
        );
      });
      return desktop;
    } catch (error) {
      // Left running, the display and its manager would keep the journey's process from ending.
      desktop.stop();
      throw error;
    }
  }

  // The display alone, before a window manager runs on it.
  static async startDisplay({ width = 1400, height = 900 } = {}) {
    // Without -noreset the server starts afresh each time its last client leaves, and drops the
    // clients still connecting then: a window manager starting while a probe of the display ended
    // was refused the display.
    const server = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    server.stdio[3].on('data', (chunk) => (text += chunk));
    const desktop = new Desktop(server, null);
    try {
      const number = await waitFor('the display to start', () => (/^(\d+)\n/.exec(text) ?? [])[1]);
      desktop.display = `:${number}`;
      return desktop;
    } catch (error) {
      desktop.stop();
      throw error;
    }
  }

  constructor(server, display) {
    this.server = server;
    this.display = display;
  }

  // The environment of a program shown on this display.
  env(extra = {}) {
    return { ...process.env, DISPLAY: this.display, ...extra };
  }

  xdotool(...args) {
    return execFileSync('xdotool', args.map(String), { encoding: 'utf8', env: this.env(), stdio: ['ignore', 'pipe', 'ignore'] });
  }

  // Whether a window manager that follows the desktop conventions runs here.
  managed() {
    try {
      return execFileSync('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { encoding: 'utf8', env: this.env() }).includes('window id');
    } catch {
      return false;
    }
  }

  // The window that has the keyboard, or null.
  activeWindow() {
    try {
      return this.xdotool('getactivewindow').trim();
    } catch {
      return null;
    }
  }

  // The windows `xdotool search <args>` finds on this display.
  search(...args) {
    return searchWindows(args, this.env());
  }

  // The visible top-level windows of the process `pid`.
  windowsOf(pid) {
    return this.search('--all', '--onlyvisible', '--pid', pid, '--name', '.');
  }

  // A key or chord as the keyboard sends it ("ctrl+l", "Escape").
  key(chord) {
    this.xdotool('key', '--clearmodifiers', chord);
  }

  // Text typed key by key.
  type(text) {
    this.xdotool('type', '--delay', 40, text);
  }

  // Where the window `id` shows its content on the display: {x, y, width, height}.
  geometry(id) {
    const shell = this.xdotool('getwindowgeometry', '--shell', id);
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(shell)[1]);
    return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  }

  // A click of the display's real pointer into the page of the largest window of `pid`.
  clickPage(pid) {
    const [window] = this.windowsOf(pid)
      .map((id) => this.geometry(id))
      .sort((a, b) => b.width * b.height - a.width * a.height);
    this.xdotool('mousemove', window.x + Math.round(window.width / 2), window.y + Math.round(window.height * 0.7), 'click', 1);
  }

  // How light the display is drawn at a point: 0 black to 1 white.
  lightness(x, y) {
    const text = execFileSync('import', ['-window', 'root', '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-'], {
      encoding: 'utf8',
      env: this.env(),
    });
    const [r, g, b] = /\((\d+),(\d+),(\d+)/.exec(text).slice(1).map(Number);
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  }

  // How light most of a box of the drawn screen is: the median lightness of its pixels, 0 black
  // to 1 white. A surface is judged by what most of it shows, not by one pixel that a glyph, a
  // highlight or a border may happen to cover. With `share`, the lightness that share of its
  // pixels is at or below: a small share tells how dark the ink of a text in the box is.
  boxLightness({ x, y, width, height }, share = 0.5) {
    const text = execFileSync('import', ['-window', 'root', '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'txt:-'], {
      encoding: 'utf8',
      env: this.env(),
      maxBuffer: 64 * 1024 * 1024,
    });
    const values = [];
    for (const [, r, g, b] of text.matchAll(/: \((\d+),(\d+),(\d+)/g)) {
      values.push((0.2126 * Number(r) + 0.7152 * Number(g) + 0.0722 * Number(b)) / 255);
    }
    if (values.length === 0) throw new Error(`no pixels read in ${width}x${height}+${x}+${y}`);
    values.sort((a, b) => a - b);
    return values[Math.min(values.length - 1, Math.floor(values.length * share))];
  }

  stop() {
    this.manager?.kill();
    this.server.kill();
    if (this.settings) rmSync(dirname(this.settings), { recursive: true, force: true });
  }
}
