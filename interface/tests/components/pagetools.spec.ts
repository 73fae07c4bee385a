// The view-source and what's-new pages against the mock bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { WhatsNewRelease, WhatsNewState } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
let westward: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
  // Ten hours behind UTC: a date read as UTC midnight would fall on the day before.
  westward = await launchBrowser({ timezoneId: 'Pacific/Honolulu' });
});
afterAll(async () => {
  await browser?.close();
  await westward?.close();
});

type W = HarnessWindow & { __fixture: { setTarget(t: unknown): void; setTab(id: string): void } };
const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => e.textContent?.replace(/\s+/g, ' ').trim()));
const callsOf = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);

async function show(on: Browser, route: string, replies: Record<string, unknown>, failures: Record<string, string> = {}) {
  const page = await openFixture(on, 'router', { setup: { replies, failures } });
  await page.evaluate(() =>
    window.addEventListener('tovrelin:whats-new-seen', () => ((window as unknown as { __seen: number }).__seen = 1)),
  );
  await page.evaluate((r) => (window as unknown as W).__fixture.setTarget({ kind: 'internal', route: r }), route);
  return page;
}

describe('view-source page', () => {
  const SOURCE = '<!DOCTYPE html>\n<html><body><img src=x onerror="window.__injected=1"></body></html>';

  it('shows the held source of its own tab as text and copies it', async () => {
    const page = await show(browser, 'viewsource', {});
    await page.evaluate((source) => {
      (window as unknown as W).__harness.bridge.handle('view_source_for', (args) =>
        args.tabId === 'tab-1' ? { source, from: 'https://a.example/' } : null,
      );
    }, SOURCE);
    await page.evaluate(() => (window as unknown as W).__fixture.setTab('tab-0'));
    await page.evaluate(() => (window as unknown as W).__fixture.setTab('tab-1'));
    await expect.poll(() => page.textContent('.vs-source')).toBe(SOURCE);
    expect(await page.textContent('.ip-description')).toContain('https://a.example/');
    expect(await page.$('.vs-source img')).toBeNull();
    expect(await page.evaluate(() => (window as unknown as { __injected?: number }).__injected)).toBeUndefined();
    await browser.context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.click('button:has-text("Copy source")');
    await expect.poll(() => texts(page, '.ip-actions button')).toEqual(['Copied']);
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(SOURCE);

    // Another tab on the same route gets a page of its own, with nothing held.
    await page.evaluate(() => (window as unknown as W).__fixture.setTab('tab-2'));
    await expect.poll(() => page.$('.vs-empty')).not.toBeNull();
    expect(await page.textContent('.ip-description')).toContain("This tab's source is no longer held.");
    expect((await callsOf(page, 'view_source_for')).at(-1)).toEqual({ tabId: 'tab-2' });
  });

  it('an empty address and a failed read', async () => {
    const page = await show(browser, 'viewsource', { view_source_for: { source: 'x', from: '' } });
    await expect.poll(() => texts(page, '.ip-description')).toEqual(['The source of the page you were viewing.']);
    const failed = await show(browser, 'viewsource', {}, { view_source_for: 'no such tab' });
    await expect.poll(() => failed.$('.vs-empty')).not.toBeNull();
  });
});

describe("what's-new page", () => {
  const release = (over: Partial<WhatsNewRelease> = {}): WhatsNewRelease => ({
    version: '1.0.0-preview.12',
    notesVersion: '1.0.0-preview.12',
    released: '2026-11-10',
    name: 'More ways to browse',
    summary: 'Browse side by side.',
    patch: false,
    sections: [
      { title: 'Split screen', blurb: 'Side by side.', icon: 'tabs', items: ['One', 'Two'] },
      { title: 'Odd', blurb: 'b', icon: 'no-such-icon', items: [] },
    ],
    ...over,
  });
  const state = (over: Partial<WhatsNewState> = {}): WhatsNewState => ({
    currentVersion: '1.0.0-preview.12',
    notesVersion: '1.0.0-preview.12',
    seenVersion: null,
    updated: false,
    unseen: true,
    ...over,
  });

  it('on a first visit says "New", marks the notes seen once and announces it', async () => {
    const page = await show(westward, 'whatsnew', { whats_new_release: release(), whats_new_state: state(), mark_whats_new_seen: state({ seenVersion: '1.0.0-preview.12' }) });
    await expect.poll(() => texts(page, '.wn-hero-tags .mf-badge')).toEqual(['1.0.0-preview.12', 'New']);
    expect(await texts(page, '.wn-hero-date')).toEqual(['November 10, 2026']);
    expect(await texts(page, '.wn-footnote')).toEqual(['This installation has not shown release notes before.']);
    await expect.poll(() => callsOf(page, 'mark_whats_new_seen')).toHaveLength(1);
    await expect.poll(() => page.evaluate(() => (window as unknown as { __seen?: number }).__seen)).toBe(1);
    expect(await texts(page, '.wn-hero-tags .mf-badge')).toEqual(['1.0.0-preview.12', 'New']);
    expect(await page.$$eval('.wn-card-mark svg', (els) => els.map((e) => e.getAttribute('class')))).toEqual([
      expect.stringContaining('panels-top-left'),
      expect.stringContaining('sparkles'),
    ]);
  });

  it('on a later visit sends nothing; a patch names both versions; a bad date shows none', async () => {
    const page = await show(browser, 'whatsnew', {
      whats_new_release: release({ version: '1.0.1', patch: true, released: '2026-02-30' }),
      whats_new_state: state({ seenVersion: '1.0.0-preview.12', updated: true, unseen: false }),
    });
    await expect.poll(() => texts(page, '.wn-hero-tags .mf-badge')).toEqual(['1.0.1', 'Updated']);
    expect(await page.$('.wn-hero-date')).toBeNull();
    expect(await texts(page, '.wn-patch-note')).toEqual([
      '1.0.1 has no user-facing changes. These notes describe 1.0.0-preview.12, and everything below was already in that release.',
    ]);
    expect(await texts(page, '.wn-footnote')).toEqual(['Notes for 1.0.0-preview.12 were the last ones read.']);
    expect(await callsOf(page, 'mark_whats_new_seen')).toEqual([]);
  });

  it('shows a failed read and marks nothing', async () => {
    const page = await show(browser, 'whatsnew', { whats_new_release: release() }, { whats_new_state: 'the settings are gone' });
    await expect.poll(() => texts(page, '.wn-note-error')).toEqual(['the settings are gone']);
    expect(await callsOf(page, 'mark_whats_new_seen')).toEqual([]);
  });
});
