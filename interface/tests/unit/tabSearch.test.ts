import { describe, expect, it } from 'vitest';
import { formatZoom } from '../../src/chrome/pdfZoom';
import {
  tabSearchBadge,
  tabSearchCount,
  tabSearchEmpty,
  tabSearchOverflow,
  tabSearchRows,
  tabSearchScore,
} from '../../src/chrome/tabSearch.svelte';
import type { ClosedTab, OpenTab } from '../../src/frame/types';
import { openTab } from '../support/tabs';

const open = (id: string, title: string, url: string, over: Partial<OpenTab> = {}) => openTab(id, title, { url, ...over });
const closed = (title: string, url: string, at = 1): ClosedTab => ({
  url,
  title,
  index: 0,
  closed_at: at,
  favicon: null,
  pinned: false,
});

describe('tab search scores', () => {
  it.each<[string, string, string, string, number | null]>([
    ['an empty query', '', 'Docs', 'https://docs.test/', 1],
    ['a query beginning title and url', 'docs', 'docs home', 'docs.test/', 140],
    ['a query only in the url at 50', 'needle', 'Nothing', 'x'.repeat(50) + 'needle', -10],
    ['a query at 3 of the title only', 'docs', 'my docs', 'https://a.test/', 97],
    ['a query in neither', 'zzz', 'Docs', 'https://docs.test/', null],
  ])('%s', (_, query, title, url, want) => {
    expect(tabSearchScore(title, url, query)).toBe(want);
  });

  it('ranks this window first, others next and closed tabs behind, equal scores by title', () => {
    const tabs = [
      open('a', 'docs b', 'docs.test/b', { window: 'window-2', windowIndex: 1 }),
      open('b', 'docs a', 'docs.test/a', { window: 'window-2', windowIndex: 1 }),
      open('c', 'docs c', 'docs.test/c'),
    ];
    const rows = tabSearchRows('  DOCS ', tabs, [closed('docs z', 'docs.test/z')], 'main');
    expect(rows.map((r) => [r.key, r.score])).toEqual([
      ['open:c', 144],
      ['open:b', 140],
      ['open:a', 140],
      ['closed:docs.test/z:1:0', 137],
    ]);
  });

  it('lists only open tabs, this window first and each group by title, with nothing typed', () => {
    const tabs = [
      open('x', 'Zeta', 'https://z.test/'),
      open('y', 'Beta', 'https://b.test/', { window: 'window-2' }),
      open('z', 'Alpha', 'https://a.test/', { window: 'window-2' }),
      open('w', '', 'https://untitled.test/'),
    ];
    const rows = tabSearchRows('', tabs, [closed('Alpha', 'https://a.test/')], 'main');
    expect(rows.map((r) => r.title)).toEqual(['https://untitled.test/', 'Zeta', 'Alpha', 'Beta']);
    expect(rows.every((r) => r.kind === 'open')).toBe(true);
  });

  it('keys closed rows by address, time and position so equal entries stay apart', () => {
    const rows = tabSearchRows('a', [], [closed('a', 'https://a.test/', 5), closed('a', 'https://a.test/', 5)], 'main');
    expect(rows.map((r) => r.key)).toEqual(['closed:https://a.test/:5:0', 'closed:https://a.test/:5:1']);
  });
});

describe('tab search texts', () => {
  it.each<[number, string]>([
    [0, 'No matches'],
    [1, '1 tab'],
    [11, '11 tabs'],
  ])('count %i reads %s', (n, text) => expect(tabSearchCount(n)).toBe(text));

  it('says how many matches are not shown, and repeats the query as typed when none match', () => {
    expect(tabSearchOverflow(3)).toBe('3 more matches not shown');
    expect(tabSearchOverflow(1)).toBe('1 more match not shown');
    expect(tabSearchEmpty('  two  words ')).toBe('No open tab or recently closed tab matches “  two  words ”.');
  });

  it.each<[string, Partial<OpenTab> | null, string]>([
    ['a closed tab', null, 'Closed'],
    ['this window', {}, 'This window'],
    ['a private window', { window: 'window-3', windowIsPrivate: true, windowIndex: 2 }, 'Private window'],
    ['the second window', { window: 'window-2', windowIndex: 1 }, 'Window 2'],
  ])('badges %s', (_, over, badge) => {
    const [row] = over
      ? tabSearchRows('', [open('t', 'T', 'https://t.test/', over)], [], 'main')
      : tabSearchRows('t', [], [closed('T', 'https://t.test/')], 'main');
    expect(tabSearchBadge(row, 'main')).toBe(badge);
  });
});

describe('zoom level text', () => {
  it.each<[number, string]>([
    [1, '100%'],
    [1.1, '110%'],
    [0.333, '33%'],
    [0.125, '13%'],
    [1.005, '100%'],
    [5, '500%'],
  ])('%f reads %s', (factor, text) => expect(formatZoom(factor)).toBe(text));
});
