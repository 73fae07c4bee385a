import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { HistoryEntry } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const at = (day: number, hour: number) => Date.UTC(2026, 0, day, hour, 0, 0);
const entry = (url: string, visited_at: number, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({
  url,
  title: '',
  visited_at,
  visit_id: 0,
  journey_id: 0,
  predecessor_id: null,
  ...extra,
});
// Oldest first, as get_history answers.
const HISTORY = [
  entry('https://a.example/one', at(9, 10), { title: 'One', visit_id: 1, journey_id: 1 }),
  entry('https://a.example/two', at(10, 9), { title: 'Two', visit_id: 2, journey_id: 1, predecessor_id: 1 }),
  entry('https://www.a.example/three', at(10, 11), { title: '<img src=x onerror="window.__injected=1">', visit_id: 3, journey_id: 1, predecessor_id: 2 }),
];

async function openHistory(setup: (bridge: string) => string = () => ''): Promise<Page> {
  const page = await openFixture(browser, 'router', { setup: { replies: { get_history: HISTORY, remove_visit: true } } });
  await page.evaluate(setup('window.__harness.bridge'));
  await page.evaluate(() =>
    (window as unknown as { __fixture: { setTarget(t: unknown): void } }).__fixture.setTarget({ kind: 'internal', route: 'history' }),
  );
  return page;
}
const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => e.textContent?.replace(/\s+/g, ' ').trim()));

describe('history page', () => {
  it('groups the visits by day, newest first, and shows titles as text', async () => {
    const page = await openHistory();
    await expect.poll(() => texts(page, '.history-group-heading h2')).toEqual(['January 10, 2026', 'January 9, 2026']);
    expect(await texts(page, '.history-summary-cell')).toEqual(['3visits', '1site', '1journey']);
    expect(await texts(page, '.history-group-count')).toEqual(['2 pages', '1 page']);
    expect(await texts(page, '.history-row .store-row-title')).toEqual([
      '<img src=x onerror="window.__injected=1">',
      'Two',
      'One',
    ]);
    expect(await page.$('.history-row img')).toBeNull();
    await page.click('button[role="tab"]:has-text("Journeys")');
    await expect.poll(() => texts(page, '.history-step')).toEqual(['1', '2', '3']);
    expect(await texts(page, '.history-provenance')).toEqual(['followed from an earlier page', 'followed from an earlier page']);
    await page.click('.history-row .store-row-main >> nth=0');
    expect(await page.evaluate(() => (window as unknown as { __fixture: { opened(): string[] } }).__fixture.opened())).toEqual([
      'navigate https://a.example/one',
    ]);
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
  });

  it('removes one visit, clears a range and re-reads after each', async () => {
    const page = await openHistory((b) => `${b}.reply('clear_history_since', 1)`);
    await expect.poll(() => texts(page, '.history-row .store-row-title')).toHaveLength(3);
    await page.click('button[aria-label="Remove from history: Two"]');
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __harness: { bridge: { callsOf(c: string): unknown[] } } }).__harness.bridge.callsOf('remove_visit')))
      .toEqual([{ url: 'https://a.example/two', visitedAt: HISTORY[1].visited_at }]);
    const reads = () =>
      page.evaluate(() => (window as unknown as { __harness: { bridge: { callsOf(c: string): unknown[] } } }).__harness.bridge.callsOf('get_history').length);
    await expect.poll(reads).toBe(2);
    await page.selectOption('select[aria-label="How far back to clear"]', 'hour');
    await page.click('button:has-text("Clear the last hour")');
    await expect.poll(reads).toBe(3);
    const since = await page.evaluate(() => (window as unknown as { __harness: { bridge: { callsOf(c: string): { since: number }[] } } }).__harness.bridge.callsOf('clear_history_since')[0].since);
    expect(Math.abs(Date.now() - 3_600_000 - since)).toBeLessThan(60_000);
  });

  it('shows two visits of one address at one time, each with its row', async () => {
    const twin = entry('https://twin.example/', at(11, 8), { title: 'Twin', visit_id: 7, journey_id: 7 });
    const page = await openHistory((b) => `${b}.reply('get_history', ${JSON.stringify([twin, { ...twin, visit_id: 8, journey_id: 8 }])})`);
    await expect.poll(() => texts(page, '.history-row .store-row-title')).toEqual(['Twin', 'Twin']);
    expect(await page.evaluate(() => (window as unknown as { __harness: { errors: string[] } }).__harness.errors)).toEqual([]);
  });

  it('says when the search matches nothing, keeping the summary', async () => {
    const page = await openHistory();
    await page.fill('input[type="search"]', '  zzz  ');
    await expect.poll(() => texts(page, '.ip-section-hint')).toEqual(['Nothing matches “zzz”. 3 visits are still here.']);
    expect(await texts(page, '.history-summary-cell')).toEqual(['3visits', '1site', '0journeys']);
  });

  it('shows a failed read in its own sentence, and the empty state for no history', async () => {
    const failed = await openHistory((b) => `${b}.fail('get_history', 'the store is gone')`);
    await expect.poll(() => texts(failed, '.ip-section-hint')).toEqual(['Could not read history: the store is gone']);
    expect(await failed.$('.ip-empty')).toBeNull();
    const empty = await openHistory((b) => `${b}.reply('get_history', [])`);
    await expect.poll(() => texts(empty, '.ip-empty-title')).toEqual(['No history yet']);
    expect(await empty.$('.history-summary')).toBeNull();
  });
});
