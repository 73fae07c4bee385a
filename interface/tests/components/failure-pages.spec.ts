import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TabTarget } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';

let browser: Browser;
let page: Page;
beforeAll(async () => {
  browser = await launchBrowser();
  page = await openFixture(browser, 'router');
});
afterAll(() => browser?.close());

interface RouterFixture {
  setTarget(t: TabTarget): void;
  opened(): string[];
}
const show = (target: TabTarget) =>
  page.evaluate((t) => (window as unknown as { __fixture: RouterFixture }).__fixture.setTarget(t), target);
const opened = () => page.evaluate(() => (window as unknown as { __fixture: RouterFixture }).__fixture.opened().slice());
const text = (selector: string) => page.$eval(selector, (el) => el.textContent?.replace(/\s+/g, ' ').trim());

describe('load-failure page', () => {
  it.each([
    ['insecure', 'Your connection is not private', 'warning', '!', 'What you can try', 'This can mean someone is interfering with the connection, or the site is misconfigured.'],
    ['offline', 'Could not connect', 'info', 'i', 'What you can try', 'Check your connection and try again.'],
    ['servererror', 'The site did not respond correctly', 'info', 'i', 'Details', 'The server returned a response the browser could not use.'],
    ['unknown', 'This page could not be loaded', 'info', 'i', 'Details', 'Something went wrong while loading the page.'],
    ['no-such-reason', 'This page could not be loaded', 'info', 'i', 'Details', 'Something went wrong while loading the page.'],
  ])('%s: %s with a %s alert', async (reason, title, variant, mark, alertTitle, alertText) => {
    await show({ kind: 'failed', url: 'https://down.example/', reason });
    await expect.poll(() => text('#frame .ip-title')).toBe(title);
    expect(await page.$eval('#frame .mf-alert', (el) => el.className)).toContain(`mf-alert-${variant}`);
    expect(await text('#frame .mf-alert-mark')).toBe(mark);
    expect(await text('#frame .mf-alert-body strong')).toBe(alertTitle);
    expect(await text('#frame .mf-alert-body > span')).toBe(alertText);
    if (alertTitle === 'Details') expect(await text('#frame .ip-description')).toBe(alertText);
    expect(await text('#frame .ip-section-hint')).toBe('https://down.example/');
  });

  it('"Try again" loads the failed address and "New tab" the New Tab page, both in this tab', async () => {
    await show({ kind: 'failed', url: 'http://127.0.0.1:9/', reason: 'offline' });
    await expect.poll(() => text('#frame .ip-title')).toBe('Could not connect');
    const before = (await opened()).length;
    await page.click('#frame button:has-text("Try again")');
    await page.click('#frame button:has-text("New tab")');
    expect((await opened()).slice(before)).toEqual(['navigate http://127.0.0.1:9/', 'navigate tovrelin//newtab']);
  });

  it('without an address shows "This address" and cannot try again', async () => {
    await show({ kind: 'failed', url: '', reason: 'offline' });
    await expect.poll(() => text('#frame .ip-section-hint')).toBe('This address');
    expect(await page.$eval('#frame button:has-text("Try again")', (el) => (el as HTMLButtonElement).disabled)).toBe(true);
    const before = (await opened()).length;
    await page.click('#frame button:has-text("New tab")');
    expect((await opened()).slice(before)).toEqual(['navigate tovrelin//newtab']);
  });
});

describe('not-found page', () => {
  it('offers the eight browser pages in order, each opening a new tab', async () => {
    await show({ kind: 'notfound', route: 'nowhere' });
    await expect.poll(() => text('#frame .ip-title')).toBe('Page not found');
    expect(await text('#frame .mf-alert-body strong')).toBe('Unrecognised internal address');
    const labels = await page.$$eval('#frame .ip-actions button', (els) => els.map((e) => e.textContent?.trim()));
    expect(labels).toEqual(['New Tab', 'History', 'Bookmarks', 'Downloads', 'Settings', 'Kestrany ID', 'Page Source', "What's New"]);
    const before = (await opened()).length;
    await page.click('#frame .ip-actions button:has-text("Page Source")');
    expect((await opened()).slice(before)).toEqual(['open viewsource']);
    expect(await page.$('#frame .ip-title-icon')).toBeNull();
  });
});
