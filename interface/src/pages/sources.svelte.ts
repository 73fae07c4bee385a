// The internal pages' state sources: the profile's history, download records, bookmarks and
// what's-new state, read through their commands and kept current. Lists are never edited here:
// every change is a command followed by a fresh read, and changes made elsewhere arrive as the
// source's change event. A source lives as long as the page that shows it: `start()` reads and
// listens, the function it returns stops both and drops answers that arrive later.
import * as commands from '../frame/commands';
import { errorText } from '../frame/failure';
import { attach } from '../frame/events';
import { distinctById } from '../frame/distinct';
import type {
  Bookmark,
  BookmarkFolder,
  Download,
  EventName,
  HistoryEntry,
  WhatsNewState,
} from '../frame/types';

/** The DOM event the what's-new page announces after marking the notes seen. */
export const WHATS_NEW_SEEN_EVENT = 'tovrelin:whats-new-seen';

export function announceWhatsNewSeen(): void {
  window.dispatchEvent(new Event(WHATS_NEW_SEEN_EVENT));
}

class ListSource<T> {
  items = $state<T[]>([]);
  loading = $state(true);
  error = $state<string | null>(null);
  protected shown = false;

  constructor(
    private readonly read: () => Promise<T[]>,
    private readonly changeEvent?: EventName,
  ) {}

  /** Reads once and, for a source with a change event, re-reads on every delivery. */
  start(): () => void {
    this.shown = true;
    void this.reload();
    // A failure to stop listening is of no consequence here.
    const stopListening = this.changeEvent
      ? attach(this.changeEvent, () => void this.reload(), 'any', () => {})
      : () => {};
    return () => {
      this.shown = false;
      stopListening();
    };
  }

  #reads = 0;

  /** Reads the list again. Reads may answer out of order: only the latest read's answer is
   * taken, so an older list never replaces a newer one. */
  async reload(): Promise<void> {
    const read = ++this.#reads;
    const latest = () => this.shown && read === this.#reads;
    this.loading = true;
    try {
      const answer = await this.read();
      if (!latest()) return;
      this.items = answer;
      this.error = null;
    } catch (failure) {
      if (latest()) this.error = errorText(failure);
    } finally {
      if (latest()) this.loading = false;
    }
  }

  /** Runs a change and, when it succeeds, reads again; a failure passes to the page. */
  protected async change<R>(run: Promise<R>): Promise<R> {
    const answer = await run;
    if (this.shown) await this.reload();
    return answer;
  }
}

export class HistorySource extends ListSource<HistoryEntry> {
  constructor() {
    super(commands.get_history);
  }
  clear() {
    return this.change(commands.clear_history());
  }
  remove(url: string, visitedAt: number) {
    return this.change(commands.remove_visit(url, visitedAt));
  }
  clearSince(time: number) {
    return this.change(commands.clear_history_since(time));
  }
}

export class DownloadsSource extends ListSource<Download> {
  constructor() {
    super(() => commands.get_downloads().then(distinctById), 'downloads-changed');
  }
  clear() {
    return this.change(commands.clear_downloads());
  }
  remove(id: number) {
    return this.change(commands.remove_download(id));
  }
  /** No re-read of its own: a cancel arrives as downloads-changed. */
  control(id: number, action: 'pause' | 'resume' | 'cancel') {
    return commands.control_download(id, action);
  }
}

export class BookmarksSource extends ListSource<Bookmark> {
  folders = $state<BookmarkFolder[]>([]);

  constructor() {
    super(() => commands.get_bookmarks().then(distinctById), 'bookmarks-changed');
  }

  #folderReads = 0;

  /** Reads the bookmarks and, in parallel, the folders; a failed folder read empties them. */
  override async reload(): Promise<void> {
    const read = ++this.#folderReads;
    const latest = () => this.shown && read === this.#folderReads;
    const folders = commands.get_bookmark_folders().then(
      (answer) => {
        if (latest()) this.folders = distinctById(answer);
      },
      () => {
        if (latest()) this.folders = [];
      },
    );
    await Promise.all([super.reload(), folders]);
  }

  remove(id: number) {
    return this.change(commands.remove_bookmark(id));
  }
  rename(id: number, title: string) {
    return this.change(commands.rename_bookmark(id, title));
  }
  setUrl(id: number, url: string) {
    return this.change(commands.set_bookmark_url(id, url));
  }
  move(id: number, folder: number | null) {
    return this.change(commands.move_bookmark(id, folder));
  }
  reorder(id: number, index: number) {
    return this.change(commands.reorder_bookmark(id, index));
  }
  createFolder(name: string, parent: number | null = null) {
    return this.change(commands.create_bookmark_folder(name, parent));
  }
  renameFolder(id: number, name: string) {
    return this.change(commands.rename_bookmark_folder(id, name));
  }
  deleteFolder(id: number) {
    return this.change(commands.delete_bookmark_folder(id));
  }
  /** A cancelled dialog (null) reloads too; a failure passes on without a reload. */
  importFile() {
    return this.change(commands.pick_bookmarks_file());
  }
  exportFile() {
    return commands.pick_bookmarks_export_path();
  }
}

export class WhatsNewSource {
  state = $state<WhatsNewState | null>(null);
  unseen = $derived(this.state?.unseen ?? false);
  private shown = false;

  start(): () => void {
    this.shown = true;
    const onSeen = () => void this.reload();
    window.addEventListener(WHATS_NEW_SEEN_EVENT, onSeen);
    void this.reload();
    return () => {
      this.shown = false;
      window.removeEventListener(WHATS_NEW_SEEN_EVENT, onSeen);
    };
  }

  async reload(): Promise<void> {
    try {
      const answer = await commands.whats_new_state();
      if (this.shown) this.state = answer;
    } catch {
      if (this.shown) this.state = null;
    }
  }
}
