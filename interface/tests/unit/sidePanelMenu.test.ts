import { describe, expect, it, vi } from 'vitest';
import { menuSections, type MenuActions, type MenuState } from '../../src/chrome/sidePanelMenu';
import type { AccountStatus, PermissionRecord } from '../../src/frame/types';
import { accountProfile } from '../support/account';

const base: MenuState = {
  account: null,
  siteOrigin: null,
  siteRecords: [],
  autofill: [],
  whatsNewUnseen: false,
  printable: true,
};

function actions() {
  return {
    openPage: vi.fn<MenuActions['openPage']>(),
    run: vi.fn<MenuActions['run']>(),
    setPermission: vi.fn<MenuActions['setPermission']>(),
    resetPermissions: vi.fn<MenuActions['resetPermissions']>(),
  };
}

const account = (profile: Partial<NonNullable<AccountStatus['profile']>> | null, email: string | null = null): AccountStatus => ({
  signedIn: true,
  userId: 'u1',
  email,
  expiresAt: null,
  profile: profile && accountProfile(profile),
});

const record = (kind: string, state: PermissionRecord['state'], defaultState: PermissionRecord['defaultState'] = 'ask') => ({
  kind,
  label: kind[0].toUpperCase() + kind.slice(1),
  state,
  defaultState,
});

describe('menu sections', () => {
  it('lists every section and row in order, with icons, shortcuts and actions', () => {
    const a = actions();
    const sections = menuSections(base, a);
    expect(sections.map((s) => [s.title, s.items.map((i) => [i.label, i.icon, i.shortcut ?? ''])])).toEqual([
      ['Account', [['Kestrany ID', 'account', '']]],
      ['Tabs', [
        ['New tab', 'new-tab', 'Ctrl+T'],
        ['New window', 'window', 'Ctrl+N'],
        ['New private window', 'private', 'Ctrl+Shift+N'],
        ['Reopen closed tab', 'reopen', 'Ctrl+Shift+T'],
      ]],
      ['Library', [['Bookmarks', 'bookmarks', ''], ['History', 'history', ''], ['Downloads', 'downloads', ''], ["What's New", 'whats-new', '']]],
      ['View', [['Zoom in', 'zoom-in', 'Ctrl+='], ['Zoom out', 'zoom-out', 'Ctrl+-'], ['Actual size', 'actual-size', 'Ctrl+0'], ['Full screen', 'full-screen', 'F11']]],
      ['More', [['Print', 'print', 'Ctrl+P'], ['Find in page', 'find', 'Ctrl+F'], ['Settings', 'settings', 'Ctrl+,']]],
    ]);
    for (const section of sections) for (const item of section.items) item.action?.();
    expect(a.run.mock.calls.map((c) => c[0])).toEqual([
      'new-tab', 'new-window', 'new-private-window', 'reopen-tab', 'zoom-in', 'zoom-out', 'zoom-reset',
      'toggle-fullscreen', 'print', 'find',
    ]);
    expect(a.openPage.mock.calls.map((c) => c[0])).toEqual(['account', 'bookmarks', 'history', 'downloads', 'whatsnew', 'settings']);
  });

  it.each<[string, AccountStatus | null, { label: string; avatar?: string; note?: string }]>([
    ['signed out', null, { label: 'Kestrany ID' }],
    ['a profile with a name and picture', account({ displayName: 'Ada', avatarUrl: 'https://img.test/a.png' }, 'ada@x.test'), { label: 'Ada', avatar: 'https://img.test/a.png' }],
    ['an email only', account({ displayName: '' }, 'ada@x.test'), { label: 'ada@x.test' }],
    ['no profile, no email', account(null), { label: 'Kestrany ID' }],
    ['a Plus member', account({ displayName: 'Ada', solmarchPlus: true }), { label: 'Ada', note: 'Solmarch Plus' }],
  ])('the account row for %s', (_, status, want) => {
    const [row] = menuSections({ ...base, account: status }, actions())[0].items;
    expect({ label: row.label, avatar: row.avatar, note: row.note }).toEqual({ avatar: undefined, note: undefined, ...want });
  });

  it('shows this site with its decisions as choices, and a Set note once one differs', () => {
    const a = actions();
    const state = { ...base, siteOrigin: 'https://a.test', siteRecords: [record('camera', 'ask'), record('location', 'block')] };
    const site = menuSections(state, a)[1];
    expect(site.title).toBe('This site');
    expect(site.items.map((i) => [i.label, i.note])).toEqual([
      ['https://a.test', 'Set'],
      ['Camera', undefined],
      ['Location', undefined],
      ['Reset for this site', 'All'],
    ]);
    expect(site.items[0].action).toBeUndefined();
    const location = site.items[2].choices!;
    expect(location.map((c) => [c.label, c.active, c.title])).toEqual([
      ['Allow', false, 'Location: Blocked'],
      ['Block', true, 'Location: Blocked'],
      ['Ask', false, 'Location: Blocked'],
    ]);
    location[0].action();
    site.items[3].action!();
    expect(a.setPermission).toHaveBeenCalledWith('location', 'allow');
    expect(a.resetPermissions).toHaveBeenCalledTimes(1);

    const atDefault = menuSections({ ...state, siteRecords: [record('camera', 'ask')] }, a)[1];
    expect(atDefault.items[0].note).toBeUndefined();
  });

  it('has no site section without an origin, and lists at most six autofill fields', () => {
    const fields = Array.from({ length: 8 }, (_, i) => ({ kind: 'email', name: i === 0 ? '' : `f${i}`, type: i === 0 ? 'email' : 'text' }));
    const sections = menuSections({ ...base, autofill: fields }, actions());
    expect(sections.map((s) => s.title)).toEqual(['Account', 'Autofill', 'Tabs', 'Library', 'View', 'More']);
    expect(sections[1].items).toHaveLength(6);
    expect(sections[1].items[0]).toMatchObject({ label: 'email', note: 'email', icon: 'field' });
    expect(sections[1].items[1].label).toBe('f1');
    expect(sections[1].items.every((i) => i.action === undefined)).toBe(true);
    const kindOnly = menuSections({ ...base, autofill: [{ kind: 'password', name: '', type: '' }] }, actions());
    expect(kindOnly[1].items[0].label).toBe('password');
  });

  it('notes unseen notes on What\'s New and disables Print without a printable page', () => {
    const sections = menuSections({ ...base, whatsNewUnseen: true, printable: false }, actions());
    const find = (label: string) => sections.flatMap((s) => s.items).find((i) => i.label === label)!;
    expect(find("What's New").note).toBe('New');
    expect(find('Print').disabled).toBe(true);
    expect(menuSections(base, actions()).flatMap((s) => s.items).find((i) => i.label === 'Print')!.disabled).toBe(false);
  });
});
