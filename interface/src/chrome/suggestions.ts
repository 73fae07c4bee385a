// The address field's suggestions: scoring typed text against the open tabs, the bookmarks and
// the history, the recent sites shown for an empty field, the internal page a route prefix names,
// the inline completion of a host, and the rows of the suggestion panel. Everything is computed
// here from lists already in memory; nothing is asked of the native side per keystroke.
import type { Route } from '../frame/types';
import { ROUTE_META } from '../pages/routeMeta';
import { classifyInput, displayAddress, displayText, internalAddress, ROUTES, routeOfAddress } from './address';

export type SuggestionKind = 'url' | 'search' | 'page' | 'tab' | 'bookmark' | 'history';

/** A match inside a text; `end` is exclusive. */
export interface MatchRange {
  start: number;
  end: number;
}

export interface Suggestion {
  key: string;
  kind: SuggestionKind;
  title: string;
  detail: string;
  url: string;
  tabId?: string;
  route?: Route;
  titleMatches: MatchRange[];
  detailMatches: MatchRange[];
}

export interface SuggestionSources {
  history: readonly { url: string; title: string; visited_at: number }[];
  bookmarks: readonly { id: number; url: string; title: string; added_at: number }[];
  tabs: readonly { id: string; url: string; title: string }[];
  engineLabel: string;
}

export interface Completion {
  /** The host the typed text begins. */
  text: string;
  /** The origin to open for it. */
  url: string;
}

export const PANEL_LIMIT = 6;
const ROUTE_PREFIX_MIN = 3;
const COMPLETION_MIN = 2;
const SOURCE_BONUS: Record<'tab' | 'bookmark' | 'history', number> = { tab: 140, bookmark: 60, history: 0 };
const WORD_START = /[\s./\-_@:]/;

/** How well a query matches a text; undefined when the text does not hold it. */
export function matchScore(text: string, query: string): number | undefined {
  const t = text.toLowerCase();
  const q = query.toLowerCase();
  if (q === '') return 0;
  const i = t.indexOf(q);
  if (i === -1) return undefined;
  if (t === q) return 1000;
  if (i === 0) return 800;
  const base = WORD_START.test(t[i - 1]) ? 620 : 420;
  return base - Math.min(i, 60) - Math.min(t.length / 40, 40);
}

/** Every occurrence of the query in the text, left to right, never overlapping. */
export function findMatches(text: string, query: string): MatchRange[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [];
  const t = text.toLowerCase();
  const ranges: MatchRange[] = [];
  for (let at = t.indexOf(q); at !== -1; at = t.indexOf(q, at + q.length)) {
    ranges.push({ start: at, end: at + q.length });
  }
  return ranges;
}

/** A row's title: the page's own title, or the short address when it has none worth showing. */
export function rowTitle(title: string, url: string): string {
  const trimmed = title.trim();
  return trimmed === '' || trimmed === url ? displayText(url) : trimmed;
}

interface Candidate {
  kind: 'tab' | 'bookmark' | 'history';
  key: string;
  url: string;
  tabId?: string;
  title: string;
  detail: string;
  recency: number;
}

// The history can hold thousands of visits and is re-read at most every ten seconds, while the
// ranking runs on every keystroke: its sorted, display-ready candidates are kept per list.
const historyCandidates = new WeakMap<object, Candidate[]>();

function fromHistory(history: SuggestionSources['history']): Candidate[] {
  let prepared = historyCandidates.get(history);
  if (!prepared) {
    prepared = [...history]
      .sort((a, b) => b.visited_at - a.visited_at)
      .map((entry) => ({
        kind: 'history' as const,
        key: `history:${entry.url}`,
        url: entry.url,
        title: rowTitle(entry.title, entry.url),
        detail: displayText(entry.url),
        recency: entry.visited_at,
      }));
    historyCandidates.set(history, prepared);
  }
  return prepared;
}

function candidates(sources: SuggestionSources): Candidate[] {
  const tabs = sources.tabs.map((tab) => ({
    kind: 'tab' as const,
    key: `tab:${tab.id}`,
    url: tab.url,
    tabId: tab.id,
    title: rowTitle(tab.title, tab.url),
    detail: displayText(tab.url),
    recency: 0,
  }));
  const bookmarks = sources.bookmarks.map((bookmark) => ({
    kind: 'bookmark' as const,
    key: `bookmark:${bookmark.id}`,
    url: bookmark.url,
    title: rowTitle(bookmark.title, bookmark.url),
    detail: displayText(bookmark.url),
    recency: bookmark.added_at,
  }));
  return [...tabs, ...bookmarks, ...fromHistory(sources.history)];
}

/** The best rows for a non-empty text: each address once, as its best-scoring source. */
export function rankSources(text: string, sources: SuggestionSources, limit: number): Suggestion[] {
  const scored: { row: Suggestion; total: number; recency: number }[] = [];
  for (const c of candidates(sources)) {
    let best: number | undefined;
    for (const field of [c.title, c.detail, c.url]) {
      const score = matchScore(field, text);
      if (score !== undefined && (best === undefined || score > best)) best = score;
    }
    if (best === undefined) continue;
    const row: Suggestion = {
      key: c.key,
      kind: c.kind,
      title: c.title,
      detail: c.detail,
      url: c.url,
      titleMatches: findMatches(c.title, text),
      detailMatches: findMatches(c.detail, text),
    };
    if (c.tabId !== undefined) row.tabId = c.tabId;
    scored.push({ row, total: best + SOURCE_BONUS[c.kind], recency: c.recency });
  }
  scored.sort(
    (a, b) => b.total - a.total || b.recency - a.recency || a.row.title.localeCompare(b.row.title),
  );
  const rows: Suggestion[] = [];
  const seen = new Set<string>();
  for (const { row } of scored) {
    if (rows.length >= limit) break;
    const url = row.url.toLowerCase();
    if (seen.has(url)) continue;
    seen.add(url);
    rows.push(row);
  }
  return rows;
}

/** For an empty field: the most recently visited sites, one row per host. */
export function recentSites(sources: SuggestionSources, limit: number): Suggestion[] {
  const rows: Suggestion[] = [];
  const hosts = new Set<string>();
  for (const c of fromHistory(sources.history)) {
    if (rows.length >= limit) break;
    const host = displayAddress(c.url).host;
    if (host === '' || hosts.has(host)) continue;
    hosts.add(host);
    rows.push({ key: c.key, kind: 'history', title: c.title, detail: c.detail, url: c.url, titleMatches: [], detailMatches: [] });
  }
  return rows;
}

/** The one internal page whose route the text begins (at least three letters), if exactly one. */
export function routePrefix(text: string): Route | undefined {
  const name = (routeOfAddress(text) ?? text).trim().toLowerCase();
  if (name.length < ROUTE_PREFIX_MIN) return undefined;
  const found = ROUTES.filter((route) => route.startsWith(name));
  return found.length === 1 ? found[0] : undefined;
}

/** The first row's host that the text begins, with the origin to open for it. */
export function inlineCompletion(text: string, rows: readonly Suggestion[]): Completion | undefined {
  const typed = text.trim();
  if (typed.length < COMPLETION_MIN) return undefined;
  const lowered = typed.toLowerCase();
  for (const row of rows) {
    const form = displayAddress(row.url);
    if (form.mode !== 'url' || form.host.length <= typed.length) continue;
    if (!form.host.toLowerCase().startsWith(lowered)) continue;
    let origin: string;
    try {
      origin = new URL(row.url).origin;
    } catch {
      continue;
    }
    if (origin === 'null') continue;
    return { text: form.host, url: origin };
  }
  return undefined;
}

function urlRow(address: string, text: string): Suggestion {
  const detail = displayText(address);
  return {
    key: `url:${address}`,
    kind: 'url',
    title: text,
    detail,
    url: address,
    titleMatches: findMatches(text, text),
    detailMatches: findMatches(detail, text),
  };
}

function searchRow(text: string, engineLabel: string): Suggestion {
  const title = `Search for “${text}”`;
  return {
    key: `search:${text}`,
    kind: 'search',
    title,
    detail: engineLabel,
    url: text,
    titleMatches: findMatches(title, text),
    detailMatches: [],
  };
}

function pageRow(route: Route, text: string): Suggestion {
  const title = ROUTE_META[route].title;
  const address = internalAddress(route);
  return {
    key: `page:${route}`,
    kind: 'page',
    title,
    detail: address,
    url: address,
    route,
    titleMatches: findMatches(title, text),
    detailMatches: findMatches(address, text),
  };
}

/** The panel's rows for the field's text: at most six. */
export function buildSuggestions(text: string, sources: SuggestionSources): Suggestion[] {
  const typed = text.trim();
  const input = classifyInput(typed);
  const route = routePrefix(typed);
  const ranked = typed !== '' ? rankSources(typed, sources, PANEL_LIMIT) : recentSites(sources, PANEL_LIMIT);
  const completion = inlineCompletion(typed, ranked);

  let first: Suggestion | undefined;
  if (route !== undefined) first = pageRow(route, typed);
  else if (completion) first = urlRow(completion.url, typed);
  else if (input.kind === 'external') first = urlRow(input.url, typed);
  else if (input.kind === 'notfound') first = urlRow(typed, typed);
  else if (input.kind === 'search') first = searchRow(typed, sources.engineLabel);

  const trailing = first && first.kind !== 'search' && typed !== '' ? searchRow(typed, sources.engineLabel) : undefined;
  const room = Math.max(PANEL_LIMIT - (first ? 1 : 0) - (trailing ? 1 : 0), 0);
  return [...(first ? [first] : []), ...ranked.slice(0, room), ...(trailing ? [trailing] : [])];
}

/** A text cut into plain runs and marked runs, for drawing matches as mark elements. */
export function highlightRuns(text: string, ranges: readonly MatchRange[]): { text: string; marked: boolean }[] {
  const runs: { text: string; marked: boolean }[] = [];
  let at = 0;
  for (const { start, end } of ranges) {
    if (start < at || start >= text.length) continue;
    if (start > at) runs.push({ text: text.slice(at, start), marked: false });
    runs.push({ text: text.slice(start, Math.min(end, text.length)), marked: true });
    at = Math.min(end, text.length);
  }
  if (at < text.length) runs.push({ text: text.slice(at), marked: false });
  return runs;
}
