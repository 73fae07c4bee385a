// The browser's menu as data: the sections the side panel draws, built from the account, the
// active tab's site decisions and form fields, and the what's-new state. Icons are named here and
// drawn by the panel, so the menu can be checked without drawing it.
import type { AccountStatus, AutofillField, PermissionDecision, PermissionRecord, Route } from '../frame/types';
import { hasCustomDecisions, permissionChoiceLabel, permissionStateLabel } from './permissionLabels';

export type MenuIcon =
  | 'account'
  | 'site'
  | 'reset'
  | 'field'
  | 'new-tab'
  | 'window'
  | 'private'
  | 'reopen'
  | 'bookmarks'
  | 'history'
  | 'downloads'
  | 'whats-new'
  | 'zoom-in'
  | 'zoom-out'
  | 'actual-size'
  | 'full-screen'
  | 'print'
  | 'find'
  | 'settings';

export interface MenuChoice {
  label: string;
  active: boolean;
  title: string;
  action: () => void;
}

export interface MenuItem {
  label: string;
  icon?: MenuIcon;
  avatar?: string;
  note?: string;
  shortcut?: string;
  disabled?: boolean;
  action?: () => void;
  choices?: MenuChoice[];
}

export interface MenuSection {
  title?: string;
  items: MenuItem[];
}

export interface MenuState {
  account: AccountStatus | null;
  siteOrigin: string | null;
  siteRecords: readonly PermissionRecord[];
  autofill: readonly AutofillField[];
  whatsNewUnseen: boolean;
  /** The active tab shows a web page that can be printed. */
  printable: boolean;
}

export interface MenuActions {
  openPage(route: Route): void;
  /** A browser action by name, as the keyboard runs it. */
  run(action: string): void;
  setPermission(kind: string, state: PermissionDecision): void;
  resetPermissions(): void;
}

const AUTOFILL_ROWS = 6;
const DECISIONS: PermissionDecision[] = ['allow', 'block', 'ask'];

export function menuSections(state: MenuState, actions: MenuActions): MenuSection[] {
  const sections: MenuSection[] = [];
  const profile = state.account?.profile ?? null;
  sections.push({
    title: 'Account',
    items: [
      {
        label: profile?.displayName || state.account?.email || 'Kestrany ID',
        icon: 'account',
        avatar: profile?.avatarUrl || undefined,
        note: profile?.solmarchPlus ? 'Solmarch Plus' : undefined,
        action: () => actions.openPage('account'),
      },
    ],
  });

  if (state.siteOrigin !== null) {
    sections.push({
      title: 'This site',
      items: [
        {
          label: state.siteOrigin,
          icon: 'site',
          note: hasCustomDecisions(state.siteRecords) ? 'Set' : undefined,
        },
        ...state.siteRecords.map((record) => ({
          label: record.label,
          choices: DECISIONS.map((decision) => ({
            label: permissionChoiceLabel(decision),
            active: record.state === decision,
            title: `${record.label}: ${permissionStateLabel(record.state)}`,
            action: () => actions.setPermission(record.kind, decision),
          })),
        })),
        { label: 'Reset for this site', icon: 'reset' as const, note: 'All', action: () => actions.resetPermissions() },
      ],
    });
  }

  if (state.autofill.length > 0) {
    sections.push({
      title: 'Autofill',
      items: state.autofill.slice(0, AUTOFILL_ROWS).map((field) => ({
        label: field.name || field.type || field.kind,
        icon: 'field' as const,
        note: field.kind,
      })),
    });
  }

  const run = (action: string) => () => actions.run(action);
  const page = (route: Route) => () => actions.openPage(route);
  sections.push(
    {
      title: 'Tabs',
      items: [
        { label: 'New tab', icon: 'new-tab', shortcut: 'Ctrl+T', action: run('new-tab') },
        { label: 'New window', icon: 'window', shortcut: 'Ctrl+N', action: run('new-window') },
        { label: 'New private window', icon: 'private', shortcut: 'Ctrl+Shift+N', action: run('new-private-window') },
        { label: 'Reopen closed tab', icon: 'reopen', shortcut: 'Ctrl+Shift+T', action: run('reopen-tab') },
      ],
    },
    {
      title: 'Library',
      items: [
        { label: 'Bookmarks', icon: 'bookmarks', action: page('bookmarks') },
        { label: 'History', icon: 'history', action: page('history') },
        { label: 'Downloads', icon: 'downloads', action: page('downloads') },
        {
          label: "What's New",
          icon: 'whats-new',
          note: state.whatsNewUnseen ? 'New' : undefined,
          action: page('whatsnew'),
        },
      ],
    },
    {
      title: 'View',
      items: [
        { label: 'Zoom in', icon: 'zoom-in', shortcut: 'Ctrl+=', action: run('zoom-in') },
        { label: 'Zoom out', icon: 'zoom-out', shortcut: 'Ctrl+-', action: run('zoom-out') },
        { label: 'Actual size', icon: 'actual-size', shortcut: 'Ctrl+0', action: run('zoom-reset') },
        { label: 'Full screen', icon: 'full-screen', shortcut: 'F11', action: run('toggle-fullscreen') },
      ],
    },
    {
      title: 'More',
      items: [
        { label: 'Print', icon: 'print', shortcut: 'Ctrl+P', disabled: !state.printable, action: run('print') },
        { label: 'Find in page', icon: 'find', shortcut: 'Ctrl+F', action: run('find') },
        { label: 'Settings', icon: 'settings', shortcut: 'Ctrl+,', action: page('settings') },
      ],
    },
  );
  return sections;
}
