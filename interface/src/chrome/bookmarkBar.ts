// The bookmark bar's level: the folders and bookmarks of the folder it shows, and the trail of
// folders from the top level down to it.
import type { Bookmark, BookmarkFolder } from '../frame/types';

/** The folder shown: the current one while it exists, else the top level (null). */
export function effectiveFolder(current: number | null, folders: readonly BookmarkFolder[]): number | null {
  return current !== null && folders.some((f) => f.id === current) ? current : null;
}

export function levelOf(folder: number | null, bookmarks: readonly Bookmark[], folders: readonly BookmarkFolder[]) {
  return {
    folders: folders.filter((f) => (f.parent ?? null) === folder),
    bookmarks: bookmarks.filter((b) => (b.folder ?? null) === folder),
  };
}

/** Outermost folder first; a loop of parents ends after as many steps as there are folders. */
export function trailOf(folder: number | null, folders: readonly BookmarkFolder[]): BookmarkFolder[] {
  const trail: BookmarkFolder[] = [];
  let id = folder;
  for (let steps = 0; id !== null && steps < folders.length + 1; steps++) {
    const found = folders.find((f) => f.id === id);
    if (!found) break;
    trail.unshift(found);
    id = found.parent ?? null;
  }
  return trail;
}

/** The back button's text: the parent of the folder shown, or "Bookmarks" under the top level. */
export function backLabel(trail: readonly BookmarkFolder[]): string {
  return trail.length >= 2 ? trail[trail.length - 2].name : 'Bookmarks';
}
