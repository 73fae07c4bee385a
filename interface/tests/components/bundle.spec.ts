// The production bundle as the executable embeds it, served from 127.0.0.1 with a minimal stand-in
// for the native bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, type Browser } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

interface Start {
  label: string;
  storage?: Record<string, string>;
  isPrivate?: boolean;
  colorScheme?: 'light' | 'dark';
}

interface Observed {
  themeAtFirstRender: string | null;
  calls: string[];
}

async function start(options: Start): Promise<{ page: Page; failed: string[] }> {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: options.colorScheme ?? 'light' });
  const failed: string[] = [];
  page.on('response', (r) => {
    if (r.status() >= 400) failed.push(`${r.status()} ${r.url()}`);
  });
  page.on('requestfailed', (r) => failed.push(`failed ${r.url()}`));
  await page.addInitScript(({ label, storage, isPrivate }) => {
    localStorage.clear();
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    const observed = { themeAtFirstRender: null as string | null, calls: [] as string[] };
    (window as unknown as { __observed: unknown }).__observed = observed;
    // Records the theme at the moment the interface first puts anything into #root.
    new MutationObserver((records, observer) => {
      for (const r of records) {
        for (const node of r.addedNodes) {
          if (node instanceof Element && node.id === 'root') {
            new MutationObserver((_, inner) => {
              observed.themeAtFirstRender = document.documentElement.getAttribute('data-theme');
              inner.disconnect();
            }).observe(node, { childList: true });
            observer.disconnect();
          }
        }
      }
    }).observe(document, { childList: true, subtree: true });
    const answers: Record<string, unknown> = {
      window_info: { kind: isPrivate ? 'incognito' : 'main', chrome: 'full', isPrivate, platform: 'linux' },
    };
    Object.defineProperty(window, '__TOVRELIN__', {
      value: {
        label,
        invoke(cmd: string) {
          observed.calls.push(cmd);
          return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`Command ${cmd} not allowed by ACL`);
        },
        listen: () => Promise.resolve(async () => {}),
        window: {
          startDragging: async () => {},
          toggleMaximize: async () => {},
          minimize: async () => {},
          close: async () => {},
        },
      },
    });
  }, { label: options.label, storage: options.storage ?? {}, isPrivate: options.isPrivate ?? false });
  await page.goto(`${inject('bundleUrl')}/index.html`);
  await page.waitForSelector('#root > *');
  return { page, failed };
}

const observed = (page: Page) => page.evaluate(() => (window as unknown as { __observed: Observed }).__observed);

describe('the production bundle', () => {
  it('loads its assets, applies the font and shows the chrome in "main"', async () => {
    const { page, failed } = await start({ label: 'main' });
    await page.waitForSelector('.browser-shell .window-controls');
    await page.evaluate(() => document.fonts.ready);
    expect(await page.evaluate(() => document.fonts.check('13px "Google Sans"'))).toBe(true);
    expect(await page.evaluate(() => [...document.fonts].some((f) => f.status === 'loaded' && f.family.replaceAll('"', '') === 'Google Sans'))).toBe(true);
    for (const icon of ['/favicon.ico', '/favicon-32.png', '/icon-180.png']) {
      const response = await page.request.get(`${inject('bundleUrl')}${icon}`);
      expect(response.status()).toBe(200);
    }
    expect(failed).toEqual([]);
    const calls = (await observed(page)).calls;
    expect(calls.filter((c) => c === 'window_info' || c === 'get_tabs')).toEqual(['window_info', 'get_tabs']);
    await page.close();
  });

  it.each(['setup'])('shows only the setup flow in the window labelled %j', async (label) => {
    const { page } = await start({ label });
    expect(await page.$('.bui-root')).not.toBeNull();
    expect(await page.$('.browser-shell')).toBeNull();
    await page.close();
  });

  it.each(['main', 'window-3', 'window-', 'Setup', 'setup ', ''])('shows the chrome in the window labelled %j', async (label) => {
    const { page } = await start({ label });
    expect(await page.$('.browser-shell')).not.toBeNull();
    expect(await page.$('.bui-root')).toBeNull();
    await page.close();
  });

  it.each([
    [{ 'tovrelin-theme': 'dark' }, 'light', 'dark'],
    [{ 'tovrelin-theme': 'light' }, 'dark', 'light'],
    [{}, 'dark', 'dark'],
    [{}, 'light', 'light'],
  ] as const)('storage %j on a %s system draws the first frame %s', async (storage, colorScheme, theme) => {
    const { page } = await start({ label: 'main', storage, colorScheme });
    expect((await observed(page)).themeAtFirstRender).toBe(theme);
    await page.close();
  });

  it('forces the dark theme in a private window, whatever the choice', async () => {
    const { page } = await start({ label: 'window-2', storage: { 'tovrelin-theme': 'light' }, isPrivate: true });
    await expect.poll(() => page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.evaluate(() => localStorage.getItem('tovrelin-theme'))).toBe('light');
    await page.close();
  });

  it('shows the fixed sentence when finishing setup fails', async () => {
    const { page } = await start({ label: 'setup' });
    await page.click('.bui-skip');
    await expect.poll(() => page.textContent('.bui-error')).toBe('Could not finish setup.');
    await page.close();
  });
});
