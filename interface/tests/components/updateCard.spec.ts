// The update card in Chromium against the mock bridge: the state shown as answered, the
// status sentence and its rows, the error line that the next action clears, and a re-read on
// `update-changed`.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { UpdateState, UpdateStatus } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type W = HarnessWindow & { __state: UpdateState; __fixture: { mount(): void } };

const state = (status: UpdateStatus, over: Partial<UpdateState> = {}): UpdateState => ({
  currentVersion: '1.0.0-preview.12',
  channel: 'preview',
  autoCheck: true,
  checking: false,
  lastChecked: null,
  status,
  ...over,
});
const available: UpdateStatus = {
  kind: 'available',
  version: '1.2.0',
  notes: null,
  released: '2026-03-04',
  signed: true,
  installable: true,
  reboot: false,
};

async function open(first: UpdateState | null, failure?: string): Promise<Page> {
  const page = await openFixture(browser, 'update-card');
  await page.evaluate(
    ({ first, failure }) => {
      const w = window as unknown as W;
      const b = w.__harness.bridge;
      if (first) w.__state = first;
      b.handle('get_update_state', () => {
        if (!w.__state) throw failure;
        return w.__state;
      });
      b.handle('set_update_auto_check', ({ enabled }) => (w.__state = { ...w.__state, autoCheck: enabled as boolean }));
      b.handle('check_for_updates', () => w.__state);
      b.handle('skip_update_version', () => w.__state);
      w.__fixture.mount();
    },
    { first, failure },
  );
  return page;
}

const status = (page: Page) => page.$eval('.up-status', (el) => el.textContent?.replace(/\s+/g, ' ').trim());
const error = (page: Page) => page.$eval('.up-error', (el) => el.textContent).catch(() => null);
const bridge = (page: Page, fn: string, cmd: string, arg?: unknown) =>
  page.evaluate(([f, c, a]) => {
    const b = (window as unknown as W).__harness.bridge as unknown as Record<string, (c: string, a?: unknown) => void>;
    b[f as string](c as string, a);
  }, [fn, cmd, arg] as const);

describe('update card', () => {
  it('shows the first read failure, then the state an update-changed brings', async () => {
    const page = await open(null, 'settings are unreadable');
    await expect.poll(() => page.textContent('.update-card .ip-row-hint')).toBe('settings are unreadable');
    await page.evaluate(() => {
      const w = window as unknown as W;
      w.__state = {
        currentVersion: '1.0.0-preview.12',
        channel: 'preview',
        autoCheck: true,
        checking: false,
        lastChecked: null,
        status: { kind: 'upToDate' },
      };
      w.__harness.bridge.emit('update-changed', null);
    });
    await expect.poll(() => status(page)).toBe('You are up to date.');
    expect(await page.textContent('.update-card .ip-row-hint')).toBe('Tovrelin 1.0.0-preview.12 · preview channel');
  });

  it('offers an available release with its date, and install only when it is signed', async () => {
    const page = await open(state(available));
    await expect.poll(() => status(page)).toBe('Version 1.2.0 is available - published March 4, 2026.');
    expect(await page.textContent('.update-card b')).toBe('1.2.0');
    expect(await page.isDisabled('button:has-text("Install 1.2.0")')).toBe(false);
    await page.close();

    const unsigned = await open(state({ ...available, signed: false }));
    await expect.poll(() => status(unsigned)).toContain('That build is not signed, so this browser will not install it.');
    expect(await unsigned.isDisabled('button:has-text("Install 1.2.0")')).toBe(true);
  });

  it('a failed action shows its text until the next action starts', async () => {
    const page = await open(state(available));
    await page.waitForSelector('button:has-text("Install 1.2.0")');
    await bridge(page, 'fail', 'install_update', 'no installable update is currently available');
    await page.click('button:has-text("Install 1.2.0")');
    await expect.poll(() => error(page)).toBe('no installable update is currently available');
    await bridge(page, 'hold', 'check_for_updates');
    await page.click('button:has-text("Check for updates")');
    await expect.poll(() => error(page)).toBeNull();
  });

  it('an install under way keeps its button disabled until it ends', async () => {
    const page = await open(state(available));
    await page.waitForSelector('button:has-text("Install 1.2.0")');
    await page.evaluate(() => {
      const w = window as unknown as W & { __held: { reject(text: string): void }[] };
      w.__held = w.__harness.bridge.hold('install_update');
    });
    await page.click('button:has-text("Install 1.2.0")');
    await page.waitForSelector('button:has-text("Installing 1.2.0…"):disabled');
    // A second press while the first runs asks for nothing.
    await page.click('button:has-text("Installing 1.2.0…")', { force: true });
    expect(await page.evaluate(() => (window as unknown as W).__harness.bridge.callsOf('install_update'))).toHaveLength(1);
    await page.evaluate(() => {
      (window as unknown as W & { __held: { reject(text: string): void }[] }).__held[0].reject('the download stalled');
    });
    await expect.poll(() => error(page)).toBe('the download stalled');
    expect(await page.isDisabled('button:has-text("Install 1.2.0")')).toBe(false);
  });

  it('the switch shows what the answer says, and a failed check names its problem', async () => {
    const page = await open(state({ kind: 'failed', problem: 'unreadable', detail: 'trailing characters at line 1 column 4' }));
    await expect.poll(() => status(page)).toBe(
      'The update service answered, but not with a release description. trailing characters at line 1 column 4',
    );
    expect(await page.textContent('.up-detail')).toBe('trailing characters at line 1 column 4');
    await page.click('.update-card .mf-switch');
    await expect.poll(() => page.isChecked('[aria-label="Check for updates automatically"]')).toBe(false);
    expect(await page.evaluate(() => (window as unknown as W).__harness.bridge.callsOf('set_update_auto_check'))).toEqual([
      { enabled: false },
    ]);
  });

  it('a skipped release offers Forget; an unknown status offers nothing', async () => {
    const page = await open(state({ kind: 'skipped', version: '1.2.0' }));
    await expect.poll(() => status(page)).toBe('Version 1.2.0 is available and you asked not to be told.');
    expect(await page.textContent('.ip-row:has(button:has-text("Forget")) .ip-row-label')).toBe('1.2.0 is skipped');
    await page.close();
    const unknown = await open(state({ kind: 'unknown' }));
    await expect.poll(() => status(unknown)).toBe('Nothing has been checked this session.');
    expect(await unknown.$$('button:has-text("Forget"), button:has-text("Install")')).toHaveLength(0);
  });
});
