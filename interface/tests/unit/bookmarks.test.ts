import { describe, expect, it } from 'vitest';
import type { Bookmark, BookmarkFolder } from '../../src/frame/types';
import {
  bookmarksIn,
  dropSlot,
  exportNotice,
  fileImportNotice,
  folderTrail,
  foundImportNotice,
  placeOf,
  reorderIndex,
  searchMatches,
  searchSummary,
} from '../../src/pages/bookmarks/model';

const folder = (id: number, name: string, parent: number | null = null): BookmarkFolder => ({ id, name, parent });
const mark = (id: number, url: string, title = '', folderId: number | null = null): Bookmark => ({
  id,
  url,
  title,
  folder: folderId,
  added_at: 1,
  position: 0,
});

describe('folder trail', () => {
  const tree = [folder(1, 'Work'), folder(2, 'Projects', 1), folder(3, 'Old', 2)];
  it.each([
    ['the top level', tree, null, []],
    ['a top-level folder', tree, 1, ['Work']],
    ['a nested folder, from the top down', tree, 3, ['Work', 'Projects', 'Old']],
    ['a folder that is gone', tree, 9, []],
    ['a parent that is gone ends the walk', [folder(5, 'Orphan', 4)], 5, ['Orphan']],
  ] as const)('%s', (_, folders, current, names) => {
    expect(folderTrail(folders, current).map((f) => f.name)).toEqual(names);
  });

  it('ends on a loop in the parents', () => {
    const loop = [folder(1, 'A', 2), folder(2, 'B', 1)];
    const trail = folderTrail(loop, 1);
    expect(trail.length).toBeLessThanOrEqual(loop.length + 1);
    expect(trail.at(-1)?.name).toBe('A');
    expect(folderTrail([folder(7, 'Self', 7)], 7).length).toBeLessThanOrEqual(2);
  });
});

describe('search', () => {
  const marks = [
    mark(1, 'https://news.example/', 'Morning News'),
    mark(2, 'https://mail.example/', '', 4),
    mark(3, 'https://NEWS.example/b', 'b'),
  ];
  it.each([
    ['news', [1, 3]],
    ['  NEWS  ', [1, 3]],
    ['morning', [1]],
    ['mail.ex', [2]],
    ['nothing', []],
    ['   ', []],
  ] as const)('%j matches %j', (query, ids) => {
    expect(searchMatches(marks, query).map((b) => b.id)).toEqual(ids);
  });

  it('names where a match lives', () => {
    const folders = [folder(4, 'Inbox')];
    expect(placeOf(marks[0], folders)).toBe('Top level · ');
    expect(placeOf(marks[1], folders)).toBe('Inbox · ');
  });

  it.each([
    ['x', 0, 'Nothing matches “x”.'],
    ['x', 1, '1 match across every folder.'],
    ['x', 4, '4 matches across every folder.'],
  ] as const)('summary for %j with %d', (query, n, text) => {
    expect(searchSummary(query, n)).toBe(text);
  });

  it('a folder shows only its own bookmarks', () => {
    expect(bookmarksIn(marks, null).map((b) => b.id)).toEqual([1, 3]);
    expect(bookmarksIn(marks, 4).map((b) => b.id)).toEqual([2]);
  });
});

describe('drop position', () => {
  // Rows 20 px high starting at 0: midpoints 10, 30, 50, ...
  const rows = (n: number) => Array.from({ length: n }, (_, i) => i * 20 + 10);
  it.each([
    ['above the first of five', 5, 2, 0, false, 0],
    ['below the last of five', 5, 99, 0, false, 5],
    ["onto the third's upper half", 5, 45, 0, false, 2],
    ['just above the first bookmark below two folders', 7, 45, 2, false, 0],
    ['among the folder rows', 7, 15, 2, false, 0],
    ['below the new-folder row and two folders', 8, 65, 2, true, 0],
    ['second bookmark below the new-folder row', 4, 55, 0, true, 2],
  ] as const)('%s', (_, count, y, folders, newRow, index) => {
    expect(reorderIndex(dropSlot(rows(count), y), folders, newRow)).toBe(index);
  });
});

describe('import and export sentences', () => {
  it.each([
    [fileImportNotice(0), 'Nothing new to import - those pages are already saved.'],
    [fileImportNotice(1), 'Imported 1 page.'],
    [fileImportNotice(12), 'Imported 12 pages.'],
    [exportNotice(1), 'Exported 1 page.'],
    [exportNotice(3), 'Exported 3 pages.'],
    [exportNotice(0), 'Exported 0 pages.'],
    [foundImportNotice('Brave', 0), 'Nothing new from Brave - those pages are already saved.'],
    [foundImportNotice('Brave', 1), 'Imported 1 page from Brave.'],
    [foundImportNotice('Google Chrome', 2), 'Imported 2 pages from Google Chrome.'],
  ])('%s', (actual, expected) => {
    expect(actual).toBe(expected);
  });
});
