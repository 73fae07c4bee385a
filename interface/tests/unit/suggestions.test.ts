import { describe, expect, it } from 'vitest';
import {
  buildSuggestions,
  findMatches,
  highlightRuns,
  inlineCompletion,
  matchScore,
  rankSources,
  recentSites,
  routePrefix,
  rowTitle,
  type Suggestion,
  type SuggestionSources,
} from '../../src/chrome/suggestions';

const sources = (over: Partial<SuggestionSources> = {}): SuggestionSources => ({
  history: [],
  bookmarks: [],
  tabs: [],
  engineLabel: 'Google',
  ...over,
});

const visit = (url: string, visited_at: number, title = '') => ({ url, title, visited_at });
const brief = (rows: Suggestion[]) => rows.map((r) => `${r.kind} ${r.url}`);

describe('matchScore', () => {
  it.each([
    ['example.com', 'example.com', 1000],
    ['Example.com', 'EXAMPLE.COM', 1000],
    ['example.com/path', 'exam', 800],
    ['docs.example.com', 'example', 620 - 5 - 16 / 40],
    ['my-page', 'page', 620 - 3 - 7 / 40],
    ['user@host', 'host', 620 - 5 - 9 / 40],
    ['fox hunt', 'hunt', 620 - 4 - 8 / 40],
    ['xexample', 'example', 420 - 1 - 8 / 40],
    ['a'.repeat(100) + 'query', 'query', 420 - 60 - 105 / 40],
    ['x'.repeat(2000) + ' q', 'q', 620 - 60 - 40],
    ['anything', '', 0],
  ])('%j against %j scores %d', (text, query, score) => {
    expect(matchScore(text, query)).toBeCloseTo(score, 10);
  });

  it('does not match a text that does not hold the query', () => {
    expect(matchScore('example.com', 'exz')).toBeUndefined();
  });

  it('scores only the first occurrence', () => {
    // The first "ab" follows "x" (420), the second a space (620): the first decides.
    expect(matchScore('xab ab', 'ab')).toBeCloseTo(420 - 1 - 6 / 40, 10);
  });
});

describe('findMatches and highlighting', () => {
  it.each([
    ['banana', 'an', [[1, 3], [3, 5]]],
    ['aaaa', 'aa', [[0, 2], [2, 4]]],
    ['Hello hello', ' HELLO ', [[0, 5], [6, 11]]],
    ['text', '   ', []],
    ['text', 'zz', []],
  ])('%j for %j', (text, query, ranges) => {
    expect(findMatches(text, query).map((r) => [r.start, r.end])).toEqual(ranges);
  });

  it('cuts a text into plain and marked runs', () => {
    expect(highlightRuns('banana', findMatches('banana', 'an'))).toEqual([
      { text: 'b', marked: false },
      { text: 'an', marked: true },
      { text: 'an', marked: true },
      { text: 'a', marked: false },
    ]);
    expect(highlightRuns('abc', [])).toEqual([{ text: 'abc', marked: false }]);
  });
});

describe('rowTitle', () => {
  it.each([
    ['  Docs  ', 'https://a.b/x', 'Docs'],
    ['', 'https://www.a.b/x', 'a.b/x'],
    ['https://a.b/x', 'https://a.b/x', 'a.b/x'],
    ['   ', 'tovrelin//history', 'tovrelin//history'],
  ])('%j of %j is %j', (title, url, expected) => {
    expect(rowTitle(title, url)).toBe(expected);
  });
});

describe('routePrefix', () => {
  it.each([
    ['his', 'history'],
    ['HIST', 'history'],
    ['tovrelin//set', 'settings'],
    ['  down ', 'downloads'],
    ['hi', undefined],
    ['xyz', undefined],
    ['tovrelin//', undefined],
    ['history', 'history'],
  ])('%j gives %j', (text, route) => {
    expect(routePrefix(text)).toBe(route);
  });
});

describe('rankSources', () => {
  it('a text that is a display host scores 1000 on the detail; one that begins the title 800', () => {
    const rows = rankSources(
      'a.b',
      sources({
        history: [visit('https://a.b/', 1, 'Something'), visit('https://c.d/', 2, 'a.b tools')],
      }),
      6,
    );
    expect(brief(rows)).toEqual(['history https://a.b/', 'history https://c.d/']);
  });

  it('shows an address once, as its best source: an open tab over an equally matching bookmark', () => {
    const rows = rankSources(
      'news',
      sources({
        tabs: [{ id: 'tab-1', url: 'https://news.site/', title: 'News' }],
        bookmarks: [{ id: 7, url: 'https://NEWS.site/', title: 'News', added_at: 5 }],
        history: [visit('https://news.site/', 9, 'News')],
      }),
      6,
    );
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ kind: 'tab', key: 'tab:tab-1', tabId: 'tab-1' });
  });

  it('adds source bonuses, breaks ties by recency, then by title', () => {
    const rows = rankSources(
      'zeta',
      sources({
        bookmarks: [{ id: 1, url: 'https://b1.x/', title: 'zeta bookmark', added_at: 1 }],
        history: [
          visit('https://h-old.x/', 10, 'zeta b'),
          visit('https://h-new.x/', 20, 'zeta a'),
          visit('https://h-same2.x/', 5, 'zeta d'),
          visit('https://h-same1.x/', 5, 'zeta c'),
        ],
      }),
      6,
    );
    expect(brief(rows)).toEqual([
      'bookmark https://b1.x/',
      'history https://h-new.x/',
      'history https://h-old.x/',
      'history https://h-same1.x/',
      'history https://h-same2.x/',
    ]);
    expect(rows[1].titleMatches).toEqual([{ start: 0, end: 4 }]);
  });

  it('drops what does not match and stops at the limit', () => {
    const history = Array.from({ length: 20 }, (_, i) => visit(`https://site${String(i).padStart(2, '0')}.example/`, i));
    history.push(visit('https://other.org/', 100));
    const rows = rankSources('example', sources({ history }), 3);
    expect(brief(rows)).toEqual([
      'history https://site19.example/',
      'history https://site18.example/',
      'history https://site17.example/',
    ]);
  });
});

describe('recentSites', () => {
  it('takes one row per display host, newest visit first, with no matches', () => {
    const rows = recentSites(
      sources({
        history: [
          visit('https://www.a.b/1', 1),
          visit('https://a.b/2', 3),
          visit('https://c.d/', 2),
          visit('not a url', 4),
        ],
      }),
      6,
    );
    expect(brief(rows)).toEqual(['history https://a.b/2', 'history https://c.d/']);
    expect(rows[0].titleMatches).toEqual([]);
  });
});

describe('inlineCompletion', () => {
  const row = (url: string) => ({ url }) as Suggestion;
  it.each([
    ['exa', ['https://www.example.com:8443/path'], { text: 'example.com:8443', url: 'https://www.example.com:8443' }],
    ['EX', ['https://example.com/'], { text: 'example.com', url: 'https://example.com' }],
    [' ex ', ['https://ex/', 'https://exa.b/'], { text: 'exa.b', url: 'https://exa.b' }],
    ['e', ['https://example.com/'], undefined],
    ['example.com', ['https://example.com/'], undefined],
    ['hist', ['tovrelin//history'], undefined],
    ['ab', ['ftp-like:ab.c', 'https://ab.c/'], { text: 'ab.c', url: 'https://ab.c' }],
  ])('%j over %j', (text, urls, completion) => {
    expect(inlineCompletion(text, urls.map(row))).toEqual(completion);
  });
});

describe('buildSuggestions', () => {
  const many = Array.from({ length: 10 }, (_, i) => visit(`https://history${i}.org/`, i, `History ${i}`));

  it('an empty field shows up to six recent sites and no search row', () => {
    const history = Array.from({ length: 9 }, (_, i) => visit(`https://s${i}.org/`, i));
    const rows = buildSuggestions('  ', sources({ history }));
    expect(rows).toHaveLength(6);
    expect(rows.every((r) => r.kind === 'history')).toBe(true);
    expect(rows[0].url).toBe('https://s8.org/');
    expect(buildSuggestions('', sources())).toEqual([]);
  });

  it('three letters of one route put its page first, four ranked rows, and the search row last', () => {
    const rows = buildSuggestions('his', sources({ history: many }));
    expect(rows.map((r) => r.kind)).toEqual(['page', 'history', 'history', 'history', 'history', 'search']);
    expect(rows[0]).toMatchObject({ url: 'tovrelin//history', title: 'History', route: 'history', key: 'page:history' });
    expect(rows[5]).toMatchObject({ title: 'Search for “his”', detail: 'Google', url: 'his' });
    expect(rows[5].titleMatches).toEqual([{ start: 12, end: 15 }]);
  });

  it('two letters never give a page row', () => {
    expect(buildSuggestions('hi', sources({ history: many })).some((r) => r.kind === 'page')).toBe(false);
    expect(buildSuggestions('hi', sources())[0].kind).toBe('search');
  });

  it('a search row first leaves room for five ranked rows', () => {
    const rows = buildSuggestions('history', sources({ history: many.map((v) => ({ ...v, url: v.url.replace('history', 'h') })) }));
    // "history" is a whole route name: the page row comes first.
    expect(rows[0].kind).toBe('page');
    const words = buildSuggestions('org stuff', sources({ history: many.map((v) => ({ ...v, title: `org stuff ${v.visited_at}` })) }));
    expect(words.map((r) => r.kind)).toEqual(['search', 'history', 'history', 'history', 'history', 'history']);
  });

  it('completes a host: its origin is the first row and Enter opens it', () => {
    const rows = buildSuggestions('exa', sources({ history: [visit('https://www.example.com/a', 1, 'Example')] }));
    expect(brief(rows)).toEqual(['url https://www.example.com', 'history https://www.example.com/a', 'search exa']);
    expect(rows[0]).toMatchObject({ title: 'exa', detail: 'example.com', titleMatches: [{ start: 0, end: 3 }] });
  });

  it.each([
    ['a.b', 'url https://a.b/', 'a.b'],
    ['tovrelin//nosuch', 'url tovrelin//nosuch', 'tovrelin//nosuch'],
    ['https://x.y/path', 'url https://x.y/path', 'x.y/path'],
  ])('%j gives a url row first', (text, first, detail) => {
    const rows = buildSuggestions(text, sources());
    expect(brief(rows)[0]).toBe(first);
    expect(rows[0].detail).toBe(detail);
    expect(rows.at(-1)!.kind).toBe('search');
  });

  it('keeps keys unique within the panel', () => {
    const rows = buildSuggestions('example', sources({
      tabs: [{ id: 'tab-1', url: 'https://example.com/', title: 'Example' }],
      bookmarks: [{ id: 1, url: 'https://example.com/b', title: 'Example B', added_at: 1 }],
      history: [visit('https://example.com/', 1), visit('https://example.com/c', 2)],
    }));
    expect(new Set(rows.map((r) => r.key)).size).toBe(rows.length);
    expect(rows.length).toBeLessThanOrEqual(6);
  });
});
