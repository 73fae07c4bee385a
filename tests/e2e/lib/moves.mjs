// Moves that many journeys share.
import { execFileSync } from 'node:child_process';
import { sleep, waitFor } from './webdriver.mjs';
import { searchWindows } from './window_search.mjs';

// Finishes first-run setup from the setup window the way a user does, with the flow's button
// that ends it; then the browser window is the driven one.
export async function passSetup(browser) {
  await browser.use('setup');
  const finish = await waitFor('the button that finishes setup', async () => {
    for (const css of ['.bui-skip', '.bui-root button']) {
      const found = await browser.session.findAll(css);
      if (found.length) return found[0];
    }
    return null;
  });
  // The click closes the window it was made in, which the driver may report as its error.
  await browser.session.click(finish).catch((error) => {
    if (error.error !== 'no such window') throw error;
  });
  await waitFor('the setup window to close', async () => !(await browser.labels()).includes('setup'));
  await browser.use('main');
  await waitFor('the browser window to be shown', () => browser.visible());
}

// The titles of the program's own top-level windows on the display of `env` (X11 only; null
// elsewhere).
export function windowTitles(pid, env = process.env) {
  if (!env.DISPLAY) return null;
  const ids = searchWindows(['--all', '--onlyvisible', '--pid', pid, '--name', '.'], env);
  // A window may close between the search and the question about its name: such a window is
  // simply not counted.
  const titles = [];
  for (const id of ids) {
    try {
      titles.push(execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8', env, stdio: ['ignore', 'pipe', 'ignore'] }).trim());
    } catch {
      // gone
    }
  }
  return titles.sort();
}

// A click of the user's into the page of the window on top (without a window manager every
// window opens at the same place, the newest on top), with the display's real pointer: the
// engine takes it as the user's own gesture; `button` 2 is the middle one. X11 only.
export function clickPage(pid, button = 1) {
  const ids = searchWindows(['--all', '--onlyvisible', '--pid', pid, '--name', '.']);
  let best = null;
  for (const id of ids) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(geometry)[1]);
    const window = { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
    if (!best || window.width * window.height > best.width * best.height) best = window;
  }
  const x = best.x + Math.round(best.width / 2);
  const y = best.y + Math.round(best.height * 0.7);
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', String(button)]);
}

// Clicks with `click` (a click of the display's real pointer) until the page `name` of the test
// site has told of a click: the first click may land before the page takes it.
export async function clickUntilHeard(site, name, click) {
  await site.waitForLoads(name);
  const before = site.clicksOf(name);
  await waitFor(
    `a click of the user's to reach the page ${name}`,
    () => {
      if (site.clicksOf(name) > before) return true;
      click();
      return false;
    },
    { interval: 1000 },
  );
}

// Clicks, as a user does, the first enabled element of the driven interface that matches `css`
// and whose text holds `text` (waiting until there is one).
export async function press(browser, css, text) {
  const found = await waitFor(`${css} holding "${text}"`, () =>
    browser.session.execute(
      'return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]) && !e.disabled) ?? null;',
      css,
      text,
    ),
  );
  await browser.session.click(Object.values(found)[0]);
}

// The program's own top-level windows on the display (X11 only).
function programWindows(pid) {
  return searchWindows(['--all', '--onlyvisible', '--pid', pid, '--name', '.']);
}

// Puts each browser window at its place on the display, as a user arranges them (without a window
// manager every window opens at the same place): `places` maps a window label to {x, y}. The
// windows are found on the display and told apart by where their interfaces say they stand.
export async function arrangeWindows(browser, places) {
  const labels = Object.keys(places);
  const ids = programWindows(browser.pid);
  if (ids.length !== labels.length) throw new Error(`${labels.length} windows expected on the display, found ${ids.length}`);
  // Each window to a spot of its own first, then each to the place of the label found there.
  const spots = ids.map((_, i) => ({ x: 40 * i, y: 30 * i }));
  ids.forEach((id, i) => execFileSync('xdotool', ['windowmove', '--sync', id, String(spots[i].x), String(spots[i].y)]));
  const idOf = {};
  for (const label of labels) {
    await browser.use(label);
    const [x, y] = await waitFor(`${label} to stand at one of the spots`, async () => {
      const at = await browser.session.execute('return [window.screenX, window.screenY];');
      return spots.some((s) => s.x === at[0] && s.y === at[1]) ? at : null;
    });
    idOf[label] = ids[spots.findIndex((s) => s.x === x && s.y === y)];
  }
  for (const label of labels) {
    execFileSync('xdotool', ['windowmove', '--sync', idOf[label], String(places[label].x), String(places[label].y)]);
  }
  for (const label of labels) {
    await browser.use(label);
    await waitFor(`${label} to stand at its place`, async () => {
      const at = await browser.session.execute('return [window.screenX, window.screenY];');
      return at[0] === places[label].x && at[1] === places[label].y;
    });
  }
}

// Where the center of the element of the window `label` that matches `css` is on the display
// (its interface fills the window), `across` of its width from its left edge.
export async function pointOnScreen(browser, label, css, across = 0.5) {
  await browser.use(label);
  return waitFor(`${css} in ${label}`, () =>
    browser.session.execute(
      `const e = document.querySelector(arguments[0]); if (!e) return null;
       const r = e.getBoundingClientRect();
       return { x: Math.round(window.screenX + r.left + r.width * arguments[1]), y: Math.round(window.screenY + r.top + r.height / 2) };`,
      css,
      across,
    ),
  );
}

const pointer = (...args) => execFileSync('xdotool', args.map(String));

// A click of the display's real pointer at (x, y) on the display of this process. Debian's
// xdotool, asked to move the pointer in step (--sync) to where it already is, waits for a move
// that never comes and gives up only after 15 s: a second click at the same point clicks there
// without moving. X11 only.
export function clickAt(x, y, button = 1) {
  const at = execFileSync('xdotool', ['getmouselocation', '--shell'], { encoding: 'utf8' });
  const here = (key) => Number(new RegExp(`^${key}=(-?\\d+)`, 'm').exec(at)[1]);
  if (here('X') === x && here('Y') === y) pointer('click', button);
  else pointer('mousemove', '--sync', x, y, 'click', button);
}

async function glide(from, to, steps) {
  for (let i = 1; i <= steps; i++) {
    pointer('mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
    await sleep(40);
  }
}

// A drag with the display's real pointer, as a hand makes it: press on `from`, glide (the
// toolkit starts a drag only past its threshold, and a target answers each position it is shown)
// into the target window below `to`, then beside `to`, and let go as the pointer arrives on `to`.
// X11 only.
export async function dragWithPointer(from, to) {
  pointer('mousemove', '--sync', from.x, from.y);
  await sleep(150);
  pointer('mousedown', 1);
  await sleep(150);
  const below = { x: to.x, y: to.y + 60 };
  const beside = { x: to.x - 40, y: to.y };
  await glide(from, below, 24);
  await glide(below, beside, 6);
  await sleep(300);
  pointer('mousemove', to.x, to.y);
  await sleep(300);
  pointer('mouseup', 1);
}
