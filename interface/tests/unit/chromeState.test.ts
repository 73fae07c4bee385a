import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from 'vitest';
import type { Theme } from '../../src/design/theme';
import { ChromeState, resolvePopupUrl } from '../../src/chrome/chromeState.svelte';
import { useClock } from '../../src/frame/clock';
import { canStep, findCountText } from '../../src/chrome/find.svelte';
import { siteName } from '../../src/chrome/fillRefusal.svelte';
import type { ClosedTab, Download, FindState, PermissionPrompt, Tab } from '../../src/frame/types';
import { createManualClock, type ManualClock } from '../support/manualClock';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';
import { tab } from '../support/tabs';

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

const settings = (over: Record<string, unknown> = {}) => ({
  searchEngine: 'duckDuckGo',
  chromeBehaviour: 'always',
  showBookmarksBar: false,
  searchEngines: [
    { value: 'google', label: 'Google' },
    { value: 'duckDuckGo', label: 'DuckDuckGo' },
  ],
  ...over,
});

let bridge: MockBridge;
let clock: ManualClock;
let restoreClock: () => void;
let theme: { force: Mock<(t: Theme) => void>; reread: Mock<() => void> };
const stops: (() => void)[] = [];

function answerStartUp(b: MockBridge, over: Record<string, unknown> = {}) {
  const replies: Record<string, unknown> = {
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
    ...over,
  };
  for (const [cmd, value] of Object.entries(replies)) b.reply(cmd, value);
}

function started(label = 'main'): ChromeState {
  const state = new ChromeState(label, { theme });
  stops.push(state.start());
  return state;
}

beforeEach(() => {
  bridge = installMockBridge();
  clock = createManualClock();
  restoreClock = useClock(clock);
  theme = { force: vi.fn<(t: Theme) => void>(), reread: vi.fn<() => void>() };
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  stops.splice(0).forEach((stop) => stop());
  restoreClock();
  removeMockBridge();
});

describe('start-up handshake', () => {
  it('asks window info and tabs first, and bui_complete only once its listener is in place', async () => {
    answerStartUp(bridge);
    let listenersWhenAsked = -1;
    bridge.handle('bui_complete', () => {
      listenersWhenAsked = bridge.listenerCount('bui-completed', 'window');
      return true;
    });
    started();
    await settle();
    expect(bridge.calls.slice(0, 2).map((c) => c.cmd)).toEqual(['window_info', 'get_tabs']);
    expect(listenersWhenAsked).toBe(1);
    for (const event of ['tabs-changed', 'popup-requested', 'shortcut', 'find-changed', 'permission-requested',
      'permission-changed', 'password-save-offer', 'login-not-filled', 'window-focus-changed', 'bookmarks-changed',
      'downloads-changed', 'settings-changed']) {
      expect(bridge.listenerCount(event, 'window'), event).toBe(1);
    }
  });

  it('reports ready once when setup is complete, then reads the tab list again', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(1);
    const order = bridge.calls.map((c) => c.cmd);
    expect(order.lastIndexOf('get_tabs')).toBeGreaterThan(order.indexOf('browser_ui_ready'));

    bridge.emit('bui-completed');
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(1);
    expect(theme.reread).toHaveBeenCalledTimes(1);
    expect(state.info?.platform).toBe('linux');
  });

  it('waits for bui-completed while setup is still open', async () => {
    answerStartUp(bridge, { bui_complete: false });
    started();
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(0);
    bridge.emit('bui-completed');
    bridge.emit('bui-completed');
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(1);
    expect(bridge.callsOf('get_tabs')).toHaveLength(2);
  });

  it('sends ready once when the event overtakes a bui_complete answering true', async () => {
    answerStartUp(bridge);
    const held = bridge.hold('bui_complete');
    started();
    await settle();
    bridge.emit('bui-completed');
    await settle();
    held[0].resolve(true);
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(1);
  });

  it('abandons the ready report at unmount and drops answers that arrive after it', async () => {
    answerStartUp(bridge);
    const ready = bridge.hold('browser_ui_ready');
    const tabs = bridge.hold('get_tabs');
    const state = new ChromeState('main', { theme });
    const stop = state.start();
    await settle();
    stop();
    ready[0].resolve('fresh');
    tabs[0].resolve([tab('tab-1', { active: true })]);
    await settle();
    expect(bridge.callsOf('get_tabs')).toHaveLength(1);
    expect(state.tabs).toEqual([]);
    expect(bridge.listenerCount('tabs-changed')).toBe(0);
    expect(bridge.listenerCount('bui-completed')).toBe(0);
  });

  it('still asks bui_complete when its listener cannot be registered', async () => {
    answerStartUp(bridge);
    const listen = bridge.listen;
    bridge.listen = (event, handler, scope) =>
      event === 'bui-completed' ? Promise.reject('listener refused') : listen(event, handler, scope);
    started();
    await settle();
    expect(bridge.callsOf('browser_ui_ready')).toHaveLength(1);
  });

  it('forces the dark theme in a private window and reads settings, crash state and prompts', async () => {
    answerStartUp(bridge, {
      window_info: { kind: 'incognito', chrome: 'full', isPrivate: true, platform: 'macos' },
      crash_banner: true,
      get_browser_settings: settings({ chromeBehaviour: 'autoHide', showBookmarksBar: true }),
    });
    const state = started('window-2');
    await settle();
    expect(theme.force).toHaveBeenCalledWith('dark');
    expect(state.crashBanner).toBe(true);
    expect(state.engineLabel).toBe('DuckDuckGo');
    expect(state.chromeBehaviour).toBe('autoHide');
    expect(state.showBookmarksBar).toBe(true);
    expect(state.modifierSymbol).toBe('⌘');
    expect(bridge.callsOf('permission_prompts')).toHaveLength(1);
  });

  it('asks for the tabs kept aside only after an unclean run, and reopens or drops them once', async () => {
    answerStartUp(bridge);
    started();
    await settle();
    expect(bridge.callsOf('crashed_session')).toHaveLength(0);

    answerStartUp(bridge, { crash_banner: true, crashed_session: { windows: 1, tabs: 3 } });
    bridge.reply('restore_crashed_session', true);
    bridge.reply('discard_crashed_session', null);
    const state = started('window-3');
    await settle();
    expect(bridge.callsOf('crashed_session')).toHaveLength(1);
    expect(state.keptTabs).toBe(3);
    state.restoreKeptTabs();
    expect(state.keptTabs).toBe(0);
    state.discardKeptTabs();
    await settle();
    expect(bridge.callsOf('restore_crashed_session')).toHaveLength(1);
    expect(bridge.callsOf('discard_crashed_session')).toHaveLength(0);
  });

  it('says the crashed tabs are open again only where the native side says so, and not after a clear', async () => {
    answerStartUp(bridge, {
      crash_banner: true,
      get_browser_settings: settings({ startup: 'restore' }),
      crashed_tabs_reopened: true,
    });
    const state = started('main');
    await settle();
    expect(state.tabsRestored).toBe(true);
    // The history was cleared: the crashed run's tabs are no longer the banner's to speak of.
    bridge.reply('crashed_tabs_reopened', false);
    bridge.emit('crashed-session-changed');
    await settle();
    expect(state.tabsRestored).toBe(false);

    // A private window keeps nothing, whatever the startup setting.
    answerStartUp(bridge, {
      window_info: { kind: 'incognito', chrome: 'full', isPrivate: true, platform: 'linux' },
      crash_banner: true,
      get_browser_settings: settings({ startup: 'restore' }),
      crashed_tabs_reopened: false,
    });
    const privateWindow = started('window-5');
    await settle();
    expect(privateWindow.crashBanner).toBe(true);
    expect(privateWindow.tabsRestored).toBe(false);
  });

  it('drops the offer once another window has answered it', async () => {
    answerStartUp(bridge, { crash_banner: true, crashed_session: { windows: 1, tabs: 3 } });
    const state = started('window-4');
    await settle();
    expect(state.keptTabs).toBe(3);
    bridge.reply('crashed_session', null);
    bridge.emit('crashed-session-changed');
    await settle();
    expect(bridge.callsOf('crashed_session')).toHaveLength(2);
    expect(state.keptTabs).toBe(0);
  });

  it('re-reads on the change events', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    bridge.reply('get_browser_settings', settings({ searchEngine: 'nothing-known' }));
    bridge.emit('settings-changed');
    bridge.emit('bookmarks-changed');
    bridge.emit('downloads-changed');
    await settle();
    expect(state.engineLabel).toBe('');
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
    expect(bridge.callsOf('get_bookmark_folders')).toHaveLength(2);
    expect(bridge.callsOf('get_downloads')).toHaveLength(2);
  });
});

describe('tab list', () => {
  it('keeps the previous active id for a list without an active entry', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true }), tab('tab-2')] });
    const state = started();
    await settle();
    expect(state.activeTab?.id).toBe('tab-1');
    bridge.emit('tabs-changed', [tab('tab-1'), tab('tab-2')]);
    expect(state.activeId).toBe('tab-1');
    bridge.emit('tabs-changed', [tab('tab-2')]);
    expect(state.activeId).toBe('tab-1');
    expect(state.activeTab).toBeNull();
  });

  it('re-reads the site permissions when the active tab changes, keeping only the newest answer', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    const reads = bridge.hold('tab_site_permissions');
    state.applyTabs([tab('tab-1', { active: true }), tab('tab-2')]);
    state.applyTabs([tab('tab-1'), tab('tab-2', { active: true })]);
    expect(reads.map((r) => r.args)).toEqual([{ tabId: 'tab-1' }, { tabId: 'tab-2' }]);
    const record = (state: string) => ({ kind: 'camera', label: 'Camera', state, defaultState: 'ask' });
    reads[1].resolve({ origin: 'https://tab-2.example', records: [record('block')] });
    await settle();
    reads[0].resolve({ origin: 'https://tab-1.example', records: [record('ask')] });
    await settle();
    expect(state.permissions.origin).toBe('https://tab-2.example');
    expect(state.permissions.sentence).toBe('Permissions set: Camera Blocked');
  });

  it('re-reads them when the active tab moves on to another site, showing nothing of the old one meanwhile', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    const reads = bridge.hold('tab_site_permissions');
    const record = { kind: 'camera', label: 'Camera', state: 'block', defaultState: 'ask' };
    state.applyTabs([tab('tab-1', { active: true, url: 'https://bank.example/login' })]);
    reads[0].resolve({ origin: 'https://bank.example', records: [record] });
    await settle();
    expect(state.permissions.origin).toBe('https://bank.example');

    // Another page of the same site keeps the decisions and reads nothing.
    state.applyTabs([tab('tab-1', { active: true, url: 'https://bank.example/account' })]);
    expect(reads).toHaveLength(1);

    state.applyTabs([tab('tab-1', { active: true, url: 'https://other.example/' })]);
    expect(reads.map((r) => r.args)).toEqual([{ tabId: 'tab-1' }, { tabId: 'tab-1' }]);
    expect(state.permissions.origin).toBeNull();
    expect(state.permissions.records).toEqual([]);
    reads[1].resolve({ origin: 'https://other.example', records: [] });
    await settle();
    expect(state.permissions.origin).toBe('https://other.example');
  });
});

describe('popups', () => {
  it.each([
    ['/path?q=1', 'https://a.b/x/y', 'https://a.b/path?q=1'],
    ['//other.host/p', 'https://a.b/', 'https://other.host/p'],
    ['/path', undefined, '/path'],
    ['/path', 'tovrelin//history', '/path'],
    ['https://c.d/', 'https://a.b/', 'https://c.d/'],
    ['relative', 'https://a.b/x/', 'relative'],
  ])('%j on %j opens %j', (url, active, expected) => {
    expect(resolvePopupUrl(url, active)).toBe(expected);
  });

  it('opens in a new tab with the visit id, leaving out a null one', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true, url: 'https://a.b/page' })] });
    bridge.reply('create_tab', null);
    started();
    await settle();
    bridge.emit('popup-requested', { url: '/next', predecessorVisitId: 42 });
    bridge.emit('popup-requested', { url: 'https://c.d/', predecessorVisitId: null });
    expect(bridge.callsOf('create_tab')).toEqual([
      { url: 'https://a.b/next', predecessorVisitId: 42 },
      { url: 'https://c.d/' },
    ]);
  });
});

describe('actions', () => {
  const three = [tab('tab-1'), tab('tab-2', { active: true }), tab('tab-3')];

  async function withTabs(list: Tab[]) {
    answerStartUp(bridge, { get_tabs: list });
    for (const cmd of ['activate_tab', 'create_tab', 'stop_tab', 'find_close', 'find_open', 'zoom_window', 'reopen_tab', 'close_tab', 'set_keyboard_focus']) {
      bridge.reply(cmd, null);
    }
    const state = started();
    await settle();
    bridge.calls.length = 0;
    return state;
  }

  it.each([
    ['jump-tab-1', [{ cmd: 'activate_tab', args: { tabId: 'tab-1' } }]],
    ['jump-tab-9', [{ cmd: 'activate_tab', args: { tabId: 'tab-3' } }]],
    ['jump-tab-5', []],
    ['next-tab', [{ cmd: 'activate_tab', args: { tabId: 'tab-3' } }]],
    ['prev-tab', [{ cmd: 'activate_tab', args: { tabId: 'tab-1' } }]],
    // The keys typed from now on wait for the new tab's field.
    ['new-tab', [{ cmd: 'set_keyboard_focus', args: { target: 'opening' } }, { cmd: 'create_tab', args: { url: 'tovrelin//newtab' } }]],
    ['reopen-tab', [{ cmd: 'reopen_tab', args: {} }]],
    ['close-tab', [{ cmd: 'close_tab', args: { tabId: 'tab-2' } }]],
    ['stop', [{ cmd: 'stop_tab', args: { tabId: 'tab-2' } }]],
    ['show-settings', [{ cmd: 'create_tab', args: { url: 'tovrelin//settings' } }]],
    ['zoom-out', [{ cmd: 'zoom_window', args: { direction: 'out' } }]],
    ['home-page', []],
    ['jump-tab-0', []],
  ])('%s sends %j', async (action, calls) => {
    const state = await withTabs(three);
    state.dispatch(action);
    expect(bridge.calls).toEqual(calls);
  });

  it('next-tab wraps from the last to the first; with one tab nothing is sent', async () => {
    const state = await withTabs([tab('tab-1'), tab('tab-2', { active: true })]);
    state.dispatch('next-tab');
    expect(bridge.callsOf('activate_tab')).toEqual([{ tabId: 'tab-1' }]);
    state.applyTabs([tab('tab-1', { active: true })]);
    bridge.calls.length = 0;
    state.dispatch('next-tab');
    state.dispatch('prev-tab');
    expect(bridge.callsOf('activate_tab')).toEqual([]);
  });

  it('without an active tab, tab actions send nothing', async () => {
    const state = await withTabs([tab('tab-1')]);
    for (const action of ['close-tab', 'reload', 'stop', 'back', 'forward', 'home', 'print', 'devtools']) state.dispatch(action);
    expect(bridge.calls).toEqual([]);
    state.dispatch('next-tab');
    expect(bridge.callsOf('activate_tab')).toEqual([{ tabId: 'tab-1' }]);
  });

  it('stop closes an open find bar instead of stopping the page', async () => {
    const state = await withTabs(three);
    state.dispatch('find');
    expect(state.find.open).toBe(true);
    state.dispatch('stop');
    expect(state.find.open).toBe(false);
    expect(bridge.calls.map((c) => c.cmd)).toEqual([
      'set_keyboard_focus',
      'find_open',
      'find_status',
      'find_close',
      'set_keyboard_focus',
    ]);
  });

  it('toggle-bookmarks-bar twice before an answer sends the same value twice; the answer sets the flag', async () => {
    const state = await withTabs(three);
    const held = bridge.hold('set_show_bookmarks_bar');
    state.dispatch('toggle-bookmarks-bar');
    state.dispatch('toggle-bookmarks-bar');
    expect(held.map((h) => h.args)).toEqual([{ show: true }, { show: true }]);
    held[0].resolve(settings({ showBookmarksBar: true }));
    await settle();
    expect(state.showBookmarksBar).toBe(true);
    held[1].reject('settings are unavailable');
    await settle();
    expect(state.showBookmarksBar).toBe(true);
  });

  it('zoom actions raise the zoom token; save page and view source log with their prefixes', async () => {
    const state = await withTabs(three);
    bridge.fail('save_page', 'dialog failed');
    bridge.fail('view_source', 'no page');
    state.dispatch('zoom-in');
    state.dispatch('zoom-reset');
    state.dispatch('save-page');
    state.dispatch('view-source');
    await settle();
    expect(state.zoomToken).toBe(2);
    expect(console.error).toHaveBeenCalledWith('save page:', 'dialog failed');
    expect(console.error).toHaveBeenCalledWith('view source:', 'no page');
  });

  it('the shortcut event dispatches against the latest tab list', async () => {
    const state = await withTabs(three);
    bridge.emit('tabs-changed', [tab('tab-9', { active: true })]);
    bridge.emit('shortcut', 'reload');
    expect(bridge.callsOf('reload_tab')).toEqual([{ tabId: 'tab-9' }]);
    expect(state.activeId).toBe('tab-9');
  });

  it('tab-search opens with both lists and closes on the second press', async () => {
    const state = await withTabs(three);
    bridge.reply('get_open_tabs', [{ id: 'tab-1' }]);
    bridge.reply('get_closed_tabs', []);
    state.dispatch('tab-search');
    await settle();
    expect(state.tabSearch.open).toBe(true);
    expect(state.tabSearch.openTabs).toHaveLength(1);
    state.dispatch('tab-search');
    expect(state.tabSearch.open).toBe(false);
  });
});

describe('find', () => {
  it('opens with the kept query at once and searches 120 ms after the last change', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true }), tab('tab-2')] });
    bridge.reply('find_open', { open: true, query: 'old', match_count: 9 });
    bridge.reply('find_search', { open: true, query: 'abc', match_count: 3 });
    bridge.reply('find_status', { open: true, query: 'old', match_count: 1 });
    bridge.reply('find_close', { open: false, query: '', match_count: 0 });
    const state = started();
    await settle();
    state.find.query = 'old';
    state.dispatch('find');
    expect(state.find.focusToken).toBe(1);
    expect(bridge.callsOf('find_open')).toEqual([{ query: 'old' }]);
    expect(bridge.callsOf('find_status')).toHaveLength(1);
    for (const text of ['a', 'ab', 'abc']) {
      clock.advance(100);
      state.find.setQuery(text);
    }
    clock.advance(119);
    expect(bridge.callsOf('find_search')).toEqual([]);
    clock.advance(1);
    expect(bridge.callsOf('find_search')).toEqual([{ query: 'abc', caseSensitive: false }]);
    await settle();
    expect(state.find.result?.match_count).toBe(3);

    // Switching tabs asks the status; a pushed state is taken as it comes.
    bridge.emit('tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    await settle();
    expect(state.find.result?.match_count).toBe(1);
    bridge.emit('find-changed', { open: true, query: 'abc', match_count: 7 });
    expect(state.find.result?.match_count).toBe(7);

    // Closing within the pause sends no search; the query is kept for the next opening.
    state.find.setQuery('abcd');
    state.dispatch('stop');
    clock.advance(500);
    expect(bridge.callsOf('find_search')).toHaveLength(1);
    expect(bridge.callsOf('stop_tab')).toEqual([]);
    await settle();
    expect(state.find.result?.open).toBe(false);
    expect(state.find.query).toBe('abcd');
  });

  it.each([
    [null, 'abc', ''],
    [{ open: false, support: 'supported', match_count: 4, current_match: 1 }, 'abc', ''],
    [{ open: true, support: 'unsupported', match_count: 0, current_match: 0 }, '', 'Not available here'],
    [{ open: true, support: 'unavailable', match_count: 0, current_match: 0 }, 'abc', 'Page not responding'],
    [{ open: true, support: 'pdf', match_count: 0, current_match: 0 }, 'Quarterly', 'The find bar can’t search a PDF.'],
    [{ open: true, support: 'supported', match_count: 4, current_match: 1 }, '  ', ''],
    [{ open: true, support: 'supported', match_count: 0, current_match: 0 }, 'abc', 'No results'],
    [{ open: true, support: 'supported', match_count: 17, current_match: 3 }, 'abc', '3 / 17'],
  ])('counts %j with the query %j as %j', (state, query, text) => {
    const full = state ? ({ query: '', case_sensitive: false, ...state } as FindState) : null;
    expect(findCountText(full, query)).toBe(text);
    expect(canStep(full)).toBe(full !== null && full.support === 'supported' && full.match_count > 0);
  });
});

describe('keyboard', () => {
  type Move = (s: ChromeState) => void;
  const closed = { url: 'https://a.b/', title: 'A', closed_at: 1 } as ClosedTab;

  // The chrome takes the keyboard as it opens a field and gives it back to the page when the user
  // closes the field without opening anything (what opens a tab or a page moves it natively).
  it.each<[string, Move, Move, string[]]>([
    ['address field, Escape', (s) => s.dispatch('focus-address'), (s) => s.address.cancel(), ['interface', 'page address']],
    ['address field, an address opened', (s) => s.dispatch('focus-address'), (s) => s.openAddress('example.org'), ['interface']],
    ['find bar, Escape', (s) => s.dispatch('find'), (s) => s.dispatch('stop'), ['interface', 'page find']],
    ['find bar, its close button', (s) => s.dispatch('find'), (s) => s.find.close(), ['interface', 'page find']],
    ['tab search, its key again', (s) => s.dispatch('tab-search'), (s) => s.dispatch('tab-search'), ['interface', 'page tab-search']],
    ['tab search, Escape', (s) => s.dispatch('tab-search'), (s) => s.tabSearch.dismiss(), ['interface', 'page tab-search']],
    // The tab it brings to the front takes the keyboard: the field lets the caret go first.
    ['tab search, a tab chosen', (s) => s.dispatch('tab-search'), (s) => s.tabSearch.choose('tab-2'), ['interface', 'no-caret']],
    ['tab search, a closed tab reopened', (s) => s.dispatch('tab-search'), (s) => s.tabSearch.reopen(closed), ['interface', 'no-caret']],
  ])('%s', async (_name, open, close, expected) => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true }), tab('tab-2')] });
    for (const cmd of ['set_keyboard_focus', 'navigate_tab', 'focus_tab', 'create_tab', 'find_open', 'find_status', 'find_close']) {
      bridge.reply(cmd, null);
    }
    bridge.reply('get_open_tabs', []);
    bridge.reply('get_closed_tabs', []);
    const state = started();
    await settle();
    open(state);
    close(state);
    expect(bridge.callsOf('set_keyboard_focus').map((a) => (a.field ? `${a.target} ${a.field}` : a.target))).toEqual(expected);
  });
});

describe('opening an address', () => {
  const letGo = { cmd: 'set_keyboard_focus', args: { target: 'no-caret' } };
  async function editing(list: Tab[]) {
    answerStartUp(bridge, { get_tabs: list });
    for (const cmd of ['activate_tab', 'create_tab', 'navigate_tab']) bridge.reply(cmd, null);
    const state = started();
    await settle();
    bridge.calls.length = 0;
    state.address.begin();
    return state;
  }

  it.each([
    ['example.org', {}, [{ cmd: 'navigate_tab', args: { tabId: 'tab-1', url: 'https://example.org/' } }]],
    ['Tovrelin:History', {}, [{ cmd: 'navigate_tab', args: { tabId: 'tab-1', url: 'tovrelin//history' } }]],
    // A tab that comes to the front takes the keyboard from the address field.
    ['cats and dogs', { newTab: true }, [letGo, { cmd: 'create_tab', args: { url: 'cats and dogs' } }]],
    ['https://a.b/', { tabId: 'tab-2' }, [letGo, { cmd: 'activate_tab', args: { tabId: 'tab-2' } }]],
    ['https://a.b/', { tabId: 'tab-2', newTab: true }, [letGo, { cmd: 'create_tab', args: { url: 'https://a.b/' } }]],
  ])('%j with %j', async (address, options, calls) => {
    const state = await editing([tab('tab-1', { active: true }), tab('tab-2')]);
    bridge.calls.length = 0;
    expect(state.openAddress(address, options)).toBe(true);
    expect(bridge.calls).toEqual(calls);
    expect(state.address.editing).toBe(false);
  });

  it('an empty target opens nothing and the edit goes on', async () => {
    const state = await editing([tab('tab-1', { active: true })]);
    bridge.calls.length = 0;
    expect(state.openAddress('   ')).toBe(false);
    expect(bridge.calls).toEqual([]);
    expect(state.address.editing).toBe(true);
  });

  it('without an active tab nothing is navigated, and editing ends', async () => {
    const state = await editing([]);
    bridge.calls.length = 0;
    state.openAddress('a.b');
    expect(bridge.calls).toEqual([]);
    expect(state.address.editing).toBe(false);
  });
});

describe('address editing', () => {
  it('starts from the raw address, reads the history at most once every ten seconds', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true, url: 'https://www.a.b/x' })] });
    const state = started();
    await settle();
    expect(state.address.text).toBe('https://www.a.b/x');
    state.address.begin();
    state.address.type('zz');
    state.address.leave();
    expect(state.address.text).toBe('https://www.a.b/x');
    clock.advance(9_999);
    state.address.begin();
    expect(state.address.text).toBe('https://www.a.b/x');
    expect(state.address.focusToken).toBe(2);
    expect(bridge.callsOf('get_history')).toHaveLength(1);
    clock.advance(1);
    state.address.begin();
    expect(bridge.callsOf('get_history')).toHaveLength(2);
  });

  it('moves the selection with wrap-around, takes a row with Tab, shows a ghost completion', async () => {
    answerStartUp(bridge, {
      get_tabs: [tab('tab-1', { active: true, url: '' })],
      get_history: [
        { url: 'https://example.com/a', title: 'A', visited_at: 2 },
        { url: 'https://exact.org/', title: 'B', visited_at: 1 },
      ],
    });
    const state = started();
    await settle();
    state.address.begin();
    await settle();
    expect(state.address.panelOpen).toBe(true);
    state.address.type('exa');
    expect(state.address.suggestions.map((r) => r.url)).toEqual([
      'https://example.com',
      'https://example.com/a',
      'https://exact.org/',
      'exa',
    ]);
    expect(state.address.ghostRest).toBe('mple.com');
    state.address.caretAtEnd = false;
    expect(state.address.ghostRest).toBe('');
    state.address.moveSelection(-1);
    expect(state.address.selectedIndex).toBe(3);
    state.address.moveSelection(1);
    state.address.moveSelection(1);
    expect(state.address.selectedIndex).toBe(1);
    expect(state.address.takeSelected()).toBe(true);
    expect(state.address.text).toBe('https://example.com/a');
    expect(state.address.selectedIndex).toBe(0);
    // The row already is the text: Tab takes nothing, so it can move the focus on.
    expect(state.address.suggestions[0].url).toBe('https://example.com/a');
    expect(state.address.takeSelected()).toBe(false);
    state.address.dismissPanel();
    expect(state.address.panelOpen).toBe(false);
    state.address.type('exam');
    expect(state.address.panelOpen).toBe(false);
    expect(state.address.ghostRest).toBe('');
  });
});

describe('a New Tab page takes the keys', () => {
  const newTab = (id: string, over: Partial<Tab> = {}) =>
    tab(id, { url: 'tovrelin//newtab', target: { kind: 'internal', route: 'newtab' }, ...over });

  async function chrome(list: Tab[]) {
    answerStartUp(bridge, { get_tabs: list, get_history: [{ url: 'https://seen.example/', title: 'Seen', visited_at: 1 }] });
    bridge.reply('set_keyboard_focus', null);
    const state = started();
    await settle();
    return state;
  }

  const fieldTookTheKeys = async (state: ChromeState) => {
    expect(state.address.editing).toBe(true);
    expect(state.address.text).toBe('');
    expect(state.address.focusToken).toBe(1);
    expect(bridge.callsOf('set_keyboard_focus')).toEqual([{ target: 'opening' }, { target: 'interface' }]);
    await settle();
    expect(state.address.panelOpen).toBe(false);
    state.address.type('seen');
    expect(state.address.panelOpen).toBe(true);
  };

  it.each<[string, 'answer first' | 'tabs first']>([
    ['the answer comes before the tab list', 'answer first'],
    ['the tab list comes before the answer', 'tabs first'],
  ])("the user's new tab: the field is empty and has the keyboard, the suggestions wait for typing (%s)", async (_name, order) => {
    const state = await chrome([tab('tab-1', { active: true })]);
    const held = bridge.hold('create_tab');
    state.dispatch('new-tab');
    await settle();
    const answer = (value: unknown) => held[0].resolve(value);
    const after = [tab('tab-1'), newTab('tab-2', { active: true })];
    if (order === 'answer first') {
      answer(newTab('tab-2', { active: true }));
      await settle();
      expect(state.address.editing).toBe(false);
      state.applyTabs(after);
    } else {
      state.applyTabs(after);
      expect(state.address.editing).toBe(false);
      answer(newTab('tab-2', { active: true }));
      await settle();
    }
    await fieldTookTheKeys(state);
  });

  it('a new window opening on a New Tab page gives its field the keys, even when its tab comes later', async () => {
    const state = await chrome([newTab('tab-1', { active: true })]);
    expect(state.address.editing).toBe(true);
    expect(bridge.callsOf('set_keyboard_focus')).toEqual([{ target: 'interface' }]);

    const later = await chrome([]);
    expect(later.address.editing).toBe(false);
    later.applyTabs([newTab('tab-2', { active: true })]);
    expect(later.address.editing).toBe(true);
  });

  it.each<[string, Tab[], Tab[][]]>([
    ['a tab that a page opened closing again', [tab('tab-1'), newTab('tab-2', { active: true })], [
      [tab('tab-1'), newTab('tab-2'), tab('tab-3', { active: true })],
      [tab('tab-1'), newTab('tab-2', { active: true })],
    ]],
    ['the active tab going to the New Tab page', [tab('tab-1', { active: true })], [[newTab('tab-1', { active: true })]]],
    ['a New Tab page chosen among the tabs', [tab('tab-1', { active: true }), newTab('tab-2')], [[tab('tab-1'), newTab('tab-2', { active: true })]]],
    ['a tab list that changes something else', [newTab('tab-1', { active: true })], [
      [newTab('tab-1', { active: true, title: 'New Tab' }), tab('tab-2')],
      [newTab('tab-1', { active: true, loading: true })],
    ]],
    ['a page in the active tab', [newTab('tab-1', { active: true })], [[tab('tab-1', { active: true })], [tab('tab-1'), tab('tab-2', { active: true })]]],
  ])('%s leaves the keys where the user types', async (_name, first, lists) => {
    const state = await chrome(first);
    state.address.leave();
    const token = state.address.focusToken;
    state.find.show();
    for (const list of lists) state.applyTabs(list);
    expect(state.address.editing).toBe(false);
    expect(state.address.focusToken).toBe(token);
    expect(state.find.open).toBe(true);
  });
});

describe('an action that opens no field lets the held keys go', () => {
  const newTabPage = (id: string, over: Partial<Tab> = {}) =>
    tab(id, { url: 'tovrelin//newtab', target: { kind: 'internal', route: 'newtab' }, ...over });

  it.each<[string, (b: MockBridge) => void, (s: ChromeState) => void]>([
    ['no new window could be made', (b) => b.fail('create_window', 'window unavailable'), (s) => s.dispatch('new-window')],
    ['no private window could be made', (b) => b.fail('create_private_window', 'window unavailable'), (s) => s.dispatch('new-private-window')],
    ['no new tab could be made', (b) => b.fail('create_tab', 'window unavailable'), (s) => s.dispatch('new-tab')],
    [
      'the new tab did not come to the front',
      (b) => b.reply('create_tab', newTabPage('tab-2')),
      (s) => {
        s.applyTabs([tab('tab-1', { active: true }), newTabPage('tab-2')]);
        s.dispatch('new-tab');
      },
    ],
  ])('%s', async (_name, answer, act) => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true })] });
    bridge.reply('set_keyboard_focus', null);
    answer(bridge);
    const state = started();
    await settle();
    act(state);
    await settle();
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target).at(-1)).toBe('none');
  });

  it('another tab came to the front before the new one', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true })] });
    bridge.reply('set_keyboard_focus', null);
    const held = bridge.hold('create_tab');
    const state = started();
    await settle();
    state.dispatch('new-tab');
    await settle();
    held[0].resolve(newTabPage('tab-2', { active: true }));
    await settle();
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target)).toEqual(['opening']);
    state.applyTabs([tab('tab-1'), newTabPage('tab-2'), tab('tab-3', { active: true })]);
    expect(bridge.callsOf('set_keyboard_focus').map((a) => a.target)).toEqual(['opening', 'none']);
    expect(state.address.editing).toBe(false);
  });
});

describe('bookmark toggle', () => {
  it('removes the first bookmark of the page, adds with the folder otherwise, then re-reads', async () => {
    answerStartUp(bridge, {
      get_tabs: [tab('tab-1', { active: true, url: 'https://a.b/', title: '' })],
      get_bookmarks: [
        { id: 4, url: 'https://a.b/', title: 'A', folder: null, added_at: 1, position: 0 },
        { id: 5, url: 'https://a.b/', title: 'A again', folder: 2, added_at: 2, position: 0 },
      ],
    });
    bridge.reply('remove_bookmark', true);
    bridge.reply('add_bookmark', {});
    const state = started();
    await settle();
    state.toggleBookmark();
    await settle();
    expect(bridge.callsOf('remove_bookmark')).toEqual([{ id: 4 }]);
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(2);
    bridge.reply('get_bookmarks', []);
    bridge.emit('bookmarks-changed');
    await settle();
    state.toggleBookmark(7);
    expect(bridge.callsOf('add_bookmark')).toEqual([{ url: 'https://a.b/', title: 'https://a.b/', folder: 7 }]);
  });

  it('does nothing for a page that cannot be bookmarked, and a failed add is not followed by a read', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true, url: 'tovrelin//history', target: { kind: 'internal', route: 'history' } })] });
    bridge.fail('add_bookmark', 'store is busy');
    const state = started();
    await settle();
    state.toggleBookmark();
    expect(bridge.callsOf('add_bookmark')).toEqual([]);
    state.applyTabs([tab('tab-2', { active: true })]);
    state.toggleBookmark();
    await settle();
    expect(bridge.callsOf('get_bookmarks')).toHaveLength(1);
  });
});

describe('auto-hide', () => {
  const download = (state: Download['state']) => ({ id: 1, state }) as Download;

  type Hold = (state: ChromeState) => void;
  it.each<[string, Hold, boolean]>([
    ['nothing holds it open', () => {}, true],
    ['the pointer is over the chrome', (s) => (s.pointerOver = true), false],
    ['the address is being edited', (s) => (s.address.editing = true), false],
    ['the find bar is open', (s) => (s.find.open = true), false],
    ['a tab search is open', (s) => (s.tabSearch.open = true), false],
    ['a prompt waits', (s) => (s.permissions.prompts = [{ id: 1 } as PermissionPrompt]), false],
    ['a download runs', (s) => (s.downloads.list = [download('running')]), false],
    ['a download is paused', (s) => (s.downloads.list = [download('paused')]), false],
    ['a download is done', (s) => (s.downloads.list = [download('done')]), true],
    ['the active tab shows a PDF', (s) => s.applyTabs([tab('tab-1', { active: true, pdf: true })]), false],
    ['the behaviour is always', (s) => (s.chromeBehaviour = 'always'), false],
  ])('collapses when %s', (_, hold, collapsed) => {
    const state = new ChromeState('main', { theme });
    state.chromeBehaviour = 'autoHide';
    hold(state);
    expect(state.collapsed).toBe(collapsed);
  });
});

describe('downloads clock', () => {
  it('ticks every second only while an undismissed download exists', async () => {
    answerStartUp(bridge, { get_downloads: [{ id: 3, state: 'done' }] });
    const state = started();
    await settle();
    expect(state.downloads.clockRunning).toBe(true);
    const before = state.downloads.now;
    clock.advance(1_000);
    expect(state.downloads.now).toBe(before + 1_000);
    state.downloads.dismiss(3);
    expect(state.downloads.clockRunning).toBe(false);
    expect(clock.pendingTimers()).toBe(0);
  });
});

describe('panels and permissions', () => {
  it('opening one of the side panel and the vault closes the other', () => {
    const state = new ChromeState('main', { theme });
    state.panels.toggleVault();
    state.panels.toggleSide();
    expect([state.panels.sideOpen, state.panels.vaultOpen]).toEqual([true, false]);
    state.panels.toggleVault();
    expect([state.panels.sideOpen, state.panels.vaultOpen]).toEqual([false, true]);
    state.panels.toggleVault();
    expect([state.panels.sideOpen, state.panels.vaultOpen]).toEqual([false, false]);
  });

  it('a permission event or an answer (even a failed one) reads the prompts again', async () => {
    answerStartUp(bridge);
    bridge.fail('answer_permission', 'that request is no longer waiting');
    const state = started();
    await settle();
    bridge.emit('permission-changed');
    bridge.emit('permission-requested');
    state.permissions.answer(3, 'allow');
    await settle();
    expect(state.permissions.counter).toBe(3);
    expect(bridge.callsOf('permission_prompts')).toHaveLength(4);
    expect(bridge.callsOf('answer_permission')).toEqual([{ id: 3, answer: 'allow' }]);
  });
});

describe('panel widths', () => {
  const sent = () => bridge.callsOf('set_panel_width').map((c) => c.width);

  it.each<[string, [('side' | 'vault'), number][], number]>([
    ['the side panel opens alone', [['side', 40], ['side', 272]], 272],
    ['the vault closes while the side panel opens', [['vault', 300], ['side', 20], ['vault', 100], ['side', 272], ['vault', 0]], 272],
    ['the closing panel reports last', [['side', 272], ['vault', 30], ['side', 0], ['vault', 320]], 320],
    ['both close', [['side', 272], ['side', 0]], 0],
  ])('sends the sum of the last widths: %s', (_, reports, last) => {
    const state = new ChromeState('main', { theme });
    for (const [panel, width] of reports) state.panels.reportWidth(panel, width);
    expect(sent().at(-1)).toBe(last);
  });

  it('takes a width below zero or not a number as zero', () => {
    const state = new ChromeState('main', { theme });
    state.panels.reportWidth('side', 100);
    state.panels.reportWidth('side', -5);
    state.panels.reportWidth('vault', Number.NaN);
    expect(sent()).toEqual([100, 0]);
  });
});

describe('split view', () => {
  const web = (id: string, over: Partial<Tab> = {}) => tab(id, { url: `https://${id}.test/`, ...over });

  it('enters, chooses a partner and leaves through the native side', async () => {
    answerStartUp(bridge, { get_tabs: [web('tab-1', { active: true }), web('tab-2')], toggle_split_view: true });
    const state = started();
    await settle();
    state.split.enter();
    await settle();
    expect([state.split.on, state.split.chooserOpen]).toEqual([true, true]);
    state.split.choose('tab-2');
    await settle();
    expect([state.split.on, state.split.chooserOpen, state.split.partner]).toEqual([true, false, 'tab-2']);
    state.split.leave();
    await settle();
    expect([state.split.on, state.split.chooserOpen, state.split.partner]).toEqual([false, false, null]);
    expect(bridge.callsOf('toggle_split_view')).toEqual([{ tabId: '' }, { tabId: 'tab-2' }, {}]);
  });

  it('shows no chooser when the native side refuses to split', async () => {
    answerStartUp(bridge, { toggle_split_view: false });
    const state = started();
    await settle();
    state.split.enter();
    await settle();
    expect([state.split.on, state.split.chooserOpen]).toEqual([false, false]);
  });

  it.each<[string, Tab[]]>([
    ['the partner closed', [web('tab-1', { active: true })]],
    ['the active tab shows an internal page', [tab('tab-1', { active: true, target: { kind: 'internal', route: 'history' } }), web('tab-2')]],
  ])('clears its flags when %s', async (_, after) => {
    answerStartUp(bridge, { get_tabs: [web('tab-1', { active: true }), web('tab-2')], toggle_split_view: true });
    const state = started();
    await settle();
    state.split.enter();
    await settle();
    state.split.choose('tab-2');
    await settle();
    bridge.emit('tabs-changed', [web('tab-1', { active: true }), web('tab-2'), web('tab-3')]);
    expect(state.split.on).toBe(true);
    bridge.emit('tabs-changed', after);
    expect([state.split.on, state.split.chooserOpen, state.split.partner]).toEqual([false, false, null]);
  });
});

describe('zoom token', () => {
  it('rises only once the zoom command has answered, so a read after it sees the new level', async () => {
    answerStartUp(bridge);
    const held = bridge.hold('zoom_window');
    const state = started();
    await settle();
    state.dispatch('zoom-in');
    await settle();
    expect(state.zoomToken).toBe(0);
    held[0].resolve(1.1);
    await settle();
    expect(state.zoomToken).toBe(1);
  });
});

describe('site permission changes', () => {
  const record = (state: string) => ({ kind: 'camera', label: 'Camera', state, defaultState: 'ask' });

  it('sets and resets only for a known site, and drops an answer once the tab moved to another site', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true, url: 'https://a.example/' })] });
    const state = started();
    state.permissions.set('camera', 'block');
    expect(bridge.callsOf('set_site_permission')).toEqual([]);
    bridge.reply('tab_site_permissions', { origin: 'https://a.example', records: [record('ask')] });
    bridge.emit('permission-changed');
    await settle();
    expect(state.permissions.origin).toBe('https://a.example');

    const set = bridge.hold('set_site_permission');
    state.permissions.set('camera', 'block');
    expect(set.map((s) => s.args)).toEqual([{ origin: 'https://a.example', kind: 'camera', state: 'block' }]);
    set[0].resolve([record('block')]);
    await settle();
    expect(state.permissions.customised).toBe(true);

    bridge.reply('reset_site_permissions', [record('ask')]);
    state.permissions.reset();
    await settle();
    expect(bridge.callsOf('reset_site_permissions')).toEqual([{ origin: 'https://a.example' }]);
    expect(state.permissions.sentence).toBeUndefined();

    // A late answer for the site the tab has left is not shown for the new one.
    state.permissions.set('camera', 'allow');
    bridge.reply('tab_site_permissions', { origin: 'https://b.example', records: [record('ask')] });
    state.applyTabs([tab('tab-1', { active: true, url: 'https://b.example/' })]);
    set[1].resolve([record('allow')]);
    await settle();
    expect([state.permissions.origin, state.permissions.records]).toEqual(['https://b.example', [record('ask')]]);
  });
});

describe('a login not filled', () => {
  it('says so until the user dismisses it or another tab comes to the front, naming the site by its host', async () => {
    answerStartUp(bridge, { get_tabs: [tab('tab-1', { active: true }), tab('tab-2')] });
    const state = started();
    await settle();
    bridge.emit('login-not-filled', { site: 'https://login.example:8443' });
    expect(state.fillRefusal.notice?.site).toBe('https://login.example:8443');
    expect(siteName(state.fillRefusal.notice!.site)).toBe('login.example:8443');
    // A tab list that keeps the same tab in front leaves it.
    bridge.emit('tabs-changed', [tab('tab-1', { active: true, title: 'Sign in' }), tab('tab-2')]);
    expect(state.fillRefusal.notice).not.toBeNull();
    bridge.emit('tabs-changed', [tab('tab-1'), tab('tab-2', { active: true })]);
    expect(state.fillRefusal.notice).toBeNull();

    bridge.emit('login-not-filled', { site: 'https://login.example', written: true });
    expect(state.fillRefusal.notice).toEqual({ site: 'https://login.example', written: true });
    bridge.emit('login-not-filled', { site: 'https://login.example', written: 'yes' } as never);
    expect(state.fillRefusal.notice).toEqual({ site: 'https://login.example', written: false });
    state.fillRefusal.dismiss();
    expect(state.fillRefusal.notice).toBeNull();
    // A payload of another shape shows nothing.
    bridge.emit('login-not-filled', { site: 42 } as never);
    expect(state.fillRefusal.notice).toBeNull();
  });
});

describe('password-save offer', () => {
  const login = (username: string) => ({ title: 'T', username, password: 'p', url: 'https://a.example/' });

  it('a failure of an earlier offer leaves the one shown since without an error', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    const saves = bridge.hold('vault_add_item');
    bridge.emit('password-save-offer', login('first'));
    state.saveOffer.save();
    expect(state.saveOffer.saving).toBe(true);
    state.saveOffer.save();
    expect(saves).toHaveLength(1);
    bridge.emit('password-save-offer', login('second'));
    saves[0].reject('vault is locked');
    await settle();
    expect(state.saveOffer.offer?.username).toBe('second');
    expect([state.saveOffer.error, state.saveOffer.saving]).toEqual([null, false]);
  });

  it('a save refused by a locked vault says so, and the offer unlocks the vault and saves', async () => {
    answerStartUp(bridge);
    const state = started();
    await settle();
    bridge.emit('password-save-offer', login('ada'));
    const saves = bridge.hold('vault_add_item');
    bridge.reply('vault_snapshot', { status: 'locked' });
    state.saveOffer.save();
    saves[0].reject('Unlock your vault before saving a login.');
    await settle();
    expect(state.saveOffer.error).toBe('Unlock your vault to save this password.');
    expect([state.saveOffer.locked, state.saveOffer.saving]).toEqual([true, false]);

    // The unlock fails: the offer stays, still locked.
    const unlocks = bridge.hold('vault_unlock');
    state.saveOffer.unlock();
    unlocks[0].resolve({ status: 'locked' });
    await settle();
    expect([state.saveOffer.error, state.saveOffer.locked]).toEqual(['Could not unlock the vault.', true]);

    state.saveOffer.unlock();
    unlocks[1].resolve({ status: 'unlocked' });
    await settle();
    expect(saves).toHaveLength(2);
    expect(state.saveOffer.locked).toBe(false);
    saves[1].resolve({ status: 'unlocked' });
    await settle();
    expect(state.saveOffer.offer).toBeNull();

    // Any other failure keeps the fixed sentence.
    bridge.emit('password-save-offer', login('bob'));
    bridge.reply('vault_snapshot', { status: 'unlocked' });
    state.saveOffer.save();
    saves[2].reject('the vault could not be reached');
    await settle();
    expect([state.saveOffer.error, state.saveOffer.locked]).toEqual(['Could not save this password.', false]);
  });
});
