// Moves that many journeys share.
import { execFileSync } from 'node:child_process';
import { waitFor } from './webdriver.mjs';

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

// The titles of the program's own top-level windows on the display (X11 only; null elsewhere).
export function windowTitles(pid) {
  if (!process.env.DISPLAY) return null;
  let ids;
  try {
    ids = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (error) {
    if (error.code === 'ENOENT') return null;
    ids = error.stdout ?? ''; // no match ends with status 1
  }
  // A window may close between the search and the question about its name (this program's or
  // another test's on the same display): such a window is simply not counted.
  const titles = [];
  for (const id of ids.split('\n').filter(Boolean)) {
    try {
      titles.push(execFileSync('xdotool', ['getwindowname', id], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim());
    } catch {
      // gone
    }
  }
  return titles.sort();
}

// A click of the user's into the page of the window on top (without a window manager every
// window opens at the same place, the newest on top), with the display's real pointer: the
// engine takes it as the user's own gesture. X11 only.
export function clickPage(pid) {
  const ids = execFileSync('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', '.'], {
    encoding: 'utf8',
  });
  let best = null;
  for (const id of ids.split('\n').filter(Boolean)) {
    const geometry = execFileSync('xdotool', ['getwindowgeometry', '--shell', id], { encoding: 'utf8' });
    const value = (key) => Number(new RegExp(`${key}=(-?\\d+)`).exec(geometry)[1]);
    const window = { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
    if (!best || window.width * window.height > best.width * best.height) best = window;
  }
  const x = best.x + Math.round(best.width / 2);
  const y = best.y + Math.round(best.height * 0.7);
  execFileSync('xdotool', ['mousemove', String(x), String(y), 'click', '1']);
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
