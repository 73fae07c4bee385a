// What the Bookmarks page derives from its two lists: the folder trail, what a search matches,
// which rows a folder shows, where a dragged bookmark would land, and the sentences that report
// an import or an export.
import type { Bookmark, BookmarkFolder } from '../../frame/types';

/** "1 page", "3 pages": a number and its noun, singular only for exactly one. */
export function counted(n: number, singular: string, plural = `${singular}s`): string {
  return `${n} ${n === 1 ? singular : plural}`;
}

/**
 * The folders from the top level down to `current`, following `parent` upwards. The walk stops
 * at an id that is not in the list and never takes more steps than there are folders, so a loop
 * in the parents cannot hang it.
 */
export function folderTrail(folders: readonly BookmarkFolder[], current: number | null): BookmarkFolder[] {
  const byId = new Map(folders.map((f) => [f.id, f]));
  const trail: BookmarkFolder[] = [];
  let id = current;
  for (let steps = 0; id !== null && steps <= folders.length; steps++) {
    const folder = byId.get(id);
    if (!folder) break;
    trail.unshift(folder);
    id = folder.parent;
  }
  return trail;
}

/** The trimmed search text; the page is searching while it is not empty. */
export const searchQuery = (text: string): string => text.trim();

/** Every bookmark whose title or address holds the query, case aside, in list order. */
export function searchMatches(bookmarks: readonly Bookmark[], query: string): Bookmark[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [];
  return bookmarks.filter(
    (b) => b.title.toLowerCase().includes(needle) || b.url.toLowerCase().includes(needle),
  );
}

/** The bookmarks directly in a folder (null: the top level), in list order. */
export const bookmarksIn = (bookmarks: readonly Bookmark[], folder: number | null): Bookmark[] =>
  bookmarks.filter((b) => (b.folder ?? null) === folder);

/** The folders directly in a folder (null: the top level), in list order. */
export const foldersIn = (folders: readonly BookmarkFolder[], parent: number | null): BookmarkFolder[] =>
  folders.filter((f) => (f.parent ?? null) === parent);

/** What a bookmark row names it by: its title, or its address when it has none. */
export const bookmarkName = (b: Pick<Bookmark, 'title' | 'url'>): string => b.title || b.url;

/** Where a search result lives: "Top level · " or its folder's name and " · ". */
export function placeOf(b: Bookmark, folders: readonly BookmarkFolder[]): string {
  if (b.folder === null) return 'Top level · ';
  const folder = folders.find((f) => f.id === b.folder);
  return folder ? `${folder.name} · ` : 'Top level · ';
}

/** The search line under the toolbar. */
export function searchSummary(query: string, matches: number): string {
  if (matches === 0) return `Nothing matches “${query}”.`;
  return `${matches} ${matches === 1 ? 'match' : 'matches'} across every folder.`;
}

/**
 * The drop slot under the pointer: how many list rows (folder rows, the new-folder row and
 * bookmark rows alike) have their vertical midpoint above it.
 */
export function dropSlot(rowMidpoints: readonly number[], pointerY: number): number {
  return rowMidpoints.filter((mid) => mid < pointerY).length;
}

/**
 * The insertion slot among the shown bookmarks that a list slot stands for: the rows above the
 * bookmarks (folder rows, the new-folder row) do not count, and a slot among them is 0.
 */
export function reorderIndex(slot: number, folderRows: number, newFolderRow: boolean): number {
  return Math.max(0, slot - folderRows - (newFolderRow ? 1 : 0));
}

// ---- Import and export sentences ---------------------------------------------------------------

const pages = (n: number) => counted(n, 'page');

/** After a file import that answered a number. */
export const fileImportNotice = (added: number): string =>
  added === 0 ? 'Nothing new to import - those pages are already saved.' : `Imported ${pages(added)}.`;

/** After an export that answered a number. */
export const exportNotice = (written: number): string => `Exported ${pages(written)}.`;

/** After importing a found browser's bookmarks. */
export const foundImportNotice = (browser: string, added: number): string =>
  added === 0
    ? `Nothing new from ${browser} - those pages are already saved.`
    : `Imported ${pages(added)} from ${browser}.`;

export const NOTHING_FOUND_NOTICE =
  'No Chromium-based bookmarks found on this machine. You can still choose a file to import.';

export const fileImportFailure = (text: string) => `Could not import: ${text}`;
export const exportFailure = (text: string) => `Could not export: ${text}`;
export const searchFailure = (text: string) => `Could not search for bookmarks: ${text}`;
export const foundImportFailure = (browser: string, text: string) => `Could not import from ${browser}: ${text}`;

/** The field of a bookmark under edit. */
export type EditField = 'title' | 'url';
