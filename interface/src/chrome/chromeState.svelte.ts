// The browser window's interface state and the operations its parts call. The chrome component
// creates one and starts it at mount: the start-up handshake, the native events, the reads of the
// bookmarks, downloads, settings, crash record and permission prompts. Every part reads the latest
// state from here, so listeners registered long ago still act on the current tab list.
import * as commands from '../frame/commands';
import { clock } from '../frame/clock';
import { theme as documentTheme, type ThemeStore } from '../design/theme';
import { attach, listen } from '../frame/events';
import { logFailure } from '../frame/failure';
import type {
  Bookmark,
  BookmarkFolder,
  ChromeBehaviour,
  ClosedTab,
  Download,
  HistoryEntry,
  NewLogin,
  OpenTab,
  PermissionAnswer,
  PermissionPrompt,
  PermissionRecord,
  PopupRequest,
  Route,
  Tab,
  WindowInfo,
} from '../frame/types';
import { internalAddress, navigationTarget, NEW_TAB_ADDRESS } from './address';
import { buildSuggestions, inlineCompletion, type Suggestion } from './suggestions';
import { ChromeFind } from './find.svelte';
import { permissionsSentence } from './permissionLabels';

const HISTORY_READ_INTERVAL_MS = 10_000;
const DOWNLOADS_TICK_MS = 1_000;

export interface OpenOptions {
  newTab?: boolean;
  tabId?: string;
}

export interface ChromeStartOptions {
  /** Measures the chrome region and reports its height; called once the ready listener is asked for. */
  measure?: () => void;
}

/** A path-only popup address opens on the active tab's site; anything else is used as sent. */
export function resolvePopupUrl(url: string, activeUrl: string | undefined): string {
  if (!url.startsWith('/') || !activeUrl) return url;
  try {
    return new URL(url, activeUrl).href;
  } catch {
    return url;
  }
}

const log = logFailure();

/** The site a page address belongs to (its origin); the address itself when it has none. */
function pageOrigin(url: string): string {
  try {
    const origin = new URL(url).origin;
    return origin === 'null' ? url : origin;
  } catch {
    return url;
  }
}

export class ChromeState {
  // Tabs
  tabs = $state.raw<Tab[]>([]);
  activeId = $state<string | null>(null);
  readonly activeTab: Tab | null = $derived(this.tabs.find((t) => t.id === this.activeId) ?? null);

  // Window and settings
  info = $state.raw<WindowInfo | null>(null);
  engineLabel = $state('');
  chromeBehaviour = $state<ChromeBehaviour>('always');
  showBookmarksBar = $state(false);

  // Lists
  bookmarks = $state.raw<Bookmark[]>([]);
  folders = $state.raw<BookmarkFolder[]>([]);
  history = $state.raw<HistoryEntry[]>([]);
  downloads = $state.raw<Download[]>([]);
  dismissedDownloads = $state.raw<number[]>([]);
  now = $state(clock.now());
  /** The downloads whose chips were not dismissed in this window, oldest first. */
  readonly shelfDownloads: Download[] = $derived(
    this.downloads.filter((d) => !this.dismissedDownloads.includes(d.id)),
  );

  // Crash record
  previousUnclean = $state(false);
  crashDismissed = $state(false);
  /** The startup setting reopened the previous run's tabs: as this window first read it. */
  tabsRestored = $state(false);
  #startupRead = false;

  // Address field
  editing = $state(false);
  #typed = $state('');
  selection = $state(0);
  dismissed = $state(false);
  caretAtEnd = $state(false);
  /** Raised each time editing begins: the field takes the focus and selects its text. */
  addressFocusToken = $state(0);

  // Find
  readonly find = new ChromeFind(() => this.#live);

  // Panels
  sidePanelOpen = $state(false);
  vaultOpen = $state(false);
  tabSearchOpen = $state(false);
  openTabs = $state.raw<OpenTab[]>([]);
  closedTabs = $state.raw<ClosedTab[]>([]);

  // Split view
  splitOn = $state(false);
  chooserOpen = $state(false);
  splitPartner = $state<string | null>(null);

  // Site permissions
  permissionCounter = $state(0);
  prompts = $state.raw<PermissionPrompt[]>([]);
  siteOrigin = $state<string | null>(null);
  siteRecords = $state.raw<PermissionRecord[]>([]);

  // Password-save offer
  offer = $state.raw<NewLogin | null>(null);
  offerSaving = $state(false);
  offerError = $state<string | null>(null);

  // Pointer, focus, zoom
  pointerOver = $state(false);
  focused = $state(true);
  zoomToken = $state(0);

  readonly text: string = $derived(this.editing ? this.#typed : (this.activeTab?.url ?? ''));
  readonly suggestions: Suggestion[] = $derived(
    this.editing
      ? buildSuggestions(this.#typed, {
          history: this.history,
          bookmarks: this.bookmarks,
          tabs: this.tabs,
          engineLabel: this.engineLabel,
        })
      : [],
  );
  readonly panelOpen: boolean = $derived(this.editing && !this.dismissed && this.suggestions.length > 0);
  readonly selectedIndex: number = $derived(Math.max(0, Math.min(this.selection, this.suggestions.length - 1)));
  /** The rest of the completed host, drawn after the typed text. */
  readonly ghostRest: string = $derived.by(() => {
    if (!this.panelOpen || !this.caretAtEnd) return '';
    const completion = inlineCompletion(this.#typed, this.suggestions);
    return completion ? completion.text.slice(this.#typed.length) : '';
  });

  readonly pageBookmark: Bookmark | null = $derived(
    this.activeTab ? (this.bookmarks.find((b) => b.url === this.activeTab!.url) ?? null) : null,
  );
  readonly canBookmark: boolean = $derived(
    this.activeTab !== null && this.activeTab.target.kind === 'web' && this.activeTab.url !== '',
  );
  readonly permissionsSentence: string | undefined = $derived(permissionsSentence(this.siteRecords));
  readonly modifierSymbol: string = $derived(this.info?.platform === 'macos' ? '⌘' : 'Alt');

  readonly collapsed: boolean = $derived(
    this.chromeBehaviour === 'autoHide' &&
      !this.pointerOver &&
      !this.editing &&
      !this.find.open &&
      !this.activeTab?.pdf &&
      this.prompts.length === 0 &&
      !this.downloads.some((d) => d.state === 'running' || d.state === 'paused') &&
      !this.tabSearchOpen,
  );

  readonly label: string;
  #theme: Pick<ThemeStore, 'force' | 'reread'>;
  #live = false;
  #lastHistoryRead = -Infinity;
  #downloadsTimer: number | null = null;
  #siteRead = 0;
  #siteReadOrigin: string | null = null;

  constructor(label: string, options: { theme?: Pick<ThemeStore, 'force' | 'reread'> } = {}) {
    this.label = label;
    this.#theme = options.theme ?? documentTheme;
  }

  /** Runs `fn` with an answer only while the chrome is mounted. */
  #guard<A>(fn: (answer: A) => void): (answer: A) => void {
    return (answer) => {
      if (this.#live) fn(answer);
    };
  }

  // ---- Start-up -----------------------------------------------------------------------------

  /** The start-up handshake and the listeners; answers the teardown for unmount. */
  start(options: ChromeStartOptions = {}): () => void {
    this.#live = true;
    const stops: (() => void)[] = [];

    commands.window_info().then(
      this.#guard((info) => {
        this.info = info;
        if (info.isPrivate) this.#theme.force('dark');
      }),
      logFailure('window info:'),
    );
    commands.get_tabs().then(this.#guard((list) => this.applyTabs(list)), logFailure('tab list:'));

    stops.push(
      attach('tabs-changed', (r) => this.applyTabs(r.payload)),
      attach('popup-requested', (r) => this.openPopup(r.payload)),
      attach('shortcut', (r) => this.dispatch(String(r.payload))),
      attach('find-changed', (r) => this.find.changed(r.payload)),
      attach('permission-requested', () => this.bumpPermissions()),
      attach('permission-changed', () => this.bumpPermissions()),
      attach('password-save-offer', (r) => {
        this.offerError = null;
        this.offer = r.payload;
      }),
      attach('window-focus-changed', (r) => (this.focused = r.payload === true)),
    );

    // Ready is reported once, whichever comes first: bui_complete answering true or the
    // bui-completed event. Setup may still be open in its own window when this window starts.
    let readySent = false;
    const reportReady = () => {
      if (readySent || !this.#live) return;
      readySent = true;
      commands.browser_ui_ready().then(
        this.#guard(() => {
          commands.get_tabs().then(this.#guard((list) => this.applyTabs(list)), logFailure('tab list:'));
        }),
        logFailure('browser ui ready:'),
      );
    };
    let buiListening = true;
    const buiRegistration = listen('bui-completed', () => {
      if (!buiListening || !this.#live) return;
      this.#theme.reread();
      reportReady();
    });
    stops.push(() => {
      buiListening = false;
      buiRegistration.then((unlisten) => unlisten()).catch(logFailure('stop listening for bui-completed:'));
    });
    options.measure?.();
    // Asked once the listener is in place, so a completion in between cannot be missed. A failed
    // registration still asks: otherwise a completed setup would never report ready.
    const askComplete = () =>
      commands.bui_complete().then(
        this.#guard((complete) => {
          if (complete === true) reportReady();
        }),
        logFailure('setup state:'),
      );
    buiRegistration.then(this.#guard(askComplete), (error) => {
      logFailure('listen for bui-completed:')(error);
      if (this.#live) void askComplete();
    });

    this.#readBookmarks();
    stops.push(attach('bookmarks-changed', () => this.#readBookmarks()));
    this.#readDownloads();
    stops.push(attach('downloads-changed', () => this.#readDownloads()));
    this.#readSettings();
    stops.push(attach('settings-changed', () => this.#readSettings()));
    commands.previous_run().then(
      this.#guard((run) => (this.previousUnclean = run.outcome === 'unclean')),
      logFailure('crash state:'),
    );
    this.#readPrompts();

    return () => {
      this.#live = false;
      for (const stop of stops) stop();
      this.find.stop();
      this.#stopDownloadsClock();
    };
  }

  #readBookmarks() {
    commands.get_bookmarks().then(this.#guard((list) => (this.bookmarks = list)), logFailure('bookmarks:'));
    commands.get_bookmark_folders().then(this.#guard((list) => (this.folders = list)), logFailure('bookmark folders:'));
  }

  #readDownloads() {
    commands.get_downloads().then(
      this.#guard((list) => {
        this.downloads = list;
        this.#syncDownloadsClock();
      }),
      logFailure('downloads:'),
    );
  }

  #readSettings() {
    commands.get_browser_settings().then(
      this.#guard((settings) => {
        this.engineLabel = settings.searchEngines.find((e) => e.value === settings.searchEngine)?.label ?? '';
        this.chromeBehaviour = settings.chromeBehaviour;
        this.showBookmarksBar = settings.showBookmarksBar;
        if (!this.#startupRead) {
          this.#startupRead = true;
          this.tabsRestored = settings.startup === 'restore';
        }
      }),
      logFailure('settings:'),
    );
  }

  // ---- Tabs ---------------------------------------------------------------------------------

  /** Takes a whole tab list; a list without an active entry keeps the previous active id. */
  applyTabs(list: Tab[]) {
    this.tabs = list;
    const active = list.find((t) => t.active);
    if (active && active.id !== this.activeId) {
      this.activeId = active.id;
      this.#readSitePermissions();
      if (this.find.open) this.find.status();
    } else if (active && pageOrigin(active.url) !== this.#siteReadOrigin) {
      // The same tab moved on to another site: its decisions are that site's, not the last's.
      this.#readSitePermissions();
    }
  }

  openPopup(request: PopupRequest) {
    const url = resolvePopupUrl(request.url, this.activeTab?.url || undefined);
    commands.create_tab(url, request.predecessorVisitId ?? undefined).catch(logFailure('popup:'));
  }

  newTab() {
    commands.create_tab(NEW_TAB_ADDRESS).catch(log);
  }

  openInternalPage(route: Route) {
    commands.create_tab(internalAddress(route)).catch(log);
  }

  /**
   * Opens an address: switches to the given tab, or opens the address's navigation form in a new
   * or the active tab, and leaves editing. Answers false when there was nothing to open (the edit
   * goes on then).
   */
  openAddress(address: string, options: OpenOptions = {}): boolean {
    const newTab = options.newTab ?? false;
    if (options.tabId !== undefined && !newTab) {
      commands.activate_tab(options.tabId).catch(log);
      this.leaveEditing();
      return true;
    }
    const target = navigationTarget(address);
    if (target === '') return false;
    if (newTab) commands.create_tab(target).catch(log);
    else if (this.activeTab) commands.navigate_tab(this.activeTab.id, target).catch(log);
    this.leaveEditing();
    return true;
  }

  openInCurrentTab = (address: string) => {
    this.openAddress(address);
  };

  // ---- Address editing ----------------------------------------------------------------------

  beginEditing() {
    this.editing = true;
    this.dismissed = false;
    this.selection = 0;
    this.caretAtEnd = false;
    this.#typed = this.activeTab?.url ?? '';
    const now = clock.monotonic();
    if (now - this.#lastHistoryRead >= HISTORY_READ_INTERVAL_MS) {
      this.#lastHistoryRead = now;
      commands.get_history().then(this.#guard((list) => (this.history = list)), logFailure('history:'));
    }
    this.addressFocusToken++;
  }

  leaveEditing() {
    this.editing = false;
    this.dismissed = false;
  }

  /** The user typed: the text changes, the caret stands at its end, the first row is selected. */
  type(text: string) {
    this.#typed = text;
    this.caretAtEnd = true;
    this.selection = 0;
  }

  moveSelection(step: number) {
    const count = this.suggestions.length;
    if (!this.panelOpen || count === 0) return;
    this.selection = (((this.selectedIndex + step) % count) + count) % count;
  }

  /** Tab: the selected row's address becomes the field's text. */
  takeSelected() {
    const row = this.suggestions[this.selectedIndex];
    if (!row) return;
    this.#typed = row.url;
    this.caretAtEnd = true;
    this.selection = 0;
  }

  dismissPanel() {
    this.dismissed = true;
  }

  choose(row: Suggestion, newTab: boolean) {
    this.openAddress(row.url, { newTab, tabId: row.tabId });
  }

  // ---- Bookmarks ----------------------------------------------------------------------------

  /** Adds the active page to a folder (or the top level), or removes its bookmark. */
  toggleBookmark(folder: number | null = null) {
    const tab = this.activeTab;
    if (!tab || !this.canBookmark) return;
    const existing = this.pageBookmark;
    const change: Promise<unknown> = existing
      ? commands.remove_bookmark(existing.id)
      : commands.add_bookmark(tab.url, tab.title || tab.url, folder);
    change.then(
      this.#guard(() => {
        commands.get_bookmarks().then(this.#guard((list) => (this.bookmarks = list)), logFailure('bookmarks:'));
      }),
      logFailure('bookmark:'),
    );
  }

  // ---- Panels -------------------------------------------------------------------------------

  toggleSidePanel() {
    if (!this.sidePanelOpen) this.vaultOpen = false;
    this.sidePanelOpen = !this.sidePanelOpen;
  }

  toggleVault() {
    if (!this.vaultOpen) this.sidePanelOpen = false;
    this.vaultOpen = !this.vaultOpen;
  }

  reportPanelWidth(width: number) {
    commands.set_panel_width(width).catch(log);
  }

  openTabSearch() {
    this.tabSearchOpen = true;
    commands.get_open_tabs().then(this.#guard((list) => (this.openTabs = list)), logFailure('open tabs:'));
    commands.get_closed_tabs().then(this.#guard((list) => (this.closedTabs = list)), logFailure('closed tabs:'));
  }

  closeTabSearch() {
    this.tabSearchOpen = false;
  }

  chooseOpenTab(tabId: string) {
    this.closeTabSearch();
    commands.focus_tab(tabId).catch(log);
  }

  reopenClosedTab(tab: ClosedTab) {
    this.closeTabSearch();
    commands.create_tab(tab.url).catch(log);
  }

  // ---- Split view ---------------------------------------------------------------------------

  enterSplit() {
    commands.toggle_split_view('').then(
      this.#guard((on) => {
        this.splitOn = on === true;
        this.chooserOpen = on === true;
      }),
      logFailure('split view:'),
    );
  }

  chooseSplitPartner(tabId: string) {
    commands.toggle_split_view(tabId).then(
      this.#guard(() => {
        this.splitPartner = tabId;
        this.chooserOpen = false;
      }),
      logFailure('split view:'),
    );
  }

  leaveSplit() {
    commands.toggle_split_view().then(
      this.#guard(() => {
        this.splitOn = false;
        this.chooserOpen = false;
        this.splitPartner = null;
      }),
      logFailure('split view:'),
    );
  }

  // ---- Site permissions ---------------------------------------------------------------------

  bumpPermissions() {
    this.permissionCounter++;
    this.#readPrompts();
    this.#readSitePermissions();
  }

  answerPrompt(id: number, answer: PermissionAnswer) {
    commands
      .answer_permission(id, answer)
      .catch(logFailure('permission answer:'))
      .then(() => {
        if (this.#live) this.bumpPermissions();
      });
  }

  #readPrompts() {
    commands.permission_prompts().then(this.#guard((list) => (this.prompts = list)), logFailure('permission prompts:'));
  }

  // Only the newest read is applied, so a slow answer for a tab left behind cannot overwrite the
  // records of the tab now active.
  #readSitePermissions() {
    const read = ++this.#siteRead;
    const id = this.activeId;
    const origin = pageOrigin(this.activeTab?.url ?? '');
    if (origin !== this.#siteReadOrigin) {
      // Nothing of the previous site is shown or set while the new one's decisions are read.
      this.siteOrigin = null;
      this.siteRecords = [];
    }
    this.#siteReadOrigin = origin;
    if (id === null) {
      this.siteOrigin = null;
      this.siteRecords = [];
      return;
    }
    commands.tab_site_permissions(id).then(
      this.#guard((answer) => {
        if (read !== this.#siteRead) return;
        this.siteOrigin = answer.origin;
        this.siteRecords = answer.records;
      }),
      logFailure('site permissions:'),
    );
  }

  // ---- Password-save offer ------------------------------------------------------------------

  dismissOffer() {
    this.offer = null;
    this.offerError = null;
  }

  saveOffer() {
    const offer = this.offer;
    if (!offer || this.offerSaving) return;
    this.offerSaving = true;
    this.offerError = null;
    commands.vault_add_item({ ...offer }).then(
      this.#guard(() => {
        if (this.offer === offer) this.offer = null;
        this.offerSaving = false;
      }),
      this.#guard(() => {
        this.offerError = 'Could not save this password.';
        this.offerSaving = false;
      }),
    );
  }

  // ---- Downloads and crash banner -----------------------------------------------------------

  dismissDownload(id: number) {
    if (!this.dismissedDownloads.includes(id)) this.dismissedDownloads = [...this.dismissedDownloads, id];
    this.#syncDownloadsClock();
  }

  dismissCrash() {
    this.crashDismissed = true;
  }

  // The chips' clock ticks only while a chip can show.
  #syncDownloadsClock() {
    const needed = this.#live && this.downloads.some((d) => !this.dismissedDownloads.includes(d.id));
    if (needed && this.#downloadsTimer === null) {
      this.now = clock.now();
      this.#downloadsTimer = clock.setInterval(() => (this.now = clock.now()), DOWNLOADS_TICK_MS);
    } else if (!needed) {
      this.#stopDownloadsClock();
    }
  }

  #stopDownloadsClock() {
    if (this.#downloadsTimer !== null) clock.clearInterval(this.#downloadsTimer);
    this.#downloadsTimer = null;
  }

  get downloadsClockRunning(): boolean {
    return this.#downloadsTimer !== null;
  }

  // ---- Actions ------------------------------------------------------------------------------

  /** Runs a browser action by name against the current state; unknown names do nothing. */
  dispatch(action: string) {
    const tab = this.activeTab;
    const withTab = (run: (id: string) => Promise<unknown>, label?: string) => {
      if (tab) run(tab.id).catch(logFailure(label));
    };
    const jump = /^jump-tab-([1-9])$/.exec(action);
    if (jump) {
      const n = Number(jump[1]);
      const target = n === 9 ? this.tabs.at(-1) : this.tabs[n - 1];
      if (target) commands.activate_tab(target.id).catch(log);
      return;
    }
    switch (action) {
      case 'new-tab':
        return this.newTab();
      case 'new-window':
        return void commands.create_window().catch(log);
      case 'new-private-window':
        return void commands.create_private_window().catch(log);
      case 'close-tab':
        return withTab(commands.close_tab);
      case 'reopen-tab':
        return void commands.reopen_tab().catch(log);
      case 'reload':
        return withTab(commands.reload_tab);
      case 'stop':
        if (this.find.open) return this.find.close();
        return withTab(commands.stop_tab);
      case 'back':
        return withTab(commands.go_back);
      case 'forward':
        return withTab(commands.go_forward);
      case 'home':
        return withTab(commands.go_home);
      case 'next-tab':
      case 'prev-tab':
        return this.#stepTab(action === 'next-tab' ? 1 : -1);
      case 'focus-address':
        return this.beginEditing();
      case 'zoom-in':
      case 'zoom-out':
      case 'zoom-reset':
        this.zoomToken++;
        return void commands
          .zoom_window(action === 'zoom-in' ? 'in' : action === 'zoom-out' ? 'out' : 'reset')
          .catch(log);
      case 'toggle-fullscreen':
        return void commands.toggle_fullscreen().catch(log);
      case 'show-history':
        return this.openInternalPage('history');
      case 'show-downloads':
        return this.openInternalPage('downloads');
      case 'show-settings':
        return this.openInternalPage('settings');
      case 'bookmark-page':
        return this.toggleBookmark(null);
      case 'toggle-bookmarks-bar':
        return void commands.set_show_bookmarks_bar(!this.showBookmarksBar).then(
          this.#guard((settings) => (this.showBookmarksBar = settings.showBookmarksBar)),
          log,
        );
      case 'print':
        return withTab(commands.print_tab);
      case 'save-page':
        return void commands.save_page().catch(logFailure('save page:'));
      case 'view-source':
        return void commands.view_source().catch(logFailure('view source:'));
      case 'devtools':
        return withTab(commands.toggle_devtools);
      case 'find':
        return this.find.show();
      case 'tab-search':
        return this.tabSearchOpen ? this.closeTabSearch() : this.openTabSearch();
    }
  }

  #stepTab(step: number) {
    const count = this.tabs.length;
    if (count === 0) return;
    const at = this.tabs.findIndex((t) => t.id === this.activeId);
    const target = at === -1 ? this.tabs[0] : this.tabs[(((at + step) % count) + count) % count];
    if (target.id !== this.activeId) commands.activate_tab(target.id).catch(log);
  }
}
