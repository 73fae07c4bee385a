import { describe, expect, it } from 'vitest';
import type { HistoryEntry } from '../../src/frame/types';
import { monogram, recentTiles } from '../../src/pages/newTabTiles';

const entry = (url: string, title = ''): HistoryEntry => ({
  url,
  title,
  visited_at: 1,
  visit_id: 1,
  journey_id: 1,
  predecessor_id: null,
});

describe('recent tiles', () => {
  it.each([
    ['eight entries of one host give one tile', Array.from({ length: 8 }, (_, i) => entry(`https://a.example/${i}`)), ['a.example']],
    ['a leading www. is the same host', [entry('https://WWW.a.example/'), entry('https://a.example/x')], ['a.example']],
    ['an address without a host gives none', [entry('mailto:x@y.z'), entry('not a url'), entry('https://b.example/')], ['b.example']],
    ['the same host on two ports gives two', [entry('http://h.example:8080/'), entry('http://h.example:9090/')], ['h.example:8080', 'h.example:9090']],
    [
      'stops at four',
      ['a', 'b', 'c', 'd', 'e'].map((h) => entry(`https://${h}.example/`)),
      ['a.example', 'b.example', 'c.example', 'd.example'],
    ],
  ])('%s', (_, entries, hosts) => {
    expect(recentTiles(entries).map((t) => t.host)).toEqual(hosts);
  });

  it('keeps the newest entry of each host', () => {
    expect(recentTiles([entry('https://a.example/new', 'New'), entry('https://a.example/old', 'Old')])[0].entry.title).toBe('New');
  });

  it.each([
    ['example.com', 'E'],
    ['-dash.example', 'D'],
    ['9lives.example', '9'],
    ['---', '?'],
    ['[::1]:8080', '1'],
  ])('monogram of %s is %s', (host, mark) => {
    expect(monogram(host)).toBe(mark);
  });
});
