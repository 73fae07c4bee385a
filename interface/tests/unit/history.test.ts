import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../src/frame/types';
import { failureView } from '../../src/pages/loadFailure';
import {
  clearSince,
  dayLabelIn,
  historySummary,
  journeyGroups,
  searchVisits,
  siteOf,
  timelineGroups,
} from '../../src/pages/historyModel';

const visit = (url: string, visited_at: number, extra: Partial<HistoryEntry> = {}): HistoryEntry => ({
  url,
  title: '',
  visited_at,
  visit_id: 0,
  journey_id: 0,
  predecessor_id: null,
  ...extra,
});

describe('failure reasons', () => {
  it.each([
    ['offline', 'Could not connect', 'info', 'What you can try', 'Check your connection and try again.'],
    ['notfound', 'Site not found', 'info', 'What you can try', 'Check the spelling of the address.'],
    ['servererror', 'The site did not respond correctly', 'info', 'Details', 'The server returned a response the browser could not use.'],
    ['insecure', 'Your connection is not private', 'warning', 'What you can try', 'This can mean someone is interfering with the connection, or the site is misconfigured.'],
    ['crashed', 'This page stopped responding', 'info', 'What you can try', 'Try again. If it keeps happening, the site itself is what is failing.'],
    ['unknown', 'This page could not be loaded', 'info', 'Details', 'Something went wrong while loading the page.'],
    ['toString', 'This page could not be loaded', 'info', 'Details', 'Something went wrong while loading the page.'],
    ['', 'This page could not be loaded', 'info', 'Details', 'Something went wrong while loading the page.'],
  ])('%s', (reason, title, variant, alertTitle, alertText) => {
    const view = failureView(reason, 'https://a.b/');
    expect([view.title, view.variant, view.alertTitle, view.alertText]).toEqual([title, variant, alertTitle, alertText]);
    expect(view.address).toBe('https://a.b/');
    expect(view.canRetry).toBe(true);
  });

  it('an empty address reads "This address" and cannot be tried again', () => {
    expect(failureView('offline', '')).toMatchObject({ address: 'This address', canRetry: false });
  });
});

describe('history search', () => {
  const visits = [visit('https://Docs.example/Guide', 1, { title: 'The Guide' }), visit('https://b.example/', 2)];
  it.each([
    ['   ', 2],
    ['guide', 1],
    ['  DOCS ', 1],
    ['b.example', 1],
    ['nothing', 0],
  ])('%j lets %i through', (text, count) => {
    expect(searchVisits(visits, text)).toHaveLength(count);
  });
});

describe('timeline days', () => {
  // 2026-01-10 04:59:59.999 UTC is 23:59:59.999 on the 9th in New York (UTC-5).
  const nyMidnight = Date.UTC(2026, 0, 10, 5, 0, 0);
  const visits = [visit('https://c/', nyMidnight + 1000), visit('https://b/', nyMidnight), visit('https://a/', nyMidnight - 1)];

  it('a visit just after local midnight starts a new day (New York)', () => {
    const groups = timelineGroups(visits, dayLabelIn('America/New_York', 'en-US'));
    expect(groups.map((g) => [g.label, g.visits.map((v) => v.url)])).toEqual([
      ['January 10, 2026', ['https://c/', 'https://b/']],
      ['January 9, 2026', ['https://a/']],
    ]);
  });

  it('the same visits fall on one day where midnight lies elsewhere (Tokyo)', () => {
    const groups = timelineGroups(visits, dayLabelIn('Asia/Tokyo', 'en-US'));
    expect(groups.map((g) => [g.label, g.visits.length])).toEqual([['January 10, 2026', 3]]);
  });
});

describe('journeys', () => {
  // Newest first, as the page hands them over.
  const visits = [
    visit('https://x/3', 300, { visit_id: 3, journey_id: 1, predecessor_id: 2 }),
    visit('https://y/1', 250, { visit_id: 4, journey_id: 0 }),
    visit('https://x/2', 200, { visit_id: 2, journey_id: 1, predecessor_id: 1 }),
    visit('https://z/', 150, { visit_id: 0, journey_id: 0 }),
    visit('https://x/1', 100, { visit_id: 1, journey_id: 1 }),
  ];

  it('groups by journey, oldest visit first, the journey with the newest visit first', () => {
    expect(journeyGroups(visits).map((g) => g.visits.map((v) => v.url))).toEqual([
      ['https://x/1', 'https://x/2', 'https://x/3'],
      ['https://y/1'],
      ['https://z/'],
    ]);
    expect(journeyGroups(visits).every((g) => g.label === 'Browsing journey')).toBe(true);
  });

  it('journeys whose newest visits are equal keep their first appearance', () => {
    const tied = [visit('https://p/', 5, { journey_id: 7 }), visit('https://q/', 5, { journey_id: 3 })];
    expect(journeyGroups(tied).map((g) => g.visits[0].url)).toEqual(['https://p/', 'https://q/']);
  });

  it('the summary counts visits and sites over all, journeys over what the search lets through', () => {
    const all = [
      visit('https://www.Example.com/a', 1, { journey_id: 1 }),
      visit('https://example.com/b', 2, { journey_id: 2 }),
      visit('https://WWW.other.org/', 3, { journey_id: 2 }),
      visit('not a url', 4, { journey_id: 3 }),
    ];
    expect(historySummary(all, all)).toEqual({ visits: 4, sites: 3, journeys: 3 });
    expect(historySummary(all, searchVisits(all, 'example'))).toEqual({ visits: 4, sites: 3, journeys: 2 });
    expect(siteOf('https://www.example.com:8080/')).toBe('example.com');
  });
});

describe('clear ranges', () => {
  it.each([
    ['hour', 10_000_000 - 3_600_000],
    ['day', 10_000_000 - 86_400_000],
    ['week', 10_000_000 - 604_800_000],
    ['all', null],
  ] as const)('%s', (range, since) => {
    expect(clearSince(range, 10_000_000)).toBe(since);
  });
});
