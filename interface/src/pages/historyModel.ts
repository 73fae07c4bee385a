// What the History page makes of the visits: the search, the Timeline's day groups, the
// journeys, the summary and the clear ranges.
import type { HistoryEntry } from '../frame/types';

export type ClearRange = 'hour' | 'day' | 'week' | 'all';

export const CLEAR_RANGES: readonly { value: ClearRange; label: string; span: number | null }[] = [
  { value: 'hour', label: 'the last hour', span: 3_600_000 },
  { value: 'day', label: 'the last 24 hours', span: 86_400_000 },
  { value: 'week', label: 'the last 7 days', span: 604_800_000 },
  { value: 'all', label: 'everything', span: null },
];

export function clearRange(value: ClearRange) {
  return CLEAR_RANGES.find((r) => r.value === value) ?? CLEAR_RANGES[1];
}

export interface VisitGroup {
  /** Unique among the groups: the day label or journey value with the first visit's time. */
  key: string;
  label: string;
  visits: HistoryEntry[];
}

/** The visits with their lower-cased title and address, made once per read of the list. */
export interface SearchIndex {
  visits: readonly HistoryEntry[];
  titles: string[];
  urls: string[];
}

export function searchIndex(visits: readonly HistoryEntry[]): SearchIndex {
  return { visits, titles: visits.map((v) => v.title.toLowerCase()), urls: visits.map((v) => v.url.toLowerCase()) };
}

/** The visits the search lets through: blank text lets every one through. */
export function searchIndexed(index: SearchIndex, text: string): HistoryEntry[] {
  const needle = text.trim().toLowerCase();
  if (needle === '') return [...index.visits];
  return index.visits.filter((_, i) => index.titles[i].includes(needle) || index.urls[i].includes(needle));
}

export function searchVisits(visits: readonly HistoryEntry[], text: string): HistoryEntry[] {
  return searchIndexed(searchIndex(visits), text);
}

/** A visit's local calendar day, as the Timeline labels it. */
export type DayLabel = (ms: number) => string;

export function dayLabelIn(timeZone?: string, locale?: string): DayLabel {
  const format = new Intl.DateTimeFormat(locale, { year: 'numeric', month: 'long', day: 'numeric', timeZone });
  if (timeZone !== undefined) return (ms) => format.format(new Date(ms));
  // In the local zone a day is found cheaply; formatting it, once per day, is what costs.
  const labels = new Map<string, string>();
  return (ms) => {
    const date = new Date(ms);
    const day = `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
    let label = labels.get(day);
    if (label === undefined) {
      label = format.format(date);
      labels.set(day, label);
    }
    return label;
  };
}

const localDay = dayLabelIn();

/** Newest-first visits grouped by local calendar day, newest day first. */
export function timelineGroups(visits: readonly HistoryEntry[], label: DayLabel = localDay): VisitGroup[] {
  const groups = new Map<string, VisitGroup>();
  for (const visit of visits) {
    const day = label(visit.visited_at);
    let group = groups.get(day);
    if (!group) {
      group = { key: `${day}\n${visit.visited_at}`, label: day, visits: [] };
      groups.set(day, group);
    }
    group.visits.push(visit);
  }
  return [...groups.values()];
}

export function journeyValue(visit: HistoryEntry): number {
  return visit.journey_id || visit.visit_id || visit.visited_at;
}

/** Journeys: each oldest visit first; the journey with the newest visit first. */
export function journeyGroups(visits: readonly HistoryEntry[]): VisitGroup[] {
  const groups = new Map<number, HistoryEntry[]>();
  for (const visit of visits) {
    const value = journeyValue(visit);
    const list = groups.get(value);
    if (list) list.push(visit);
    else groups.set(value, [visit]);
  }
  const journeys = [...groups.entries()].map(([value, list]) => {
    const sorted = [...list].sort((a, b) => a.visited_at - b.visited_at);
    return { value, visits: sorted, newest: sorted[sorted.length - 1].visited_at };
  });
  // Array sort is stable: equal newest visits keep their order of first appearance.
  journeys.sort((a, b) => b.newest - a.newest);
  return journeys.map((j) => ({
    key: `${j.value}\n${j.visits[0].visited_at}`,
    label: 'Browsing journey',
    visits: j.visits,
  }));
}

/** The site a visit counts for: its host without a leading "www." (any case). */
export function siteOf(url: string): string {
  let host: string;
  try {
    host = new URL(url).hostname;
  } catch {
    return url;
  }
  return host.replace(/^www\./i, '');
}

export interface HistorySummary {
  visits: number;
  sites: number;
  journeys: number;
}

/** Visits and sites over every visit; journeys over those the search let through. */
export function historySummary(all: readonly HistoryEntry[], passed: readonly HistoryEntry[]): HistorySummary {
  return {
    visits: all.length,
    sites: new Set(all.map((v) => siteOf(v.url))).size,
    journeys: new Set(passed.map(journeyValue)).size,
  };
}

/** The `since` of a clear range at `now`; none for everything. */
export function clearSince(range: ClearRange, now: number): number | null {
  const span = clearRange(range).span;
  return span === null ? null : now - span;
}
