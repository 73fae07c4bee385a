// A display of the journey's own with a window manager on it, for journeys that press real keys:
// on a desktop the window manager gives the focused window the keyboard, which a bare display
// shared with other journeys does not (and a window manager there would move their windows).
import { execFileSync, spawn } from 'node:child_process';
import { waitFor } from './webdriver.mjs';

export class Desktop {
  static async start({ width = 1400, height = 900 } = {}) {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    server.stdio[3].on('data', (chunk) => (text += chunk));
    const number = await waitFor('the display to start', () => (/^(\d+)\n/.exec(text) ?? [])[1]);
    const desktop = new Desktop(server, `:${number}`);
    desktop.manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: desktop.env() });
    await waitFor('the window manager to run', () => desktop.managed());
    return desktop;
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

  // The visible top-level windows of the process `pid`.
  windowsOf(pid) {
    try {
      return this.xdotool('search', '--all', '--onlyvisible', '--pid', pid, '--name', '.').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  }

  // A key or chord as the keyboard sends it ("ctrl+l", "Escape").
  key(chord) {
    this.xdotool('key', '--clearmodifiers', chord);
  }

  // Text typed key by key.
  type(text) {
    this.xdotool('type', '--delay', 40, text);
  }

  stop() {
    this.manager?.kill();
    this.server.kill();
  }
}
