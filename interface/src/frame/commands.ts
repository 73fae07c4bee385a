// The command layer: one function per native command the interface calls. Each sends the
// command's camelCase arguments and returns the answer unchanged; nothing is retried, cached or
// converted. A parameter left out is sent as an absent key (undefined does not serialise).
import { bridge } from './bridge';
import type {
  AccountStatus,
  Bookmark,
  BookmarkFolder,
  BrowserSettings,
  ChromeBehaviour,
  ClosedTab,
  CrashedSession,
  Download,
  FindState,
  FoundBookmarks,
  HistoryEntry,
  ItemSummary,
  NewLogin,
  OpenTab,
  PendingTabDrag,
  PermissionAnswer,
  PermissionDecision,
  PermissionPrompt,
  PermissionRecord,
  PreviousRun,
  SearchEngine,
  Startup,
  Tab,
  TabSitePermissions,
  UiReadyAnswer,
  UpdateState,
  VaultSnapshot,
  ViewSource,
  WhatsNewRelease,
  WhatsNewState,
  WindowInfo,
} from './types';

/** Calls a command by name. A missing bridge rejects like any failed command, with a text. */
export function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

// Start-up and windows
export const window_info = () => call<WindowInfo>('window_info');
export const get_tabs = () => call<Tab[]>('get_tabs');
export const browser_ui_ready = () => call<UiReadyAnswer>('browser_ui_ready');
export const bui_complete = () => call<boolean>('bui_complete');
export const complete_bui = () => call<null>('complete_bui');
export const previous_run = () => call<PreviousRun>('previous_run');
export const crash_banner = () => call<boolean>('crash_banner');
export const crashed_session = () => call<CrashedSession | null>('crashed_session');
export const restore_crashed_session = () => call<boolean>('restore_crashed_session');
export const discard_crashed_session = () => call<null>('discard_crashed_session');
export const crashed_tabs_reopened = () => call<boolean>('crashed_tabs_reopened');
export const create_window = () => call<unknown>('create_window');
export const create_private_window = () => call<unknown>('create_private_window');
export const set_chrome_height = (height: number) => call<null>('set_chrome_height', { height });
export const set_window_theme = (theme: 'light' | 'dark') => call<null>('set_window_theme', { theme });
export const set_panel_width = (width: number) => call<null>('set_panel_width', { width });
export const set_find_height = (height: number) => call<null>('set_find_height', { height });
export const toggle_fullscreen = () => call<null>('toggle_fullscreen');
/**
 * A field of the chrome the browser holds typed keys for: the address field, the find bar, the
 * tab search, or the field a tab shown again gives the keys back to.
 */
export type KeysField = 'address' | 'find' | 'tab-search' | 'returned';
/**
 * Gives the window's keyboard to the interface view or to what the active tab shows. "field" and
 * "page" name the field that took the caret or gave the keyboard back: only the keys held for
 * that field go to it.
 */
export const set_keyboard_focus = (
  ...args: [target: 'field' | 'page', field: KeysField] | [target: 'interface' | 'opening' | 'none' | 'caret' | 'no-caret' | 'left' | 'no-page']
) => call<null>('set_keyboard_focus', args.length === 2 ? { target: args[0], field: args[1] } : { target: args[0] });
/** Where the interface draws its new-tab buttons (view coordinates): a press there holds the keys for the new tab. */
export const set_new_tab_buttons = (buttons: { x: number; y: number; width: number; height: number }[]) =>
  call<null>('set_new_tab_buttons', { buttons });

// Tabs
export const create_tab = (url?: string, predecessorVisitId?: number, openedBy?: string) =>
  call<unknown>('create_tab', { url, predecessorVisitId, openedBy });
export const activate_tab = (tabId: string) => call<null>('activate_tab', { tabId });
export const close_tab = (tabId: string) => call<null>('close_tab', { tabId });
export const focus_tab = (tabId: string) => call<null>('focus_tab', { tabId });
export const set_tab_muted = (tabId: string, muted: boolean) =>
  call<null>('set_tab_muted', { tabId, muted });
export const move_tab = (tabId: string, index: number) => call<null>('move_tab', { tabId, index });
export const begin_tab_drag = (tabId: string) => call<null>('begin_tab_drag', { tabId });
export const end_tab_drag = () => call<null>('end_tab_drag');
export const pending_tab_drag = () => call<PendingTabDrag | null>('pending_tab_drag');
export const drop_tab_into_window = (index: number) =>
  call<boolean>('drop_tab_into_window', { index });
export const show_tab_menu = (tabId: string) => call<null>('show_tab_menu', { tabId });
/** "" enters split view with a chooser, a tab id pairs it with the active tab, no argument leaves it. */
export const toggle_split_view = (tabId?: string) => call<boolean>('toggle_split_view', { tabId });
export const get_open_tabs = () => call<OpenTab[]>('get_open_tabs');
export const get_closed_tabs = () => call<ClosedTab[]>('get_closed_tabs');
export const reopen_tab = () => call<null>('reopen_tab');

// Navigation and page tools
export const navigate_tab = (tabId: string, url: string) =>
  call<null>('navigate_tab', { tabId, url });
export const go_back = (tabId: string) => call<null>('go_back', { tabId });
export const go_forward = (tabId: string) => call<null>('go_forward', { tabId });
export const go_home = (tabId: string) => call<null>('go_home', { tabId });
export const reload_tab = (tabId: string) => call<null>('reload_tab', { tabId });
export const stop_tab = (tabId: string) => call<null>('stop_tab', { tabId });
export const zoom_window = (direction: 'in' | 'out' | 'reset') =>
  call<number>('zoom_window', { direction });
export const get_zoom = () => call<number>('get_zoom');
export const print_tab = (tabId: string) => call<null>('print_tab', { tabId });
export const save_page = () => call<null>('save_page');
export const view_source = () => call<null>('view_source');
export const view_source_for = (tabId: string) =>
  call<ViewSource | null>('view_source_for', { tabId });
export const toggle_devtools = (tabId: string) => call<null>('toggle_devtools', { tabId });
export const find_open = (query: string) => call<FindState>('find_open', { query });
export const find_search = (query: string, caseSensitive = false) =>
  call<FindState>('find_search', { query, caseSensitive });
export const find_next = () => call<FindState>('find_next');
export const find_previous = () => call<FindState>('find_previous');
export const find_close = () => call<FindState>('find_close');
export const find_status = () => call<FindState>('find_status');

// Downloads
export const get_downloads = () => call<Download[]>('get_downloads');
export const open_download = (id: number) => call<null>('open_download', { id });
export const reveal_download = (id: number) => call<null>('reveal_download', { id });
export const retry_download = (id: number) => call<null>('retry_download', { id });
export const control_download = (id: number, action: 'pause' | 'resume' | 'cancel') =>
  call<null>('control_download', { id, action });
export const remove_download = (id: number) => call<boolean>('remove_download', { id });
export const clear_downloads = () => call<null>('clear_downloads');
export const get_download_dir = () => call<string | null>('get_download_dir');
export const pick_download_dir = () => call<string | null>('pick_download_dir');
export const clear_download_dir = () => call<null>('clear_download_dir');

// History
export const get_history = () => call<HistoryEntry[]>('get_history');
export const recent_pages = (limit: number) => call<HistoryEntry[]>('recent_pages', { limit });
export const remove_visit = (url: string, visitedAt: number) =>
  call<boolean>('remove_visit', { url, visitedAt });
export const clear_history_since = (since: number) =>
  call<number>('clear_history_since', { since });
export const clear_history = () => call<null>('clear_history');

// Bookmarks
export const get_bookmarks = () => call<Bookmark[]>('get_bookmarks');
export const get_bookmark_folders = () => call<BookmarkFolder[]>('get_bookmark_folders');
export const add_bookmark = (url: string, title: string, folder: number | null = null) =>
  call<Bookmark>('add_bookmark', { url, title, folder });
export const remove_bookmark = (id: number) => call<boolean>('remove_bookmark', { id });
export const rename_bookmark = (id: number, title: string) =>
  call<boolean>('rename_bookmark', { id, title });
export const set_bookmark_url = (id: number, url: string) =>
  call<boolean>('set_bookmark_url', { id, url });
export const move_bookmark = (id: number, folder: number | null) =>
  call<boolean>('move_bookmark', { id, folder });
export const reorder_bookmark = (id: number, index: number) =>
  call<boolean>('reorder_bookmark', { id, index });
export const create_bookmark_folder = (name: string, parent: number | null = null) =>
  call<BookmarkFolder>('create_bookmark_folder', { name, parent });
export const rename_bookmark_folder = (id: number, name: string) =>
  call<boolean>('rename_bookmark_folder', { id, name });
export const delete_bookmark_folder = (id: number) =>
  call<boolean>('delete_bookmark_folder', { id });
export const move_bookmark_folder = (id: number, parent: number | null) =>
  call<boolean>('move_bookmark_folder', { id, parent });
export const pick_bookmarks_file = () => call<number | null>('pick_bookmarks_file');
export const pick_bookmarks_export_path = () => call<number | null>('pick_bookmarks_export_path');
export const find_browser_bookmarks = () => call<FoundBookmarks[]>('find_browser_bookmarks');
export const import_found_bookmarks = (path: string) =>
  call<number>('import_found_bookmarks', { path });

// Settings
export const get_browser_settings = () => call<BrowserSettings>('get_browser_settings');
export const set_search_engine = (engine: SearchEngine) =>
  call<BrowserSettings>('set_search_engine', { engine });
export const set_startup = (startup: Startup) => call<BrowserSettings>('set_startup', { startup });
export const set_chrome_behaviour = (behaviour: ChromeBehaviour) =>
  call<BrowserSettings>('set_chrome_behaviour', { behaviour });
export const set_homepage = (homepage: string | null) =>
  call<BrowserSettings>('set_homepage', { homepage });
export const set_default_zoom = (zoom: number) => call<BrowserSettings>('set_default_zoom', { zoom });
export const set_new_tab_recents = (show: boolean) =>
  call<BrowserSettings>('set_new_tab_recents', { show });
export const set_show_bookmarks_bar = (show: boolean) =>
  call<BrowserSettings>('set_show_bookmarks_bar', { show });
export const set_memory_saver = (enabled: boolean) =>
  call<BrowserSettings>('set_memory_saver', { enabled });
export const set_energy_saver = (enabled: boolean) =>
  call<BrowserSettings>('set_energy_saver', { enabled });
export const set_autofill = (enabled: boolean) => call<BrowserSettings>('set_autofill', { enabled });
export const set_password_save_offers = (enabled: boolean) =>
  call<BrowserSettings>('set_password_save_offers', { enabled });

// Site permissions
export const permission_prompts = () => call<PermissionPrompt[]>('permission_prompts');
export const answer_permission = (id: number, answer: PermissionAnswer) =>
  call<null>('answer_permission', { id, answer });
export const site_permissions = (origin: string) =>
  call<PermissionRecord[]>('site_permissions', { origin });
export const tab_site_permissions = (tabId: string) =>
  call<TabSitePermissions>('tab_site_permissions', { tabId });
export const set_site_permission = (origin: string, kind: string, state: PermissionDecision) =>
  call<PermissionRecord[]>('set_site_permission', { origin, kind, state });
export const reset_site_permissions = (origin: string) =>
  call<PermissionRecord[]>('reset_site_permissions', { origin });
export const reset_all_site_permissions = () => call<number>('reset_all_site_permissions');
export const permission_sites = () => call<string[]>('permission_sites');

// Account
/** `retry`: the user asked again, so a declined keyring unlock prompt may be raised again. */
export const account_status = (retry = false) =>
  call<AccountStatus>('account_status', retry ? { retry } : {});
export const begin_login = () => call<null>('begin_login');
export const cancel_login = () => call<null>('cancel_login');
export const sign_out = () => call<null>('sign_out');
export const open_kestrany_id_home = () => call<null>('open_kestrany_id_home');

// Vault
/** `retry`: as for `account_status`. */
export const vault_snapshot = (retry = false) =>
  call<VaultSnapshot>('vault_snapshot', retry ? { retry } : {});
export const vault_unlock = () => call<VaultSnapshot>('vault_unlock');
export const vault_begin_enrollment = () => call<VaultSnapshot>('vault_begin_enrollment');
export const vault_poll_enrollment = () => call<VaultSnapshot>('vault_poll_enrollment');
export const vault_restart_enrollment = () => call<VaultSnapshot>('vault_restart_enrollment');
export const vault_lock = () => call<VaultSnapshot>('vault_lock');
export const vault_sync = () => call<VaultSnapshot>('vault_sync');
export const vault_touch = () => call<null>('vault_touch');
export const vault_set_auto_lock = (minutes: number) =>
  call<VaultSnapshot>('vault_set_auto_lock', { minutes });
export const vault_search = (query: string) => call<ItemSummary[]>('vault_search', { query });
export const vault_reveal = (itemId: string, field: string) =>
  call<string | null>('vault_reveal', { itemId, field });
/** The caller's object is the argument object. */
export const vault_add_item = (login: NewLogin) =>
  call<VaultSnapshot>('vault_add_item', login as unknown as Record<string, unknown>);
export const vault_open_home = () => call<null>('vault_open_home');

// Updates
export const get_update_state = () => call<UpdateState>('get_update_state');
export const check_for_updates = () => call<UpdateState>('check_for_updates');
export const install_update = () => call<UpdateState>('install_update');
export const set_update_auto_check = (enabled: boolean) =>
  call<UpdateState>('set_update_auto_check', { enabled });
export const skip_update_version = (version: string) =>
  call<UpdateState>('skip_update_version', { version });
export const forget_skipped_update = () => call<UpdateState>('forget_skipped_update');

// What's new
export const whats_new_release = () => call<WhatsNewRelease>('whats_new_release');
export const whats_new_state = () => call<WhatsNewState>('whats_new_state');
export const mark_whats_new_seen = () => call<WhatsNewState>('mark_whats_new_seen');
