// The New Tab page's recent sites: one tile per host, newest first, four at most.
import type { HistoryEntry } from '../frame/types';

export interface RecentTile {
  entry: HistoryEntry;
  host: string;
  monogram: string;
}

export const MAX_TILES = 4;

/** The first ASCII letter or digit after any leading others, upper-cased; "?" when none. */
export function monogram(host: string): string {
  const found = /[A-Za-z0-9]/.exec(host);
  return found ? found[0].toUpperCase() : '?';
}

/** The host as the URL parser writes it (with its port), without one leading "www.". */
export function tileHost(url: string): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  return parsed.host.replace(/^www\./i, '');
}

export function recentTiles(entries: readonly HistoryEntry[]): RecentTile[] {
  const tiles: RecentTile[] = [];
  for (const entry of entries) {
    const host = tileHost(entry.url);
    if (!host || tiles.some((t) => t.host === host)) continue;
    tiles.push({ entry, host, monogram: monogram(host) });
    if (tiles.length === MAX_TILES) break;
  }
  return tiles;
}
