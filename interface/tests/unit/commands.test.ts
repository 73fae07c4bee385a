import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as c from '../../src/frame/commands';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

let bridge: MockBridge;
beforeEach(() => {
  bridge = installMockBridge();
});
afterEach(() => removeMockBridge());

const login = { title: 'T', username: 'u', password: 'p', url: 'https://a.b/' };

// Every function of the command layer: how it is called and what crosses the wire.
const table: [string, () => Promise<unknown>, Record<string, unknown>][] = [
  ['window_info', () => c.window_info(), {}],
  ['get_tabs', () => c.get_tabs(), {}],
  ['browser_ui_ready', () => c.browser_ui_ready(), {}],
  ['bui_complete', () => c.bui_complete(), {}],
  ['complete_bui', () => c.complete_bui(), {}],
  ['previous_run', () => c.previous_run(), {}],
  ['crash_banner', () => c.crash_banner(), {}],
  ['crashed_session', () => c.crashed_session(), {}],
  ['restore_crashed_session', () => c.restore_crashed_session(), {}],
  ['discard_crashed_session', () => c.discard_crashed_session(), {}],
  ['crashed_tabs_reopened', () => c.crashed_tabs_reopened(), {}],
  ['create_window', () => c.create_window(), {}],
  ['create_private_window', () => c.create_private_window(), {}],
  ['set_chrome_height', () => c.set_chrome_height(91.5), { height: 91.5 }],
  ['set_window_theme', () => c.set_window_theme('dark'), { theme: 'dark' }],
  ['set_panel_width', () => c.set_panel_width(0), { width: 0 }],
  ['set_find_height', () => c.set_find_height(46), { height: 46 }],
  ['toggle_fullscreen', () => c.toggle_fullscreen(), {}],
  ['set_keyboard_focus', () => c.set_keyboard_focus('interface'), { target: 'interface' }],
  [
    'set_new_tab_buttons',
    () => c.set_new_tab_buttons([{ x: 1, y: 2, width: 3, height: 4 }]),
    { buttons: [{ x: 1, y: 2, width: 3, height: 4 }] },
  ],
  ['set_keyboard_focus', () => c.set_keyboard_focus('page', 'find'), { target: 'page', field: 'find' }],
  ['set_keyboard_focus', () => c.set_keyboard_focus('field', 'address'), { target: 'field', field: 'address' }],
  ['create_tab', () => c.create_tab('tovrelin//newtab'), { url: 'tovrelin//newtab' }],
  ['create_tab', () => c.create_tab('https://a.b/', 7), { url: 'https://a.b/', predecessorVisitId: 7 }],
  ['create_tab', () => c.create_tab(), {}],
  ['create_tab', () => c.create_tab('https://a.b/', undefined, 'tab-2'), { url: 'https://a.b/', openedBy: 'tab-2' }],
  ['activate_tab', () => c.activate_tab('tab-1'), { tabId: 'tab-1' }],
  ['close_tab', () => c.close_tab('tab-1'), { tabId: 'tab-1' }],
  ['focus_tab', () => c.focus_tab('tab-9'), { tabId: 'tab-9' }],
  ['set_tab_muted', () => c.set_tab_muted('tab-1', true), { tabId: 'tab-1', muted: true }],
  ['move_tab', () => c.move_tab('tab-1', 3), { tabId: 'tab-1', index: 3 }],
  ['begin_tab_drag', () => c.begin_tab_drag('tab-2'), { tabId: 'tab-2' }],
  ['end_tab_drag', () => c.end_tab_drag(), {}],
  ['pending_tab_drag', () => c.pending_tab_drag(), {}],
  ['drop_tab_into_window', () => c.drop_tab_into_window(0), { index: 0 }],
  ['show_tab_menu', () => c.show_tab_menu('tab-1'), { tabId: 'tab-1' }],
  ['toggle_split_view', () => c.toggle_split_view(), {}],
  ['toggle_split_view', () => c.toggle_split_view(''), { tabId: '' }],
  ['toggle_split_view', () => c.toggle_split_view('tab-4'), { tabId: 'tab-4' }],
  ['get_open_tabs', () => c.get_open_tabs(), {}],
  ['get_closed_tabs', () => c.get_closed_tabs(), {}],
  ['reopen_tab', () => c.reopen_tab(), {}],
  ['navigate_tab', () => c.navigate_tab('tab-1', 'cats'), { tabId: 'tab-1', url: 'cats' }],
  ['go_back', () => c.go_back('tab-1'), { tabId: 'tab-1' }],
  ['go_forward', () => c.go_forward('tab-1'), { tabId: 'tab-1' }],
  ['go_home', () => c.go_home('tab-1'), { tabId: 'tab-1' }],
  ['reload_tab', () => c.reload_tab('tab-1'), { tabId: 'tab-1' }],
  ['stop_tab', () => c.stop_tab('tab-1'), { tabId: 'tab-1' }],
  ['zoom_window', () => c.zoom_window('in'), { direction: 'in' }],
  ['get_zoom', () => c.get_zoom(), {}],
  ['print_tab', () => c.print_tab('tab-1'), { tabId: 'tab-1' }],
  ['save_page', () => c.save_page(), {}],
  ['view_source', () => c.view_source(), {}],
  ['view_source_for', () => c.view_source_for('tab-3'), { tabId: 'tab-3' }],
  ['toggle_devtools', () => c.toggle_devtools('tab-1'), { tabId: 'tab-1' }],
  ['find_open', () => c.find_open('needle'), { query: 'needle' }],
  ['find_search', () => c.find_search('needle'), { query: 'needle', caseSensitive: false }],
  ['find_next', () => c.find_next(), {}],
  ['find_previous', () => c.find_previous(), {}],
  ['find_close', () => c.find_close(), {}],
  ['find_status', () => c.find_status(), {}],
  ['get_downloads', () => c.get_downloads(), {}],
  ['open_download', () => c.open_download(4), { id: 4 }],
  ['reveal_download', () => c.reveal_download(4), { id: 4 }],
  ['retry_download', () => c.retry_download(4), { id: 4 }],
  ['control_download', () => c.control_download(4, 'cancel'), { id: 4, action: 'cancel' }],
  ['remove_download', () => c.remove_download(4), { id: 4 }],
  ['clear_downloads', () => c.clear_downloads(), {}],
  ['get_download_dir', () => c.get_download_dir(), {}],
  ['pick_download_dir', () => c.pick_download_dir(), {}],
  ['clear_download_dir', () => c.clear_download_dir(), {}],
  ['get_history', () => c.get_history(), {}],
  ['recent_pages', () => c.recent_pages(8), { limit: 8 }],
  ['remove_visit', () => c.remove_visit('https://a.b/', 1700000000000), { url: 'https://a.b/', visitedAt: 1700000000000 }],
  ['clear_history_since', () => c.clear_history_since(5), { since: 5 }],
  ['clear_history', () => c.clear_history(), {}],
  ['get_bookmarks', () => c.get_bookmarks(), {}],
  ['get_bookmark_folders', () => c.get_bookmark_folders(), {}],
  ['add_bookmark', () => c.add_bookmark('https://a.b/', 'A'), { url: 'https://a.b/', title: 'A', folder: null }],
  ['add_bookmark', () => c.add_bookmark('https://a.b/', 'A', 3), { url: 'https://a.b/', title: 'A', folder: 3 }],
  ['remove_bookmark', () => c.remove_bookmark(2), { id: 2 }],
  ['rename_bookmark', () => c.rename_bookmark(2, 'B'), { id: 2, title: 'B' }],
  ['set_bookmark_url', () => c.set_bookmark_url(2, 'https://c.d/'), { id: 2, url: 'https://c.d/' }],
  ['move_bookmark', () => c.move_bookmark(2, null), { id: 2, folder: null }],
  ['reorder_bookmark', () => c.reorder_bookmark(2, 0), { id: 2, index: 0 }],
  ['create_bookmark_folder', () => c.create_bookmark_folder('F'), { name: 'F', parent: null }],
  ['create_bookmark_folder', () => c.create_bookmark_folder('F', 1), { name: 'F', parent: 1 }],
  ['rename_bookmark_folder', () => c.rename_bookmark_folder(1, 'G'), { id: 1, name: 'G' }],
  ['delete_bookmark_folder', () => c.delete_bookmark_folder(1), { id: 1 }],
  ['move_bookmark_folder', () => c.move_bookmark_folder(1, null), { id: 1, parent: null }],
  ['pick_bookmarks_file', () => c.pick_bookmarks_file(), {}],
  ['pick_bookmarks_export_path', () => c.pick_bookmarks_export_path(), {}],
  ['find_browser_bookmarks', () => c.find_browser_bookmarks(), {}],
  ['import_found_bookmarks', () => c.import_found_bookmarks('/x/Bookmarks'), { path: '/x/Bookmarks' }],
  ['get_browser_settings', () => c.get_browser_settings(), {}],
  ['set_search_engine', () => c.set_search_engine('duckDuckGo'), { engine: 'duckDuckGo' }],
  ['set_startup', () => c.set_startup('restore'), { startup: 'restore' }],
  ['set_chrome_behaviour', () => c.set_chrome_behaviour('autoHide'), { behaviour: 'autoHide' }],
  ['set_homepage', () => c.set_homepage(null), { homepage: null }],
  ['set_homepage', () => c.set_homepage('https://a.b/'), { homepage: 'https://a.b/' }],
  ['set_default_zoom', () => c.set_default_zoom(1.25), { zoom: 1.25 }],
  ['set_new_tab_recents', () => c.set_new_tab_recents(false), { show: false }],
  ['set_show_bookmarks_bar', () => c.set_show_bookmarks_bar(true), { show: true }],
  ['set_memory_saver', () => c.set_memory_saver(true), { enabled: true }],
  ['set_energy_saver', () => c.set_energy_saver(false), { enabled: false }],
  ['set_autofill', () => c.set_autofill(true), { enabled: true }],
  ['set_password_save_offers', () => c.set_password_save_offers(false), { enabled: false }],
  ['permission_prompts', () => c.permission_prompts(), {}],
  ['answer_permission', () => c.answer_permission(12, 'allow_once'), { id: 12, answer: 'allow_once' }],
  ['site_permissions', () => c.site_permissions('https://a.b'), { origin: 'https://a.b' }],
  ['tab_site_permissions', () => c.tab_site_permissions('tab-1'), { tabId: 'tab-1' }],
  ['set_site_permission', () => c.set_site_permission('https://a.b', 'camera', 'ask'), { origin: 'https://a.b', kind: 'camera', state: 'ask' }],
  ['reset_site_permissions', () => c.reset_site_permissions('https://a.b'), { origin: 'https://a.b' }],
  ['reset_all_site_permissions', () => c.reset_all_site_permissions(), {}],
  ['permission_sites', () => c.permission_sites(), {}],
  ['account_status', () => c.account_status(), {}],
  ['begin_login', () => c.begin_login(), {}],
  ['cancel_login', () => c.cancel_login(), {}],
  ['sign_out', () => c.sign_out(), {}],
  ['open_kestrany_id_home', () => c.open_kestrany_id_home(), {}],
  ['vault_snapshot', () => c.vault_snapshot(), {}],
  ['vault_unlock', () => c.vault_unlock(), {}],
  ['vault_begin_enrollment', () => c.vault_begin_enrollment(), {}],
  ['vault_poll_enrollment', () => c.vault_poll_enrollment(), {}],
  ['vault_restart_enrollment', () => c.vault_restart_enrollment(), {}],
  ['vault_lock', () => c.vault_lock(), {}],
  ['vault_sync', () => c.vault_sync(), {}],
  ['vault_touch', () => c.vault_touch(), {}],
  ['vault_set_auto_lock', () => c.vault_set_auto_lock(15), { minutes: 15 }],
  ['vault_search', () => c.vault_search('bank'), { query: 'bank' }],
  ['vault_reveal', () => c.vault_reveal('item-1', 'password'), { itemId: 'item-1', field: 'password' }],
  ['vault_add_item', () => c.vault_add_item(login), login],
  ['vault_open_home', () => c.vault_open_home(), {}],
  ['get_update_state', () => c.get_update_state(), {}],
  ['check_for_updates', () => c.check_for_updates(), {}],
  ['install_update', () => c.install_update(), {}],
  ['set_update_auto_check', () => c.set_update_auto_check(true), { enabled: true }],
  ['skip_update_version', () => c.skip_update_version('1.2.0'), { version: '1.2.0' }],
  ['forget_skipped_update', () => c.forget_skipped_update(), {}],
  ['whats_new_release', () => c.whats_new_release(), {}],
  ['whats_new_state', () => c.whats_new_state(), {}],
  ['mark_whats_new_seen', () => c.mark_whats_new_seen(), {}],
];

describe('command layer', () => {
  it.each(table)('%s sends its arguments as the native side reads them', async (cmd, run, args) => {
    bridge.handle(cmd, () => null);
    await run();
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it('covers every function it exports', () => {
    const exported = Object.keys(c).filter((k) => k !== 'call').sort();
    const tested = [...new Set(table.map(([cmd]) => cmd))].sort();
    expect(tested).toEqual(exported);
  });

  it('returns the answer unchanged', async () => {
    const tabs = [{ id: 'tab-1', title: '<b>x</b>', target: { kind: 'web', url: 'https://a.b/' } }];
    bridge.reply('get_tabs', tabs);
    await expect(c.get_tabs()).resolves.toEqual(tabs);
    bridge.reply('bui_complete', false);
    await expect(c.bui_complete()).resolves.toBe(false);
  });

  it('rejects with the native text as a plain string', async () => {
    bridge.fail('activate_tab', 'unknown tab id');
    const failure = await c.activate_tab('tab-404').catch((e: unknown) => e);
    expect(failure).toBe('unknown tab id');
  });

  it('rejects with a text when the bridge is missing, never throwing at the call', async () => {
    removeMockBridge();
    let promise: Promise<unknown> | undefined;
    expect(() => (promise = c.get_tabs())).not.toThrow();
    await expect(promise).rejects.toBe('the native bridge is not available');
  });

  it('keeps calls independent: answers settle in their own order', async () => {
    const held = bridge.hold('get_zoom');
    bridge.reply('get_tabs', []);
    const first = c.get_zoom();
    const second = c.get_tabs();
    await expect(second).resolves.toEqual([]);
    held[0].resolve(1.1);
    await expect(first).resolves.toBe(1.1);
  });
});
