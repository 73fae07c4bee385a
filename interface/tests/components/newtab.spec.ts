import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type W = HarnessWindow & { __fixture: { setTarget(t: unknown): void; opened(): string[] } };
const RECENT = [
  { url: 'https://www.news.example/a', title: '<b id="bold">News</b>', visited_at: 3, visit_id: 3, journey_id: 3, predecessor_id: null },
  { url: 'https://news.example/b', title: 'Older', visited_at: 2, visit_id: 2, journey_id: 2, predecessor_id: null },
  { url: 'https://-quiet.example/', title: '', visited_at: 1, visit_id: 1, journey_id: 1, predecessor_id: null },
];

async function newTab(
  storage: Record<string, string> = {},
  newTabRecents = true,
  isPrivate = false,
  recent: unknown[] = RECENT,
): Promise<Page> {
  const page = await openFixture(browser, 'router', {
    storage,
    setup: {
      replies: {
        recent_pages: recent,
        get_browser_settings: { newTabRecents },
        window_info: { kind: isPrivate ? 'incognito' : 'main', chrome: 'full', isPrivate, platform: 'linux' },
      },
    },
  });
  await page.evaluate(() => (window as unknown as W).__fixture.setTarget({ kind: 'internal', route: 'newtab' }));
  await page.waitForSelector('.ntp');
  return page;
}
const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => e.textContent?.replace(/\s+/g, ' ').trim()));
const opened = (page: Page) => page.evaluate(() => (window as unknown as W).__fixture.opened());
const callsOf = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);

describe('New Tab page', () => {
  it("shows no recent sites in a private window and never reads the profile's history there", async () => {
    const page = await newTab({}, true, true);
    await expect.poll(() => callsOf(page, 'window_info')).toHaveLength(1);
    await expect.poll(() => callsOf(page, 'get_browser_settings')).toHaveLength(1);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))));
    expect(await callsOf(page, 'recent_pages')).toEqual([]);
    expect(await page.$('.ntp-recents')).toBeNull();
    await page.close();
  });

  // As the tab strip does: a title in either direction shows where it starts and is cut where
  // reading stops.
  it('cuts a long Hebrew, Arabic or English title of a recent site at its end', async () => {
    const titles = [
      'שלום עולם, זוהי כותרת ארוכה מאוד של דף באתר',
      'مرحبا بالعالم، هذا عنوان طويل جدا لصفحة في الموقع',
      'Hello world, this is a very long title of a page',
    ];
    const recent = titles.map((title, i) => ({
      url: `https://site${i}.example/`,
      title,
      visited_at: 10 - i,
      visit_id: 10 - i,
      journey_id: 10 - i,
      predecessor_id: null,
    }));
    const page = await newTab({}, true, false, recent);
    await expect.poll(() => page.$$eval('.ntp-recent-title', (t) => t.length)).toBe(3);
    expect(await page.$$eval('.ntp-recent-title', (t) => t.map((e) => e.scrollWidth > e.clientWidth))).toEqual([true, true, true]);
    // Whether the first and last characters (in reading order) are drawn inside the title's box.
    const ends = await page.$$eval('.ntp-recent-title', (titles) =>
      titles.map((title) => {
        const box = title.getBoundingClientRect();
        const text = title.firstChild as Text;
        const shown = (from: number) => {
          const range = document.createRange();
          range.setStart(text, from);
          range.setEnd(text, from + 1);
          const r = range.getBoundingClientRect();
          return r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
        };
        return [shown(0), shown(text.length - 1)];
      }),
    );
    expect(ends).toEqual([
      [true, false],
      [true, false],
      [true, false],
    ]);
    await page.close();
  });

  it('shows one tile per host with its monogram, and the browser pages', async () => {
    const page = await newTab();
    await expect.poll(() => texts(page, '.ntp-recent-title')).toEqual(['<b id="bold">News</b>', '-quiet.example']);
    expect(await texts(page, '.ntp-monogram')).toEqual(['N', 'Q']);
    expect(await page.$('#bold')).toBeNull();
    expect(await page.$eval('.ntp-recent >> nth=1', (e) => e.getAttribute('title'))).toBe('https://-quiet.example/');
    expect(await callsOf(page, 'recent_pages')).toEqual([{ limit: 8 }]);
    expect(await texts(page, '.ntp-page-title')).toEqual(['History', 'Bookmarks', 'Downloads', 'Settings']);
    await page.click('.ntp-page:has-text("Downloads")');
    await page.click('.ntp-recent >> nth=0');
    expect(await opened(page)).toEqual(['open downloads', 'navigate https://www.news.example/a']);
  });

  it('submits typed text as typed and keeps blank text', async () => {
    const page = await newTab();
    await page.fill('.ntp-search-input', '   ');
    await page.press('.ntp-search-input', 'Enter');
    expect(await page.inputValue('.ntp-search-input')).toBe('   ');
    await page.fill('.ntp-search-input', 'tovrelin//history ');
    await page.press('.ntp-search-input', 'Enter');
    expect(await opened(page)).toEqual(['navigate tovrelin//history ']);
    expect(await page.inputValue('.ntp-search-input')).toBe('');
  });

  it('takes its layout and switches from local storage, and the setting shows the recent sites again', async () => {
    const page = await newTab({ 'tovrelin-newtab-style': 'quiet', 'tovrelin-newtab-recents': 'false', 'tovrelin-newtab-welcome': 'false' });
    expect(await page.$eval('.ntp-page-shell', (e) => e.className)).toContain('ntp-style-quiet');
    expect(await page.$('.ntp-title')).toBeNull();
    // Hidden by the switch at first, shown once the setting answers.
    await expect.poll(() => texts(page, '.ntp-recent-title')).toHaveLength(2);
    await page.click('.ntp-customize');
    expect(await page.$eval('.ntp-customize', (e) => e.getAttribute('aria-expanded'))).toBe('true');
    await page.click('.ntp-style-option:has-text("Dashboard")');
    expect(await page.$eval('.ntp-page-shell', (e) => e.className)).toContain('ntp-style-dashboard');
    await page.uncheck('.ntp-section-options label:has-text("Recent sites") input');
    expect(await page.$('.ntp-recents')).toBeNull();
    const stored = await page.evaluate(() => [localStorage.getItem('tovrelin-newtab-style'), localStorage.getItem('tovrelin-newtab-recents')]);
    expect(stored).toEqual(['dashboard', 'false']);
    await page.check('.ntp-section-options label:has-text("Recent sites") input');
    await expect.poll(async () => (await callsOf(page, 'recent_pages')).length).toBe(2);
  });

  it('a failed settings read keeps the local switch; failed recent sites show no section', async () => {
    const page = await openFixture(browser, 'router', {
      setup: { failures: { get_browser_settings: 'no settings', recent_pages: 'no history' } },
    });
    await page.evaluate(() => (window as unknown as W).__fixture.setTarget({ kind: 'internal', route: 'newtab' }));
    await expect.poll(async () => (await callsOf(page, 'recent_pages')).length).toBe(1);
    expect(await page.$('.ntp-recents')).toBeNull();
    expect(await texts(page, '.ntp-page-title')).toHaveLength(4);
    expect(await page.evaluate(() => (window as unknown as W).__harness.errors)).toEqual([]);
  });

  it('with the setting off shows no recent sites', async () => {
    const page = await newTab({}, false);
    await expect.poll(async () => (await callsOf(page, 'get_browser_settings')).length).toBe(1);
    await expect.poll(() => page.$('.ntp-recents')).toBeNull();
  });
});
