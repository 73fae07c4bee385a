// Find in page as the chrome holds it: whether the bar is open, its query (kept across closing
// and reopening), the last find state the native side answered and the token that gives the
// field the focus. The bar component draws it; the native find engine does the searching.
import * as commands from '../frame/commands';
import { clock } from '../frame/clock';
import { logFailure } from '../frame/failure';
import type { FindState } from '../frame/types';
import { returnKeyboard, takeKeyboard } from './keyboard';

export const FIND_SEARCH_DELAY_MS = 120;

const log = logFailure('find:');

/** The count shown in the bar: why nothing can be found, the position, or nothing. */
export function findCountText(state: FindState | null, query: string): string {
  if (!state || !state.open) return '';
  if (state.support === 'unsupported') return 'Not available here';
  // The engine's viewer, which draws the document, has no search of its own to point to.
  if (state.support === 'pdf') return 'The find bar can’t search a PDF.';
  if (state.support === 'unavailable') return 'Page not responding';
  if (query.trim() === '') return '';
  if (state.match_count === 0) return 'No results';
  return `${state.current_match} / ${state.match_count}`;
}

/** Whether the previous and next buttons work. */
export function canStep(state: FindState | null): boolean {
  return state !== null && state.support === 'supported' && state.match_count > 0;
}

export class ChromeFind {
  open = $state(false);
  query = $state('');
  result = $state.raw<FindState | null>(null);
  /** Raised each time find opens: the field takes the focus and selects its text. */
  focusToken = $state(0);

  #live: () => boolean;
  #timer: number | null = null;

  /** `live` tells whether answers may still be applied (the chrome is mounted). */
  constructor(live: () => boolean) {
    this.#live = live;
  }

  #take = (state: FindState) => {
    if (this.#live()) this.result = state;
  };

  show() {
    this.open = true;
    this.focusToken++;
    takeKeyboard();
    commands.find_open(this.query).catch(log);
    this.status();
    this.#schedule();
  }

  close() {
    this.open = false;
    this.#cancel();
    commands.find_close().then(this.#take, log);
    returnKeyboard('find');
  }

  setQuery(query: string) {
    this.query = query;
    if (this.open) this.#schedule();
  }

  next() {
    commands.find_next().then(this.#take, log);
  }

  previous() {
    commands.find_previous().then(this.#take, log);
  }

  /** Asks the state of the active tab's page (searched anew when it was not the tab searched). */
  status() {
    commands.find_status().then(this.#take, log);
  }

  /** A find state pushed by the native side (`find-changed`), open or not. */
  changed(state: FindState) {
    this.result = state;
  }

  reportHeight(height: number) {
    commands.set_find_height(height).catch(logFailure());
  }

  /** Ends the pending search (the chrome goes away). */
  stop() {
    this.#cancel();
  }

  #schedule() {
    this.#cancel();
    this.#timer = clock.setTimeout(() => {
      this.#timer = null;
      commands.find_search(this.query, false).then(this.#take, log);
    }, FIND_SEARCH_DELAY_MS);
  }

  #cancel() {
    if (this.#timer !== null) clock.clearTimeout(this.#timer);
    this.#timer = null;
  }
}
