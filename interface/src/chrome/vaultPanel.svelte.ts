// The vault panel's state while it is mounted: the last snapshot the native side answered, the
// search, the busy flag, the message line, and each row's revealed password. The vault itself
// stays native: every change is a command whose answer replaces the snapshot.
//
// Revealed passwords live only here, in memory, and only for a short while: they are dropped when
// the vault locks, when the sidebar closes, when the panel stops and when their period runs out.
// They are never passed to the console.
import { SvelteMap, SvelteSet } from 'svelte/reactivity';
import * as commands from '../frame/commands';
import { clock } from '../frame/clock';
import { fixedSentence, liveness, logFailure } from '../frame/failure';
import type { ItemSummary, VaultSnapshot } from '../frame/types';
import { searchKey, type LoginDraft, type VaultAction } from './vaultView';

export const SNAPSHOT_EVERY_MS = 5000;
export const POLL_EVERY_MS = 2000;
export const REVEAL_MS = 30_000;
export const COPIED_MS = 1500;

const logTouch = logFailure('vault activity:');

export type WriteClipboard = (text: string) => Promise<void>;

const systemClipboard: WriteClipboard = (text) => navigator.clipboard.writeText(text);

export class VaultPanelState {
  snapshot = $state<VaultSnapshot | null>(null);
  query = $state('');
  searchAnswer = $state<ItemSummary[] | null>(null);
  busy = $state(false);
  message = $state('');
  adding = $state(false);
  /** Item id to its revealed password. */
  readonly revealed = new SvelteMap<string, string>();
  readonly revealing = new SvelteSet<string>();
  readonly copied = new SvelteSet<string>();

  #live = liveness();
  #readTimer: number | null = null;
  #hideTimers = new Map<string, number>();
  #copiedTimers = new Map<string, number>();
  #searchKey: string | null = null;
  #searchSeq = 0;
  #pollCode: string | null = null;
  #pollTimer: number | null = null;
  #pollSeq = 0;
  #writeClipboard: WriteClipboard;

  constructor(writeClipboard: WriteClipboard = systemClipboard) {
    this.#writeClipboard = writeClipboard;
  }

  /** Reads at once, then every five seconds until `stop`. */
  start() {
    this.read();
    this.#readTimer = clock.setInterval(() => this.read(), SNAPSHOT_EVERY_MS);
  }

  stop() {
    this.#live.end();
    if (this.#readTimer !== null) clock.clearInterval(this.#readTimer);
    this.#readTimer = null;
    this.#stopPoll();
    this.hideAll();
    for (const timer of this.#copiedTimers.values()) clock.clearTimeout(timer);
    this.#copiedTimers.clear();
  }

  /** The sidebar closed: nothing revealed stays on screen while it slides away. */
  closed() {
    this.hideAll();
  }

  /** `retry`: the user asked (Try again), so a declined keyring unlock prompt may come again. */
  read(retry = false) {
    commands.vault_snapshot(retry).then(
      this.#live.guard((answer) => this.#take(answer)),
      this.#live.guard((error) => (this.message = fixedSentence('Could not read the vault.')(error))),
    );
  }

  setQuery(query: string) {
    this.query = query;
    commands.vault_touch().catch(logTouch);
    this.#runSearch();
  }

  run(action: VaultAction) {
    switch (action) {
      case 'openHome':
        return this.openHome();
      case 'retry':
        return this.read(true);
      case 'enroll':
        return this.#busyRun(commands.vault_begin_enrollment, 'Could not start enrollment.');
      case 'newCode':
        return this.#busyRun(commands.vault_restart_enrollment, 'Could not get a new code.', () => {
          this.message = 'A new code is ready. The previous one no longer works.';
        });
      case 'unlock':
        return this.#busyRun(commands.vault_unlock, 'Could not unlock the vault.');
    }
  }

  lock() {
    this.#busyRun(
      commands.vault_lock,
      'Could not lock the vault.',
      () => {
        this.#clearSearch();
        this.message = 'Vault locked.';
      },
      false,
    );
  }

  sync() {
    this.#busyRun(commands.vault_sync, 'Could not sync the vault.', () => {
      this.#clearSearch();
      this.message = 'Vault is up to date.';
    });
  }

  openHome() {
    commands.vault_open_home().then(
      this.#live.guard(() => (this.message = 'Kestrany ID opened in a new tab.')),
      this.#live.guard((error) => (this.message = fixedSentence('Could not open Kestrany ID.')(error))),
    );
  }

  setAutoLock(minutes: number) {
    commands.vault_set_auto_lock(minutes).then(
      this.#live.guard((answer) => this.#take(answer)),
      this.#live.guard((error) => (this.message = fixedSentence('Could not change auto-lock.')(error))),
    );
  }

  /** Saves a login as typed; answers whether it was saved (the form closes then). */
  async addItem(draft: LoginDraft): Promise<boolean> {
    try {
      const answer = await commands.vault_add_item({
        title: draft.name,
        username: draft.username,
        password: draft.password,
        url: draft.website,
      });
      if (!this.#live.shown) return false;
      this.#take(answer);
      this.adding = false;
      this.#clearSearch();
      this.message = 'Saved to your vault.';
      return true;
    } catch (error) {
      if (this.#live.shown) this.message = fixedSentence('Could not save that login.')(error);
      return false;
    }
  }

  async reveal(itemId: string) {
    this.revealing.add(itemId);
    try {
      const secret = await commands.vault_reveal(itemId, 'password');
      if (!this.#live.shown) return;
      if (secret === null) {
        this.message = 'That item has no password saved.';
        return;
      }
      // An answer that comes back after the vault locked or the sidebar closed is not shown.
      if (this.snapshot?.status !== 'unlocked') return;
      this.#cancelHide(itemId);
      this.revealed.set(itemId, secret);
      this.#hideTimers.set(
        itemId,
        clock.setTimeout(() => this.hide(itemId), REVEAL_MS),
      );
    } catch (error) {
      // The failure's own text is not shown, and not logged: it comes from the item's secret.
      if (this.#live.shown) this.message = fixedSentence('Could not reveal that item.')(error);
    } finally {
      this.revealing.delete(itemId);
    }
  }

  hide(itemId: string) {
    this.#cancelHide(itemId);
    this.revealed.delete(itemId);
    this.copied.delete(itemId);
  }

  hideAll() {
    for (const id of [...this.revealed.keys()]) this.hide(id);
    for (const timer of this.#hideTimers.values()) clock.clearTimeout(timer);
    this.#hideTimers.clear();
  }

  async copy(itemId: string) {
    const secret = this.revealed.get(itemId);
    if (secret === undefined) return;
    try {
      await this.#writeClipboard(secret);
      if (!this.#live.shown) return;
      this.copied.add(itemId);
      const previous = this.#copiedTimers.get(itemId);
      if (previous !== undefined) clock.clearTimeout(previous);
      this.#copiedTimers.set(
        itemId,
        clock.setTimeout(() => {
          this.#copiedTimers.delete(itemId);
          this.copied.delete(itemId);
        }, COPIED_MS),
      );
    } catch {
      if (this.#live.shown) this.message = 'Could not copy to the clipboard.';
    }
  }

  /** Runs one of the actions that set busy; the ones a user starts afresh clear the message first. */
  #busyRun(
    command: () => Promise<VaultSnapshot>,
    failure: string,
    after?: () => void,
    clearsMessage = true,
  ) {
    if (clearsMessage) this.message = '';
    this.busy = true;
    command()
      .then(
        this.#live.guard((answer) => {
          this.#take(answer);
          after?.();
        }),
        this.#live.guard((error) => (this.message = fixedSentence(failure)(error))),
      )
      .finally(() => (this.busy = false));
  }

  #take(answer: VaultSnapshot) {
    this.snapshot = answer;
    if (answer.status !== 'unlocked') this.hideAll();
    this.#runSearch();
    this.#followPairingCode(answer.pairingCode ?? null);
  }

  #clearSearch() {
    this.query = '';
    this.searchAnswer = null;
    // The next snapshot or query change asks again.
    this.#searchKey = null;
    this.#runSearch();
  }

  #runSearch() {
    const key = searchKey(this.snapshot, this.query);
    if (key === null) {
      this.#searchKey = null;
      this.#searchSeq++;
      this.searchAnswer = null;
      return;
    }
    if (key === this.#searchKey) return;
    this.#searchKey = key;
    const seq = ++this.#searchSeq;
    commands.vault_search(this.query).then(
      (answer) => {
        if (this.#live.shown && seq === this.#searchSeq) this.searchAnswer = answer;
      },
      () => {
        if (!this.#live.shown || seq !== this.#searchSeq) return;
        this.searchAnswer = null;
        this.#searchKey = null;
      },
    );
  }

  #followPairingCode(code: string | null) {
    if (code === this.#pollCode) return;
    this.#stopPoll();
    this.#pollCode = code;
    if (code === null || !this.#live.shown) return;
    const seq = this.#pollSeq;
    const poll = () => {
      commands.vault_poll_enrollment().then(
        (answer) => {
          if (this.#live.shown && seq === this.#pollSeq) this.#take(answer);
        },
        () => {},
      );
    };
    poll();
    this.#pollTimer = clock.setInterval(poll, POLL_EVERY_MS);
  }

  #stopPoll() {
    this.#pollSeq++;
    this.#pollCode = null;
    if (this.#pollTimer !== null) clock.clearInterval(this.#pollTimer);
    this.#pollTimer = null;
  }

  #cancelHide(itemId: string) {
    const timer = this.#hideTimers.get(itemId);
    if (timer !== undefined) clock.clearTimeout(timer);
    this.#hideTimers.delete(itemId);
  }
}
