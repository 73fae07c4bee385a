// Tab search: one panel over the open tabs of every window and the recently closed ones. The
// chrome holds whether it is open and the two lists read when it opened; the ranking is here too
// so the panel and its tests share it.
import * as commands from '../frame/commands';
import { logFailure } from '../frame/failure';
import type { ClosedTab, OpenTab } from '../frame/types';
import { displayText } from './address';
import { fieldLetsGo, returnKeyboard, takeKeyboard } from './keyboard';
import type { Lifetime } from './lifetime';

export const TAB_SEARCH_SHOWN = 8;

export type TabSearchRow =
  | { kind: 'open'; key: string; tab: OpenTab; title: string; url: string; address: string; score: number }
  | { kind: 'closed'; key: string; entry: ClosedTab; title: string; url: string; address: string; score: number };

/** How well a trimmed, lower-cased query matches: a title hit counts more, and earlier more. */
export function tabSearchScore(title: string, url: string, query: string): number | null {
  if (query === '') return 1;
  const t = title.toLowerCase().indexOf(query);
  const u = url.toLowerCase().indexOf(query);
  if (t === -1 && u === -1) return null;
  return (t === -1 ? 0 : 100 - t) + (u === -1 ? 0 : 40 - u);
}

const collator = new Intl.Collator();

/** Every matching row, best first: this window's tabs ahead of others', closed tabs behind. */
export function tabSearchRows(
  query: string,
  tabs: readonly OpenTab[],
  closed: readonly ClosedTab[],
  currentWindow: string,
): TabSearchRow[] {
  const q = query.trim().toLowerCase();
  const rows: TabSearchRow[] = [];
  for (const tab of tabs) {
    const score = tabSearchScore(tab.title, tab.url, q);
    if (score === null) continue;
    rows.push({
      kind: 'open',
      key: `open:${tab.id}`,
      tab,
      title: tab.title || tab.url,
      url: tab.url,
      address: displayText(tab.url),
      score: score + (tab.window === currentWindow ? 4 : 0),
    });
  }
  // Closed tabs only answer a query: with nothing typed the panel lists what is open.
  if (q !== '') {
    closed.forEach((entry, position) => {
      const score = tabSearchScore(entry.title, entry.url, q);
      if (score === null) return;
      rows.push({
        kind: 'closed',
        key: `closed:${entry.url}:${entry.closed_at}:${position}`,
        entry,
        title: entry.title || entry.url,
        url: entry.url,
        address: displayText(entry.url),
        score: score - 3,
      });
    });
  }
  return rows.sort((a, b) => b.score - a.score || collator.compare(a.title, b.title));
}

/** "11 tabs", "1 tab" or "No matches". */
export function tabSearchCount(total: number): string {
  if (total === 0) return 'No matches';
  return `${total} ${total === 1 ? 'tab' : 'tabs'}`;
}

/** The line under the rows when some were left out. */
export function tabSearchOverflow(hidden: number): string {
  return `${hidden} more ${hidden === 1 ? 'match' : 'matches'} not shown`;
}

/** The line shown when nothing matched, with the query as typed. */
export function tabSearchEmpty(query: string): string {
  return `No open tab or recently closed tab matches “${query}”.`;
}

/** The badge of a row: where the tab lives. */
export function tabSearchBadge(row: TabSearchRow, currentWindow: string): string {
  if (row.kind === 'closed') return 'Closed';
  if (row.tab.window === currentWindow) return 'This window';
  if (row.tab.windowIsPrivate) return 'Private window';
  return `Window ${row.tab.windowIndex + 1}`;
}

export class TabSearch {
  open = $state(false);
  openTabs = $state.raw<OpenTab[]>([]);
  closedTabs = $state.raw<ClosedTab[]>([]);

  #life: Lifetime;

  constructor(life: Lifetime) {
    this.#life = life;
  }

  /** Opens the panel and reads both lists once; a failed read keeps the previous list. */
  show() {
    this.open = true;
    takeKeyboard();
    commands.get_open_tabs().then(this.#life.guard((list) => (this.openTabs = list)), logFailure('open tabs:'));
    commands.get_closed_tabs().then(this.#life.guard((list) => (this.closedTabs = list)), logFailure('closed tabs:'));
  }

  close() {
    this.open = false;
  }

  /** Closed without a choice (Escape, the shortcut again): the page has the keyboard again. */
  dismiss() {
    this.close();
    returnKeyboard('tab-search');
  }

  toggle() {
    if (this.open) this.dismiss();
    else this.show();
  }

  /** An open tab: brought forward in its own window. */
  choose(tabId: string) {
    this.close();
    fieldLetsGo();
    commands.focus_tab(tabId).catch(logFailure('focus tab:'));
  }

  /** A closed tab: its address opens again in a new tab of this window. */
  reopen(entry: ClosedTab) {
    this.close();
    fieldLetsGo();
    commands.create_tab(entry.url).catch(logFailure('reopen tab:'));
  }
}
