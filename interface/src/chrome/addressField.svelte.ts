// The address field's edit state: whether the user is editing, what was typed, the suggestion
// rows built from it and the selected one. While not editing, the field shows the active tab's
// address. Opening what was typed is the chrome's operation; this module only holds the edit.
import * as commands from '../frame/commands';
import { clock } from '../frame/clock';
import { logFailure } from '../frame/failure';
import type { Bookmark, HistoryEntry, Tab } from '../frame/types';
import { returnKeyboard, takeKeyboard } from './keyboard';
import type { Lifetime } from './lifetime';
import { buildSuggestions, inlineCompletion, type Suggestion } from './suggestions';

export const HISTORY_READ_INTERVAL_MS = 10_000;

/** What the suggestions are built from besides the history, read live from the chrome. */
export interface AddressSources {
  activeUrl(): string;
  tabs(): Tab[];
  bookmarks(): Bookmark[];
  engineLabel(): string;
}

export class AddressField {
  #life: Lifetime;
  #sources: AddressSources;
  #lastHistoryRead = -Infinity;

  editing = $state(false);
  #typed = $state('');
  selection = $state(0);
  dismissed = $state(false);
  caretAtEnd = $state(false);
  /** Raised each time editing begins: the field takes the focus and selects its text. */
  focusToken = $state(0);
  history = $state.raw<HistoryEntry[]>([]);

  readonly text: string = $derived.by(() => (this.editing ? this.#typed : this.#sources.activeUrl()));
  readonly suggestions: Suggestion[] = $derived.by(() =>
    this.editing
      ? buildSuggestions(this.#typed, {
          history: this.history,
          bookmarks: this.#sources.bookmarks(),
          tabs: this.#sources.tabs(),
          engineLabel: this.#sources.engineLabel(),
        })
      : [],
  );
  /** An edit begun on a New Tab page: the panel waits for the first key typed. */
  #waitingForTyping = $state(false);
  readonly panelOpen: boolean = $derived(
    this.editing && !this.dismissed && !this.#waitingForTyping && this.suggestions.length > 0,
  );
  readonly selectedIndex: number = $derived(Math.max(0, Math.min(this.selection, this.suggestions.length - 1)));
  /** The rest of the completed host, drawn after the typed text. */
  readonly ghostRest: string = $derived.by(() => {
    if (!this.panelOpen || !this.caretAtEnd) return '';
    const completion = inlineCompletion(this.#typed, this.suggestions);
    return completion ? completion.text.slice(this.#typed.length) : '';
  });

  constructor(life: Lifetime, sources: AddressSources) {
    this.#life = life;
    this.#sources = sources;
  }

  begin() {
    this.#start(this.#sources.activeUrl());
  }

  /**
   * A New Tab page opened in the active tab: the field takes the keys with nothing in it, and
   * the suggestions open once the user types.
   */
  beginBlank() {
    this.#start('');
    this.#waitingForTyping = true;
  }

  #start(text: string) {
    this.editing = true;
    this.dismissed = false;
    this.#waitingForTyping = false;
    this.selection = 0;
    this.caretAtEnd = false;
    this.#typed = text;
    const now = clock.monotonic();
    if (now - this.#lastHistoryRead >= HISTORY_READ_INTERVAL_MS) {
      this.#lastHistoryRead = now;
      commands.get_history().then(this.#life.guard((list) => (this.history = list)), logFailure('history:'));
    }
    this.focusToken++;
    takeKeyboard();
  }

  leave() {
    this.editing = false;
    this.dismissed = false;
    this.#waitingForTyping = false;
  }

  /** Escape with the panel closed: editing ends and the page has the keyboard again. */
  cancel() {
    this.leave();
    returnKeyboard('address');
  }

  /** The user typed: the text changes, the caret stands at its end, the first row is selected. */
  type(text: string) {
    this.#typed = text;
    this.#waitingForTyping = false;
    this.caretAtEnd = true;
    this.selection = 0;
  }

  moveSelection(step: number) {
    const count = this.suggestions.length;
    if (!this.panelOpen || count === 0) return;
    this.selection = (((this.selectedIndex + step) % count) + count) % count;
  }

  /**
   * Tab: the selected row's address becomes the field's text. Answers whether the text changed:
   * when it already was that address, Tab is the user's way out of the field.
   */
  takeSelected(): boolean {
    const row = this.suggestions[this.selectedIndex];
    if (!row || row.url === this.#typed) return false;
    this.#typed = row.url;
    this.caretAtEnd = true;
    this.selection = 0;
    return true;
  }

  dismissPanel() {
    this.dismissed = true;
  }
}
