// Which downloads the shelf beside the toolbar shows: the active ones and those that finished
// within the last 8 seconds, two as chips and a count of the rest.
import type { Download, Tab } from '../frame/types';
import { isActive } from '../pages/downloadTexts';

export const FINISHED_WINDOW_MS = 8000;

export function shelfShows(download: Download, now: number): boolean {
  if (isActive(download)) return true;
  // A clock older than the finish counts as within the window.
  return download.finishedAt !== null && now - download.finishedAt < FINISHED_WINDOW_MS;
}

export interface Shelf {
  chips: Download[];
  more: number;
}

export function shelfOf(downloads: readonly Download[], now: number): Shelf {
  const shown = downloads.filter((d) => shelfShows(d, now));
  return { chips: shown.slice(0, 2), more: Math.max(0, shown.length - 2) };
}

/** The window's tab that already shows the internal page `route` (the active one first), if any. */
export function tabShowingRoute(tabs: readonly Tab[], route: string): Tab | null {
  const showing = tabs.filter((t) => t.target.kind === 'internal' && t.target.route === route);
  return showing.find((t) => t.active) ?? showing[0] ?? null;
}
