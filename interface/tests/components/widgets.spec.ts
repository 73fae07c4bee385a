import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, openFixture, style, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const checked = (page: Page, selector: string) => page.$eval(selector, (el) => (el as HTMLInputElement).checked);
const selected = (page: Page, selector: string) => page.$eval(selector, (el) => (el as HTMLSelectElement).value);
const calls = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as HarnessWindow).__harness.bridge.callsOf(c), cmd);

const settings = (energySaver: boolean, searchEngine: string) => ({ energySaver, searchEngine });

describe('controlled widgets', () => {
  it('a switch keeps its owner state after a click the owner rejects', async () => {
    const page = await openFixture(browser, 'controlled', { setup: { failures: { set_energy_saver: 'settings could not be saved' } } });
    await page.click('#energy + .mf-switch-track');
    await expect.poll(() => calls(page, 'set_energy_saver')).toEqual([{ enabled: true }]);
    await page.waitForTimeout(30);
    expect(await checked(page, '#energy')).toBe(false);
    expect(await page.textContent('#owner-energy')).toBe('false');
    expect(await style(page, '#energy + .mf-switch-track', 'background-color')).toBe('rgb(236, 234, 227)');
    await page.close();
  });

  it('a switch shows the state its owner takes from the answer', async () => {
    const page = await openFixture(browser, 'controlled', { setup: { replies: { set_energy_saver: settings(true, 'google') } } });
    await page.click('#energy + .mf-switch-track');
    await expect.poll(() => checked(page, '#energy')).toBe(true);
    await page.close();
  });

  it('a switch whose answer is still out shows the owner state, then the answer', async () => {
    const page = await openFixture(browser, 'controlled');
    await page.evaluate(() => {
      const w = window as unknown as HarnessWindow & { held: unknown };
      w.held = w.__harness.bridge.hold('set_energy_saver');
    });
    await page.click('#energy + .mf-switch-track');
    expect(await checked(page, '#energy')).toBe(false);
    await page.evaluate(() => {
      const w = window as unknown as { held: { resolve(v: unknown): void }[] };
      w.held[0].resolve({ energySaver: true, searchEngine: 'google' });
    });
    await expect.poll(() => checked(page, '#energy')).toBe(true);
    await page.close();
  });

  it('a select keeps its owner value after a choice the owner rejects, and takes an accepted one', async () => {
    const page = await openFixture(browser, 'controlled', { setup: { failures: { set_search_engine: 'unknown engine' } } });
    await page.selectOption('#engine', 'bing');
    await expect.poll(() => calls(page, 'set_search_engine')).toEqual([{ engine: 'bing' }]);
    await page.waitForTimeout(30);
    expect(await selected(page, '#engine')).toBe('google');
    await page.evaluate(() => (window as unknown as HarnessWindow).__harness.bridge.reply('set_search_engine', { energySaver: false, searchEngine: 'duckDuckGo' }));
    await page.selectOption('#engine', 'duckDuckGo');
    await expect.poll(() => page.textContent('#owner-engine')).toBe('duckDuckGo');
    expect(await selected(page, '#engine')).toBe('duckDuckGo');
    await page.close();
  });
});

describe('stored switches', () => {
  it.each([
    ['false', false],
    ['true', true],
    ['False', true],
    ['FALSE', true],
    ['0', true],
    ['', true],
    ['no', true],
    [' false', true],
    [null, true],
  ])('stored %j shows %j', async (value, on) => {
    const page = await openFixture(browser, 'stored-switch', {
      storage: value === null ? {} : { 'tovrelin-newtab-welcome': value },
    });
    expect(await checked(page, '#welcome')).toBe(on);
    await page.close();
  });

  it('writes "false" and "true" as it is switched', async () => {
    const page = await openFixture(browser, 'stored-switch');
    const read = () => page.evaluate(() => localStorage.getItem('tovrelin-newtab-welcome'));
    await page.click('#welcome + .mf-switch-track');
    expect(await read()).toBe('false');
    expect(await checked(page, '#welcome')).toBe(false);
    await page.click('#welcome + .mf-switch-track');
    expect(await read()).toBe('true');
    await page.close();
  });
});

describe('untrusted text', () => {
  it('is rendered as text everywhere, never as markup', async () => {
    const page = await openFixture(browser, 'untrusted-text');
    await page.waitForTimeout(50);
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    expect(await page.$$('#texts img, #texts b')).toHaveLength(0);
    const text = await page.textContent('#texts');
    const evil = '<img src=x onerror="window.__injected=1"><b id="bold">bold</b>';
    expect(text!.split(evil).length - 1).toBeGreaterThanOrEqual(14);
    expect(await page.$eval('#texts .mf-input', (el) => (el as HTMLInputElement).value)).toBe(evil);
    await page.close();
  });
});
