import { describe, expect, it } from 'vitest';
import type { BookmarkFolder, Download } from '../../src/frame/types';
import { backLabel, effectiveFolder, levelOf, trailOf } from '../../src/chrome/bookmarkBar';
import { shelfOf, shelfShows, tabShowingRoute } from '../../src/chrome/downloadShelf';
import { tab } from '../support/tabs';
import { chipDetailText, chipStatusText, progressFraction, progressText, revealNote, sizeText, timeLeftText } from '../../src/pages/downloadTexts';

const download = (over: Partial<Download> = {}): Download => ({
  id: 1,
  url: 'https://a.example/f.zip',
  fileName: 'f.zip',
  path: '/tmp/f.zip',
  startedAt: 1,
  finishedAt: null,
  state: 'running',
  received: null,
  total: null,
  speed: null,
  failure: null,
  ...over,
});

describe('size text', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10239, '10.0 KB'],
    [10240, '10 KB'],
    [10752, '11 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 3, '5.0 GB'],
    [2 ** 50, '1024 TB'],
    [-1, ''],
    [Number.NaN, ''],
    [null, ''],
  ])('%s → %j', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });
});

describe('time-left text', () => {
  it.each([
    [59.4, '59s left'],
    [59.5, '1 min left'],
    [90, '2 min left'],
    [3599, '60 min left'],
    [3600, '1.0 h left'],
    [5400, '1.5 h left'],
    [0, '0s left'],
  ])('%ss → %j', (seconds, text) => {
    expect(timeLeftText(seconds * 1000, 1000)).toBe(text);
  });
  it('is empty without a speed or a remaining count', () => {
    expect(timeLeftText(100, 0)).toBe('');
    expect(timeLeftText(100, null)).toBe('');
    expect(timeLeftText(-1, 10)).toBe('');
  });
});

describe('progress', () => {
  it('caps the fraction at 1 and needs both counts', () => {
    expect(progressFraction({ received: 3000, total: 2048 })).toBe(1);
    expect(progressFraction({ received: 512, total: 0 })).toBeNull();
    expect(progressFraction({ received: 512, total: null })).toBeNull();
  });
  it('reads sizes, speed and time left', () => {
    expect(progressText(download({ received: 512, total: 2048, speed: 256 }))).toBe('512 B of 2.0 KB · 256 B/s · 6s left');
    expect(progressText(download({ received: 512, total: null, speed: 256 }))).toBe('512 B downloaded · 256 B/s');
    expect(progressText(download({ received: 3000, total: 2048 }))).toBe('2.9 KB of 2.0 KB');
  });
  it.each([
    [{ state: 'paused' }, 'Paused'],
    [{ state: 'done' }, 'Done'],
    [{ state: 'cancelled' }, 'Cancelled'],
    [{ state: 'failed', failure: 'disk full' }, 'disk full'],
    [{ state: 'failed' }, 'Failed'],
    [{ state: 'running' }, 'Starting…'],
    [{ received: 512, total: 2048, speed: 256 }, '512 B of 2.0 KB · 256 B/s · 6s left'],
    [{ received: 512, total: 0, speed: 256 }, '512 B · 256 B/s'],
  ] as [Partial<Download>, string][])('chip status %j → %j', (over, text) => {
    expect(chipStatusText(download(over))).toBe(text);
  });
});

describe('download shelf', () => {
  it('shows a finished download for 8 seconds, and always an active one', () => {
    const done = download({ state: 'done', finishedAt: 10_000 });
    expect(shelfShows(done, 17_999)).toBe(true);
    expect(shelfShows(done, 18_000)).toBe(false);
    expect(shelfShows(done, 5_000)).toBe(true);
    expect(shelfShows(download({ state: 'paused', finishedAt: 0 }), 1e12)).toBe(true);
    expect(shelfShows(download({ state: 'failed', finishedAt: null }), 0)).toBe(false);
  });
  it('gives the first two a chip and counts the rest', () => {
    const three = [1, 2, 3].map((id) => download({ id }));
    const shelf = shelfOf(three, 0);
    expect(shelf.chips.map((d) => d.id)).toEqual([1, 2]);
    expect(shelf.more).toBe(1);
  });
});

describe('chip line', () => {
  it.each([
    [{ received: 512, total: 2048, speed: 256 }, '512 B of 2.0 KB · 6s left'],
    [{ received: 512, total: null, speed: 256 }, '512 B · 256 B/s'],
    [{ received: 512, total: 2048, speed: null }, '512 B of 2.0 KB'],
    [{ received: null }, 'Starting…'],
    [{ state: 'failed' as const, received: 512, total: 2048, speed: 256 }, 'Failed'],
  ])('of %j reads %s, the speed left to the tooltip when the time left shows', (over, text) => {
    expect(chipDetailText(download(over))).toBe(text);
  });
});

describe('the tab of an internal page', () => {
  it('is the active one that shows it, else the first, else none', () => {
    const downloads = { kind: 'internal', route: 'downloads' } as const;
    const tabs = [tab('a'), tab('b', { target: downloads }), tab('c', { target: downloads, active: true })];
    expect(tabShowingRoute(tabs, 'downloads')?.id).toBe('c');
    expect(tabShowingRoute(tabs.slice(0, 2), 'downloads')?.id).toBe('b');
    expect(tabShowingRoute(tabs, 'history')).toBeNull();
  });
});

describe('bookmark bar levels', () => {
  const folders: BookmarkFolder[] = [
    { id: 1, name: 'Work', parent: null },
    { id: 2, name: 'Projects', parent: 1 },
    { id: 3, name: 'Loop A', parent: 4 },
    { id: 4, name: 'Loop B', parent: 3 },
  ];
  it('names the folder above, or "Bookmarks" under the top level', () => {
    expect(backLabel(trailOf(2, folders))).toBe('Work');
    expect(backLabel(trailOf(1, folders))).toBe('Bookmarks');
    expect(trailOf(2, folders).map((f) => f.name)).toEqual(['Work', 'Projects']);
  });
  it('ends a loop of parents', () => {
    expect(trailOf(3, folders).length).toBeLessThanOrEqual(folders.length + 1);
  });
  it('shows the top level when the current folder is gone', () => {
    expect(effectiveFolder(9, folders)).toBeNull();
    expect(effectiveFolder(2, folders)).toBe(2);
    const level = levelOf(null, [{ id: 1, url: 'u', title: 't', folder: null, added_at: 0, position: 0 }], folders);
    expect(level.folders.map((f) => f.id)).toEqual([1]);
    expect(level.bookmarks).toHaveLength(1);
  });
});

describe('revealNote', () => {
  it.each([
    ['no file manager could show it; it is saved at /d/a b.txt', { lead: 'No file manager could show it; it is saved at ', path: '/d/a b.txt', end: '.' }],
    ['no file manager could show it; it is saved at /d/x.\nrm', { lead: 'No file manager could show it; it is saved at ', path: '/d/x.\nrm', end: '.' }],
    ['that file is no longer where it was saved', { lead: 'That file is no longer where it was saved', path: null, end: '.' }],
    ['Unknown download id.', { lead: 'Unknown download id.', path: null, end: '' }],
    ['', { lead: '', path: null, end: '.' }],
  ])('%j', (text, note) => {
    expect(revealNote(text)).toEqual(note);
  });
});
