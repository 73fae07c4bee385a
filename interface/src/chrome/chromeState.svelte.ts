// The browser window's interface state and the operations its parts call. The chrome component
// creates one and starts it at mount: the start-up handshake, the native events, the reads of the
// bookmarks, downloads, settings, crash record and permission prompts. Each concern keeps its state
// in a module of its own, listed below; the chrome composes them, feeds them the events and runs
// the actions. Every part reads the latest state from here, so listeners registered long ago
// still act on the current tab list.
import * as commands from '../frame/commands';
import { distinctById } from '../frame/distinct';
import { theme as documentTheme, type ThemeStore } from '../design/theme';
import { attach, listen } from '../frame/events';
import { logFailure } from '../frame/failure';
import type { Bookmark, BookmarkFolder, ChromeBehaviour, PopupRequest, Route, Tab, WindowInfo } from '../frame/types';
import { internalAddress, navigationTarget, NEW_TAB_ADDRESS } from './address';
import { AddressField } from './addressField.svelte';
import { DownloadChips } from './downloadChips.svelte';
import { tabShowingRoute } from './downloadShelf';
import { ChromeFind } from './find.svelte';
import { fieldLetsGo, followFieldCaret, holdKeysForField, noFieldTakesKeys } from './keyboard';
import { Lifetime } from './lifetime';
import { Panels } from './panels.svelte';
import { SaveOffer } from './saveOffer.svelte';
import { FillRefusal } from './fillRefusal.svelte';
import { SitePermissions } from './sitePermissions.svelte';
import { SplitView } from './splitView.svelte';
import type { MenuActions } from './sidePanelMenu';
import type { Suggestion } from './suggestions';
import { TabList } from './tabList.svelte';
import { TabSearch } from './tabSearch.svelte';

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

const showsNewTabPage = (tab: Tab | null): boolean => tab?.target.kind === 'internal' && tab.target.route === 'newtab';

export class ChromeState {
  readonly #life = new Lifetime();

  // Who owns what.
  readonly tabList = new TabList();
  readonly address = new AddressField(this.#life, {
    activeUrl: () => this.activeTab?.url ?? '',
    tabs: () => this.tabs,
    bookmarks: () => this.bookmarks,
    engineLabel: () => this.engineLabel,
  });
  readonly find = new ChromeFind(() => this.#life.live);
  readonly tabSearch = new TabSearch(this.#life);
  readonly panels = new Panels();
  readonly permissions = new SitePermissions(this.#life, () => this.activeTab);
  readonly split = new SplitView(this.#life);
  readonly saveOffer = new SaveOffer(this.#life);
  readonly fillRefusal = new FillRefusal();
  readonly downloads = new DownloadChips(this.#life);

  // Window and settings
  info = $state.raw<WindowInfo | null>(null);
  engineLabel = $state('');
  chromeBehaviour = $state<ChromeBehaviour>('always');
  showBookmarksBar = $state(false);

  // Bookmarks
  bookmarks = $state.raw<Bookmark[]>([]);
  folders = $state.raw<BookmarkFolder[]>([]);

  // Crash record
  /**
   * The crash banner shows here: the previous run did not end cleanly and this window is one of
   * the start's (not one opened later in the run), as the native side says.
   */
  crashBanner = $state(false);
  crashDismissed = $state(false);
  /**
   * The crashed run's tabs were reopened at start and are this window's to speak of: never in a
   * private window, which keeps nothing, and no longer once the history was cleared.
   */
  tabsRestored = $state(false);
  /** How many tabs of the crashed run were kept aside for the banner to reopen (0: none). */
  keptTabs = $state(0);

  // Pointer, focus, zoom
  pointerOver = $state(false);
  focused = $state(true);
  /** The window fills the screen as the desktop maximizes it (its Maximize button restores it). */
  maximized = $state(false);
  /** Raised after every zoom action; the PDF bar reads the zoom again when it changes. */
  zoomToken = $state(0);

  readonly pageBookmark: Bookmark | null = $derived(
    this.activeTab ? (this.bookmarks.find((b) => b.url === this.activeTab!.url) ?? null) : null,
  );
  readonly canBookmark: boolean = $derived(
    this.activeTab !== null && this.activeTab.target.kind === 'web' && this.activeTab.url !== '',
  );
  readonly modifierSymbol: string = $derived(this.info?.platform === 'macos' ? '⌘' : 'Alt');

  readonly collapsed: boolean = $derived(
    this.chromeBehaviour === 'autoHide' &&
      !this.pointerOver &&
      !this.address.editing &&
      !this.find.open &&
      !this.activeTab?.pdf &&
      this.permissions.prompts.length === 0 &&
      !this.downloads.busy &&
      !this.tabSearch.open,
  );

  readonly label: string;
  #theme: Pick<ThemeStore, 'force' | 'reread'>;

  constructor(label: string, options: { theme?: Pick<ThemeStore, 'force' | 'reread'> } = {}) {
    this.label = label;
    this.#theme = options.theme ?? documentTheme;
  }

  // The tab list is read everywhere; these are its short names.
  get tabs(): Tab[] {
    return this.tabList.tabs;
  }
  get activeId(): string | null {
    return this.tabList.activeId;
  }
  get activeTab(): Tab | null {
    return this.tabList.active;
  }

  #guard<A>(fn: (answer: A) => void): (answer: A) => void {
    return this.#life.guard(fn);
  }

  // ---- Start-up -----------------------------------------------------------------------------

  /** The start-up handshake and the listeners; answers the teardown for unmount. */
  start(options: ChromeStartOptions = {}): () => void {
    this.#life.live = true;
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
      attach('permission-requested', () => this.permissions.bump()),
      attach('permission-changed', () => this.permissions.bump()),
      attach('password-save-offer', (r) => this.saveOffer.receive(r.payload)),
      attach('login-not-filled', (r) => this.fillRefusal.receive(r.payload)),
      attach('window-focus-changed', (r) => (this.focused = r.payload === true)),
      attach('window-maximized-changed', (r) => (this.maximized = r.payload === true)),
      followFieldCaret(),
    );

    // Ready is reported once, whichever comes first: bui_complete answering true or the
    // bui-completed event. Setup may still be open in its own window when this window starts.
    let readySent = false;
    const reportReady = () => {
      if (readySent || !this.#life.live) return;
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
      if (!buiListening || !this.#life.live) return;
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
      if (this.#life.live) void askComplete();
    });

    this.#readBookmarks();
    stops.push(attach('bookmarks-changed', () => this.#readBookmarks()));
    this.downloads.read();
    stops.push(attach('downloads-changed', () => this.downloads.read()));
    this.#readSettings();
    stops.push(attach('settings-changed', () => this.#readSettings()));
    commands.crash_banner().then(
      this.#guard((shown) => {
        this.crashBanner = shown === true;
        if (this.crashBanner) {
          this.#readReopened();
          this.#readKeptTabs();
        }
      }),
      logFailure('crash state:'),
    );
    // Kept tabs reopened or let go in another window, or gone with the history, are no longer
    // offered in this one.
    stops.push(
      attach('crashed-session-changed', () => {
        if (!this.crashBanner) return;
        this.#readReopened();
        this.#readKeptTabs(true);
      }),
    );
    this.permissions.readPrompts();

    return () => {
      this.#life.live = false;
      for (const stop of stops) stop();
      this.find.stop();
      this.downloads.stop();
    };
  }

  // Reads run side by side on the native side, so an older answer can arrive after a newer
  // one: only the answer of the latest read of each list is taken.
  #bookmarkReads = 0;
  #folderReads = 0;

  #readBookmarkList() {
    const read = ++this.#bookmarkReads;
    commands.get_bookmarks().then(
      this.#guard((list) => {
        if (read === this.#bookmarkReads) this.bookmarks = distinctById(list);
      }),
      logFailure('bookmarks:'),
    );
  }

  #readBookmarks() {
    this.#readBookmarkList();
    const read = ++this.#folderReads;
    commands.get_bookmark_folders().then(
      this.#guard((list) => {
        if (read === this.#folderReads) this.folders = distinctById(list);
      }),
      logFailure('bookmark folders:'),
    );
  }

  #readSettings() {
    commands.get_browser_settings().then(
      this.#guard((settings) => {
        this.engineLabel = settings.searchEngines.find((e) => e.value === settings.searchEngine)?.label ?? '';
        this.chromeBehaviour = settings.chromeBehaviour;
        this.showBookmarksBar = settings.showBookmarksBar;
      }),
      logFailure('settings:'),
    );
  }

  // ---- Tabs ---------------------------------------------------------------------------------

  // The address field takes the keys on a New Tab page only after the user's own new-tab or
  // new-window action: a tab list that changes for any other reason (a tab a page opened, and
  // closed again) never takes the keys from where the user types, the find bar or the vault.
  /** The window has shown a tab: its first one was the new window's. */
  #firstTabShown = false;
  /** The tab the user's new-tab action opened, until it comes to the front. */
  #awaitedNewTab: string | null = null;

  /** Takes a whole tab list; every part that follows the active tab hears of a change. */
  applyTabs(list: Tab[]) {
    const before = this.activeId;
    this.tabList.apply(list);
    const changed = this.activeId !== before;
    if (changed) this.fillRefusal.dismiss();
    const active = this.activeTab;
    if (active && !this.#firstTabShown) {
      this.#firstTabShown = true;
      this.#newTabShown(active.id, false);
    } else if (active && active.id === this.#awaitedNewTab) {
      this.#newTabShown(active.id);
    } else if (this.#awaitedNewTab !== null && this.tabs.some((t) => t.id === this.#awaitedNewTab)) {
      // Another tab came to the front instead: the new tab's field takes no keys.
      this.#awaitedNewTab = null;
      noFieldTakesKeys();
    }
    this.permissions.activeChanged(changed);
    if (changed && this.find.open) this.find.status();
    this.split.reconcile(this.tabs, this.activeTab);
  }

  openPopup(request: PopupRequest) {
    const url = resolvePopupUrl(request.url, this.activeTab?.url || undefined);
    commands
      .create_tab(url, request.predecessorVisitId ?? undefined, request.openedBy)
      .catch(logFailure('popup:'));
  }

  /** The user's new-tab action: what they type from now on is the new tab's address field's. */
  newTab() {
    holdKeysForField();
    commands.create_tab(NEW_TAB_ADDRESS).then(
      this.#guard((answer) => {
        const id = (answer as Partial<Tab> | null)?.id;
        if (typeof id !== 'string') return noFieldTakesKeys();
        // The tab list may have shown the tab already, or shows it next.
        if (this.activeId === id) this.#newTabShown(id);
        else if (this.tabs.some((t) => t.id === id)) noFieldTakesKeys();
        else this.#awaitedNewTab = id;
      }),
      (error) => {
        log(error);
        noFieldTakesKeys();
      },
    );
  }

  /** A new tab of the user's came to the front: its New Tab page gives the address field the keys. */
  #newTabShown(id: string, asked = true) {
    this.#awaitedNewTab = null;
    const tab = this.activeTab;
    if (tab?.id === id && showsNewTabPage(tab)) this.address.beginBlank();
    else if (asked) noFieldTakesKeys();
  }

  /** A new window of the user's; when none could be made, the keys typed meanwhile are let go. */
  #newWindow(open: () => Promise<unknown>) {
    open().catch((error) => {
      log(error);
      noFieldTakesKeys();
    });
  }

  openInternalPage(route: Route) {
    commands.create_tab(internalAddress(route)).catch(log);
  }

  /** Goes to the window's tab that shows the internal page, opening one only when none does. */
  showInternalPage(route: Route) {
    const open = tabShowingRoute(this.tabs, route);
    if (open === null) this.openInternalPage(route);
    else if (!open.active) commands.activate_tab(open.id).catch(log);
  }

  /**
   * Opens an address: switches to the given tab, or opens the address's navigation form in a new
   * or the active tab, and leaves editing. Answers false when there was nothing to open (the edit
   * goes on then).
   */
  openAddress(address: string, options: OpenOptions = {}): boolean {
    const newTab = options.newTab ?? false;
    if (options.tabId !== undefined && !newTab) {
      fieldLetsGo();
      commands.activate_tab(options.tabId).catch(log);
      this.address.leave();
      return true;
    }
    const target = navigationTarget(address);
    if (target === '') return false;
    if (newTab) {
      fieldLetsGo();
      commands.create_tab(target).catch(log);
    }
    else if (this.activeTab) commands.navigate_tab(this.activeTab.id, target).catch(log);
    this.address.leave();
    return true;
  }

  openInCurrentTab = (address: string) => {
    this.openAddress(address);
  };

  /** A suggestion row chosen in the address field's panel. */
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
      this.#guard(() => this.#readBookmarkList()),
      logFailure('bookmark:'),
    );
  }

  /** What the side panel's menu rows do. */
  readonly menuActions: MenuActions = {
    openPage: (route) => this.openInternalPage(route),
    run: (action) => this.dispatch(action),
    setPermission: (kind, state) => this.permissions.set(kind, state),
    resetPermissions: () => this.permissions.reset(),
  };

  // ---- Crash banner -------------------------------------------------------------------------

  dismissCrash() {
    this.crashDismissed = true;
  }

  #readReopened() {
    commands.crashed_tabs_reopened().then(
      this.#guard((reopened) => (this.tabsRestored = reopened === true)),
      logFailure('crash state:'),
    );
  }

  #readKeptTabs(changed = false) {
    commands.crashed_session().then(
      this.#guard((kept) => {
        const tabs = kept?.tabs ?? 0;
        // The banner that offered the kept tabs goes with them: it has nothing left to offer.
        if (changed && this.keptTabs > 0 && tabs === 0) this.crashDismissed = true;
        this.keptTabs = tabs;
      }),
      logFailure('crash state:'),
    );
  }

  /** Reopens the crashed run's kept tabs; the native side drops them once they are open. */
  restoreKeptTabs() {
    this.keptTabs = 0;
    commands.restore_crashed_session().catch(logFailure('crash state:'));
  }

  /** The user let the crashed run's tabs go. */
  discardKeptTabs() {
    if (this.keptTabs === 0) return;
    this.keptTabs = 0;
    commands.discard_crashed_session().catch(logFailure('crash state:'));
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
        return this.#newWindow(commands.create_window);
      case 'new-private-window':
        return this.#newWindow(commands.create_private_window);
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
        return this.address.begin();
      case 'zoom-in':
      case 'zoom-out':
      case 'zoom-reset':
        // Raised once the zoom has been applied, so the PDF bar's read shows the new level.
        return void commands
          .zoom_window(action === 'zoom-in' ? 'in' : action === 'zoom-out' ? 'out' : 'reset')
          .then(
            this.#guard(() => this.zoomToken++),
            log,
          );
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
        return this.tabSearch.toggle();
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
