import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser, openFixture, style, type Browser } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const dataTheme = (page: import('playwright-core').Page) => page.getAttribute('html', 'data-theme');
const stored = (page: import('playwright-core').Page) => page.evaluate(() => localStorage.getItem('tovrelin-theme'));

describe('theme switching', () => {
  it('with "system", follows the operating system at once', async () => {
    const page = await openFixture(browser, 'theme-controls', { storage: { 'tovrelin-theme': 'system' } });
    expect(await dataTheme(page)).toBe('light');
    await page.emulateMedia({ colorScheme: 'dark' });
    await expect.poll(() => dataTheme(page)).toBe('dark');
    expect(await page.textContent('#effective')).toBe('dark');
    // On a busy machine the restyle has been seen to trail the attribute; wait for it likewise.
    await expect.poll(() => style(page, 'body', 'background-color')).toBe('rgb(0, 0, 0)');
    expect(await style(page, 'html', 'color-scheme')).toBe('dark');
    await page.close();
  });

  it('with an explicit choice, ignores the operating system', async () => {
    const page = await openFixture(browser, 'theme-controls', { storage: { 'tovrelin-theme': 'light' } });
    await page.emulateMedia({ colorScheme: 'dark' });
    await page.waitForTimeout(50);
    expect(await dataTheme(page)).toBe('light');
    await page.close();
  });

  it('a stored "Dark" reads as "system"', async () => {
    const page = await openFixture(browser, 'theme-controls', { storage: { 'tovrelin-theme': 'Dark' }, colorScheme: 'light' });
    expect(await page.textContent('#choice')).toBe('system');
    expect(await dataTheme(page)).toBe('light');
    await page.close();
  });

  it('toggle from "system" on a dark system stores "light" and redraws the mark', async () => {
    const page = await openFixture(browser, 'theme-controls', { colorScheme: 'dark' });
    expect(await dataTheme(page)).toBe('dark');
    const darkMark = await page.getAttribute('#mark', 'src');
    expect(darkMark).toMatch(/\/assets\/icon-64-dark-[\w-]+\.png$/);
    await page.click('#toggle');
    expect(await stored(page)).toBe('light');
    expect(await dataTheme(page)).toBe('light');
    expect(await page.getAttribute('#mark', 'src')).toMatch(/\/assets\/icon-64-(?!dark)[\w-]+\.png$/);
    expect(await page.$eval('#mark', (img) => (img as HTMLImageElement).naturalWidth)).toBe(64);
    await page.mouse.move(1000, 700);
    await expect.poll(() => style(page, '#toggle', 'background-color')).toBe('rgb(32, 61, 255)');
    await page.close();
  });

  it('forced dark holds against every choice and hides the toggle', async () => {
    const page = await openFixture(browser, 'theme-controls', { storage: { 'tovrelin-theme': 'light' } });
    await page.click('#force');
    expect(await dataTheme(page)).toBe('dark');
    expect(await page.$('#toggle')).toBeNull();
    await page.click('#choose-light');
    await page.click('#choose-system');
    await page.click('#reread');
    expect(await dataTheme(page)).toBe('dark');
    expect(await stored(page)).toBe('light');
    await page.close();
  });

  it('re-read takes over a choice another window stored', async () => {
    const page = await openFixture(browser, 'theme-controls', { storage: { 'tovrelin-theme': 'light' } });
    await page.evaluate(() => localStorage.setItem('tovrelin-theme', 'dark'));
    expect(await dataTheme(page)).toBe('light');
    await page.click('#reread');
    expect(await dataTheme(page)).toBe('dark');
    expect(await page.textContent('#choice')).toBe('dark');
    await page.close();
  });
});
