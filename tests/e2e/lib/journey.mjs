// A journey is one user story told as steps, run with node's own test runner. Steps run in
// order; the first that fails ends the journey (later steps depend on it), and the output of
// every browser the journey started is printed with the failure.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { test } from 'node:test';
import { appId } from './tovrelin.mjs';

// The journeys of a run share the run's keyring (scripts/with-session.sh): a sign-in or a
// device key one journey leaves there would greet the next journey's fresh profile as a
// signed-in user. Each journey starts as a new user does, with none of the browser's records.
// Only the run's own throwaway keyring is touched, never a user's.
function forgetKeyringRecords() {
  if (!process.env.TOV_KEYRING_HOME) return;
  for (const suffix of ['.kestrany-id', '.kofra']) {
    spawnSync('secret-tool', ['clear', 'service', appId() + suffix], { stdio: 'ignore', timeout: 10000 });
  }
}

// The end of a browser's output that tells what happened: without the main loop's timings, and
// with a line repeated in a row given once with its count.
function telling(text, lines = 120) {
  const kept = [];
  for (const line of text.split('\n')) {
    if (line.includes('main-loop busy')) continue;
    const last = kept.at(-1);
    if (last && last.line === line) last.count++;
    else kept.push({ line, count: 1 });
  }
  return kept
    .slice(-lines)
    .map(({ line, count }) => (count > 1 ? `${line} (x${count})` : line))
    .join('\n');
}

export function journey(name, body, { timeout = 150000 } = {}) {
  test(name, { timeout }, async (t) => {
    forgetKeyringRecords();
    const browsers = [];
    const cleanups = [];
    let failure = null;
    // A journey that runs out of time is cancelled while its body still runs: its browsers end
    // then, or one left running would take the next journey's start as its own second start.
    t.signal.addEventListener('abort', () => {
      for (const browser of browsers) browser.end().catch(() => {});
    }, { once: true });
    const context = {
      // Keeps a started browser for the failure report and the final clean-up.
      track(browser) {
        browsers.push(browser);
        return browser;
      },
      cleanup(fn) {
        cleanups.push(fn);
      },
      async step(title, fn) {
        await t.test(title, async () => {
          try {
            await fn();
          } catch (error) {
            failure = error;
            throw error;
          }
        });
        if (failure) throw failure;
      },
    };
    try {
      await body(context);
    } catch (error) {
      failure ??= error;
      browsers.forEach((browser, i) => {
        console.error(`--- output of browser start ${i + 1}:\n${telling(browser.log.text)}`);
        // A developer's run may keep each browser's whole output: TOV_JOURNEY_LOGS names the files.
        if (process.env.TOV_JOURNEY_LOGS) writeFileSync(`${process.env.TOV_JOURNEY_LOGS}-${i + 1}.log`, browser.log.text);
      });
      throw error;
    } finally {
      for (const browser of browsers) await browser.end().catch(() => {});
      // Every clean-up runs even when one fails: a server left open keeps node from exiting.
      let cleanupError = null;
      for (const fn of cleanups.reverse()) {
        try {
          await fn();
        } catch (error) {
          cleanupError ??= error;
        }
      }
      if (cleanupError && !failure) throw cleanupError;
    }
  });
}
