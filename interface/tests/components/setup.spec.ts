// The first-run setup flow in Chromium against the mock bridge: the steps, the choices saved as
// they are made, the import note, finishing, and the fixed failure sentences.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSettings } from '../../src/frame/types';
import { browserSettings } from '../support/settings';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const settings = browserSettings();

type W = HarnessWindow & { __stored: Partial<BrowserSettings> };

async function open(
  options: {
    failures?: Record<string, string>;
    replies?: Record<string, unknown>;
    storage?: Record<string, string>;
    viewport?: { width: number; height: number };
  } = {},
): Promise<Page> {
  const page = await openFixture(browser, 'setup-flow', {
    label: 'setup',
    storage: options.storage,
    viewport: options.viewport,
    setup: { replies: { complete_bui: null, pick_bookmarks_file: 2, ...options.replies }, failures: options.failures },
  });
  await page.evaluate(
    ({ stored, failing }) => {
      const w = window as unknown as W;
      w.__stored = stored;
      const b = w.__harness.bridge;
      if (!failing.includes('get_browser_settings')) b.handle('get_browser_settings', () => w.__stored);
      if (!failing.includes('set_search_engine')) {
        b.handle('set_search_engine', ({ engine }) => (w.__stored = { ...w.__stored, searchEngine: engine as never }));
      }
      b.handle('set_startup', ({ startup }) => (w.__stored = { ...w.__stored, startup: startup as never }));
    },
    { stored: settings, failing: Object.keys(options.failures ?? {}) },
  );
  await page.evaluate(() => (window as unknown as W).__fixture!.mount());
  await page.waitForSelector('.bui-root');
  return page;
}

const calls = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);
const heading = (page: Page) => page.textContent('.bui-content h1');
const click = (page: Page, text: string) => page.click(`.bui-content button:has-text("${text}")`);
const selected = (page: Page, group: string) =>
  page.$$eval(`[role="group"][aria-label="${group}"] .is-selected`, (b) => b.map((x) => x.textContent?.trim()));

describe('steps', () => {
  it('walks from welcome through the tour to the last step and back, with the progress', async () => {
    const page = await open();
    expect(await page.getAttribute('.bui-progress', 'aria-label')).toBe('Setup step 1 of 4');
    await click(page, 'Let’s get oriented');
    expect(await heading(page)).toBe('Keep each task in reach.');
    expect(await page.$('.bui-tour button:has-text("Back")')).toBeNull();
    expect(await page.getAttribute('.bui-tour-pips', 'aria-label')).toBe('Tour 1 of 3');
    await click(page, 'Next');
    expect(await heading(page)).toBe('Search or go anywhere.');
    await page.click('[aria-label="Show tour 3"]');
    expect(await heading(page)).toBe('Save the useful things.');
    expect(await page.getAttribute('[aria-label="Show tour 3"]', 'aria-current')).toBe('step');
    await click(page, 'Make it yours');
    expect(await heading(page)).toBe('Make Tovrelin feel like yours.');
    expect(await page.$$eval('.bui-progress-dot.is-active', (d) => d.length)).toBe(3);
    await click(page, 'Back');
    expect(await heading(page)).toBe('Save the useful things.');
    await click(page, 'Make it yours');
    await click(page, 'Continue');
    expect(await heading(page)).toBe('Your next stop is yours to choose.');
    await click(page, 'Back');
    expect(await heading(page)).toBe('Make Tovrelin feel like yours.');
  });
});

describe('focus', () => {
  // Every control drawn with a focus ring, and whether it is the one the keys go to.
  const rings = (page: Page) =>
    page.$$eval('.bui-root :focus-visible', (all) => all.map((e) => ({ text: e.textContent?.trim(), focused: e === document.activeElement })));
  const focused = (page: Page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? null);

  // The first screen, before any key or click: what is drawn focused has the keys.
  it('starts on the welcome’s main button: Return goes on, and Tab from there passes Skip setup by', async () => {
    const page = await open();
    await page.waitForSelector('.bui-welcome .bui-primary');
    await expect.poll(() => focused(page)).toBe('Let’s get oriented');
    expect(await rings(page)).toEqual([{ text: 'Let’s get oriented', focused: true }]);
    await page.keyboard.press('Enter');
    expect(await heading(page)).toBe('Keep each task in reach.');
    await page.close();

    const again = await open();
    await expect.poll(() => focused(again)).toBe('Let’s get oriented');
    await again.keyboard.press('Tab');
    expect(await focused(again)).not.toBe('Skip setup');
    await again.close();
  });

  it('follows a click that replaces the step: Enter then presses the new step’s main button', async () => {
    const page = await open();
    await click(page, 'Let’s get oriented');
    expect(await heading(page)).toBe('Keep each task in reach.');
    expect(await focused(page)).toBe('Next');
    expect((await rings(page)).filter((r) => !r.focused)).toEqual([]);
    await page.keyboard.press('Enter');
    expect(await heading(page)).toBe('Search or go anywhere.');
    // Back leaves the first card without a Back button: the focus goes on to Next.
    await click(page, 'Back');
    expect(await heading(page)).toBe('Keep each task in reach.');
    expect(await focused(page)).toBe('Next');
    await page.click('[aria-label="Show tour 3"]');
    await click(page, 'Make it yours');
    expect(await heading(page)).toBe('Make Tovrelin feel like yours.');
    expect(await focused(page)).toBe('Continue');
    await page.keyboard.press('Enter');
    expect(await heading(page)).toBe('Your next stop is yours to choose.');
    expect((await rings(page)).filter((r) => !r.focused)).toEqual([]);
    await page.close();
  });
});

describe('essentials', () => {
  async function essentials(options?: Parameters<typeof open>[0]) {
    const page = await open(options);
    await click(page, 'Let’s get oriented');
    for (const step of ['Next', 'Next', 'Make it yours']) await click(page, step);
    return page;
  }

  it('fits the essentials step into the setup window, footer and all, without a scroll bar', async () => {
    // The setup window's own size (its native title bar aside), which it has from its start and
    // keeps: a page resized while it is drawn is measured before the resize has reached it.
    const size = { width: 900, height: 660 };
    const page = await essentials({ viewport: size });
    await page.waitForSelector('.bui-essentials');
    // Measured as the window first shows it: at its size, with its font, in a drawn frame.
    await page.waitForFunction(
      ({ width, height }) => innerWidth === width && innerHeight === height && document.fonts.status === 'loaded',
      size,
    );
    await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
    const fit = await page.evaluate(() => {
      const root = document.scrollingElement!;
      const footer = document.querySelector('.bui-bottom')!.getBoundingClientRect();
      const actions = document.querySelector('.bui-footer-actions')!.getBoundingClientRect();
      return {
        scrolls: root.scrollHeight > root.clientHeight,
        footerInside: footer.bottom <= window.innerHeight,
        actionsInside: actions.bottom <= window.innerHeight,
      };
    });
    expect(fit).toEqual({ scrolls: false, footerInside: true, actionsInside: true });
    await page.close();
  });

  it('saves a changed engine and startup, and pressing the selected one sends nothing', async () => {
    const page = await essentials();
    await expect.poll(() => selected(page, 'Search engine')).toEqual(['Google']);
    await page.click('[aria-label="Search engine"] button:has-text("Google")');
    await page.click('[aria-label="Startup behavior"] button:has-text("New Tab page")');
    await page.click('[aria-label="Search engine"] button:has-text("DuckDuckGo")');
    await expect.poll(() => selected(page, 'Search engine')).toEqual(['DuckDuckGo']);
    await page.click('[aria-label="Startup behavior"] button:has-text("Reopen previous tabs")');
    await expect.poll(() => selected(page, 'Startup behavior')).toEqual(['Reopen previous tabs']);
    expect(await calls(page, 'set_search_engine')).toEqual([{ engine: 'duckDuckGo' }]);
    expect(await calls(page, 'set_startup')).toEqual([{ startup: 'restore' }]);
  });

  it('a failed save keeps the selection and shows the fixed sentence', async () => {
    const page = await essentials({ failures: { set_search_engine: 'settings.json could not be written' } });
    await expect.poll(() => selected(page, 'Search engine')).toEqual(['Google']);
    await page.click('[aria-label="Search engine"] button:has-text("Bing")');
    await expect.poll(() => page.textContent('.bui-error')).toBe('Could not save that setting.');
    expect(await selected(page, 'Search engine')).toEqual(['Google']);
    // Moving between steps keeps the error line.
    await click(page, 'Continue');
    expect(await page.textContent('.bui-error')).toBe('Could not save that setting.');
  });

  it('without settings the engine and startup rows are empty and setup still finishes', async () => {
    const page = await essentials({ failures: { get_browser_settings: 'unreadable' } });
    expect(await page.textContent('.bui-error')).toBe('Could not load browser settings.');
    expect(await page.$$('[aria-label="Search engine"] button')).toHaveLength(0);
    expect(await page.$$('[aria-label="Startup behavior"] button')).toHaveLength(0);
    await page.click('.bui-skip');
    await expect.poll(() => calls(page, 'complete_bui')).toHaveLength(1);
  });

  it('applies the appearance at once and stores it', async () => {
    const page = await essentials({ storage: { 'tovrelin-theme': 'light' } });
    expect(await selected(page, 'Appearance')).toEqual(['Light']);
    await page.click('[aria-label="Appearance"] button:has-text("Dark")');
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.evaluate(() => localStorage.getItem('tovrelin-theme'))).toBe('dark');
    expect(await selected(page, 'Appearance')).toEqual(['Dark']);
  });

  it('notes an import, keeps the note when the picker is closed, and says when it fails', async () => {
    const page = await essentials();
    await click(page, 'Import');
    await expect.poll(() => page.textContent('.bui-import-copy p')).toBe('2 bookmarks added.');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('pick_bookmarks_file', null));
    await click(page, 'Import');
    await expect.poll(() => calls(page, 'pick_bookmarks_file')).toHaveLength(2);
    expect(await page.textContent('.bui-import-copy p')).toBe('2 bookmarks added.');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('pick_bookmarks_file', 'no bookmarks found in this file'));
    await click(page, 'Import');
    await expect.poll(() => page.textContent('.bui-error')).toBe('Could not import bookmarks.');
    expect(await page.textContent('.bui-import-copy p')).toBe('2 bookmarks added.');
  });
});

describe('finishing', () => {
  it('"Open Tovrelin" finishes once and both finishing buttons stay disabled', async () => {
    const page = await open();
    await click(page, 'Let’s get oriented');
    for (const step of ['Next', 'Next', 'Make it yours', 'Continue']) await click(page, step);
    await click(page, 'Open Tovrelin');
    await expect.poll(() => calls(page, 'complete_bui')).toHaveLength(1);
    expect(await page.isDisabled('.bui-open')).toBe(true);
    expect(await page.isDisabled('.bui-skip')).toBe(true);
  });

  it('a failed finish shows its sentence and can be tried again', async () => {
    const page = await open({ failures: { complete_bui: 'main window is unavailable' } });
    await page.click('.bui-skip');
    await expect.poll(() => page.textContent('.bui-error')).toBe('Could not finish setup.');
    expect(await page.isDisabled('.bui-skip')).toBe(false);
  });
});
