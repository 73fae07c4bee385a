// Debian's Chromium through playwright-core, with a fresh profile per test file, pinned to the
// en-US locale and UTC unless a test names another time zone.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { inject } from 'vitest';
import type { HarnessSetup } from './harness/types';

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

export async function launchBrowser(
  options: { reducedMotion?: 'reduce' | 'no-preference'; timezoneId?: string } = {},
): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), 'tov-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
    ],
    locale: 'en-US',
    timezoneId: options.timezoneId ?? 'UTC',
    viewport: { width: 1100, height: 720 },
    reducedMotion: options.reducedMotion ?? 'reduce',
    env: { ...process.env, TZ: options.timezoneId ?? 'UTC', LANG: 'en_US.UTF-8' },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export interface FixtureOptions {
  label?: string;
  /** Local storage as the page finds it when it loads. */
  storage?: Record<string, string>;
  setup?: HarnessSetup;
  colorScheme?: 'light' | 'dark';
  clock?: boolean;
  /** The page's size from the start, as a window of a fixed size has it (no resize later). */
  viewport?: { width: number; height: number };
}

/** Opens a fixture of tests/components/fixtures in a new page and waits until it is mounted. */
export async function openFixture(browser: Browser, name: string, options: FixtureOptions = {}): Promise<Page> {
  const page = await browser.context.newPage();
  if (options.viewport) await page.setViewportSize(options.viewport);
  await page.emulateMedia({ colorScheme: options.colorScheme ?? 'light' });
  await page.addInitScript(
    ({ storage, setup }) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
      (window as unknown as { __HARNESS_SETUP__: unknown }).__HARNESS_SETUP__ = setup;
    },
    { storage: options.storage ?? {}, setup: options.setup ?? {} },
  );
  const params = new URLSearchParams({ fixture: name, label: options.label ?? 'main' });
  if (options.clock) params.set('clock', '1');
  await page.goto(`${inject('harnessUrl')}/?${params}`);
  await page.waitForFunction(() => (window as unknown as { __harness?: { ready: boolean } }).__harness?.ready);
  return page;
}

/** The computed value of a style property of the first element matching a selector. */
export function style(page: Page, selector: string, property: string, pseudo?: string): Promise<string> {
  return page.$eval(
    selector,
    (el, [prop, pseudoElement]) => getComputedStyle(el, pseudoElement ?? null).getPropertyValue(prop).trim(),
    [property, pseudo] as const,
  );
}
