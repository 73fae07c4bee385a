// How the mock bridge answers the browser chrome's start-up, unless a test says otherwise.

export const settings = (over: Record<string, unknown> = {}) => ({
  searchEngine: 'google',
  chromeBehaviour: 'always',
  showBookmarksBar: false,
  searchEngines: [{ value: 'google', label: 'Google' }],
  ...over,
});

export function replies(over: Record<string, unknown> = {}): Record<string, unknown> {
  const answers: Record<string, unknown> = {
    window_info: { kind: 'main', chrome: 'full', isPrivate: false, platform: 'linux' },
    get_tabs: [],
    bui_complete: true,
    browser_ui_ready: 'fresh',
    get_bookmarks: [],
    get_bookmark_folders: [],
    get_downloads: [],
    get_browser_settings: settings(),
    crash_banner: false,
    crashed_session: null,
    crashed_tabs_reopened: false,
    permission_prompts: [],
    tab_site_permissions: { origin: null, records: [] },
    get_history: [],
    account_status: { signedIn: false, userId: null, email: null, expiresAt: null, profile: null },
  };
  for (const cmd of ['set_chrome_height', 'activate_tab', 'create_tab', 'navigate_tab', 'close_tab', 'move_tab',
    'begin_tab_drag', 'end_tab_drag', 'pending_tab_drag', 'set_tab_muted', 'show_tab_menu', 'go_back',
    'reload_tab', 'stop_tab', 'add_bookmark', 'remove_bookmark', 'create_window']) {
    answers[cmd] = null;
  }
  return { ...answers, ...over };
}

