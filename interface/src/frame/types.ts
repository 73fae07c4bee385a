// The shapes of what the native side answers and sends. Fields are named as they arrive: stored
// records and the tab form keep their snake_case keys, answers built for the interface use camelCase.

export type Route =
  | 'newtab'
  | 'history'
  | 'bookmarks'
  | 'downloads'
  | 'settings'
  | 'account'
  | 'viewsource'
  | 'whatsnew';

export type LoadFailure = 'offline' | 'notfound' | 'servererror' | 'insecure' | 'crashed' | 'unknown';

export type TabTarget =
  | { kind: 'web'; url: string }
  | { kind: 'internal'; route: string }
  | { kind: 'notfound'; route: string }
  | { kind: 'failed'; url: string; reason: string };

export type GroupColor = 'blue' | 'red' | 'yellow' | 'green' | 'purple' | 'pink' | 'teal' | 'grey';

export interface AutofillField {
  kind: string;
  name: string;
  type: string;
}

export interface Tab {
  id: string;
  label: string;
  title: string;
  url: string;
  active: boolean;
  loading: boolean;
  target: TabTarget;
  favicon: string | null;
  pdf: boolean;
  pinned: boolean;
  audio: boolean;
  muted: boolean;
  autofill: AutofillField[];
  group_id: string | null;
  group_name: string | null;
  group_color: GroupColor | null;
  group_collapsed: boolean;
}

export interface WindowInfo {
  kind: 'main' | 'normal' | 'incognito' | 'popup' | 'auxiliary';
  chrome: 'full' | 'minimal';
  isPrivate: boolean;
  platform: 'linux' | 'windows' | 'macos' | 'other';
}

export type UiReadyAnswer = 'existing' | 'restored' | 'staged' | 'fresh';

export interface PreviousRun {
  outcome: 'unknown' | 'clean' | 'unclean';
  version: string | null;
}

/** The tabs of a run that ended uncleanly, kept aside because this start did not reopen them. */
export interface CrashedSession {
  windows: number;
  tabs: number;
}

export interface OpenTab {
  id: string;
  window: string;
  windowIsPrivate: boolean;
  title: string;
  url: string;
  active: boolean;
  pinned: boolean;
  audio: boolean;
  muted: boolean;
  windowIndex: number;
}

export interface ClosedTab {
  url: string;
  title: string;
  index: number;
  closed_at: number;
  favicon: string | null;
  pinned: boolean;
}

export interface PendingTabDrag {
  tabId: string;
  sourceWindow: string;
  acceptable: boolean;
  title: string;
}

export interface FindState {
  support: 'supported' | 'unsupported' | 'unavailable' | 'pdf';
  query: string;
  case_sensitive: boolean;
  match_count: number;
  current_match: number;
  open: boolean;
}

export interface PopupRequest {
  url: string;
  predecessorVisitId: number | null;
  /** The tab of the page that asked for it. */
  openedBy?: string;
}

export type DownloadState = 'running' | 'paused' | 'done' | 'failed' | 'cancelled';

export interface Download {
  id: number;
  url: string;
  fileName: string;
  path: string;
  startedAt: number;
  finishedAt: number | null;
  state: DownloadState;
  received: number | null;
  total: number | null;
  speed: number | null;
  failure: string | null;
}

export interface HistoryEntry {
  url: string;
  title: string;
  visited_at: number;
  visit_id: number;
  journey_id: number;
  predecessor_id: number | null;
}

export interface Bookmark {
  id: number;
  url: string;
  title: string;
  folder: number | null;
  added_at: number;
  position: number;
}

export interface BookmarkFolder {
  id: number;
  name: string;
  parent: number | null;
  position?: number;
  added_at?: number;
}

export interface FoundBookmarks {
  browser: string;
  profile: string;
  path: string;
  count: number;
}

export interface Choice<V extends string = string> {
  value: V;
  label: string;
}

export type SearchEngine = 'google' | 'duckDuckGo' | 'bing' | 'brave';
export type Startup = 'restore' | 'newTab';
export type ChromeBehaviour = 'always' | 'autoHide';

export interface BrowserSettings {
  searchEngine: SearchEngine;
  startup: Startup;
  chromeBehaviour: ChromeBehaviour;
  homepage: string | null;
  defaultZoom: number;
  newTabRecents: boolean;
  showBookmarksBar: boolean;
  memorySaver: boolean;
  energySaver: boolean;
  autofill: boolean;
  passwordSaveOffers: boolean;
  zoomMin: number;
  zoomMax: number;
  searchEngines: Choice<SearchEngine>[];
  startupOptions: Choice<Startup>[];
  chromeOptions: Choice<ChromeBehaviour>[];
}

export interface WhatsNewSection {
  title: string;
  blurb: string;
  icon: string;
  items: string[];
}

export interface WhatsNewRelease {
  version: string;
  notesVersion: string;
  released: string;
  name: string;
  summary: string;
  patch: boolean;
  sections: WhatsNewSection[];
}

export interface WhatsNewState {
  currentVersion: string;
  notesVersion: string;
  seenVersion: string | null;
  updated: boolean;
  unseen: boolean;
}

export interface ViewSource {
  source: string;
  from: string;
}

export type PermissionDecision = 'ask' | 'allow' | 'block';
export type PermissionAnswer = 'allow_once' | 'block' | 'allow';

export interface PermissionPrompt {
  id: number;
  tabId: string;
  origin: string;
  topLevelOrigin: string;
  thirdParty: boolean;
  kinds: string[];
  phrases: string[];
}

export interface PermissionRecord {
  kind: string;
  label: string;
  state: PermissionDecision;
  defaultState: PermissionDecision;
}

export interface TabSitePermissions {
  origin: string | null;
  records: PermissionRecord[];
}

export interface AccountProfile {
  displayName: string | null;
  avatarUrl: string | null;
  country: string | null;
  solmarchPlus: boolean;
  deactivated: boolean;
  organizationName: string | null;
  organizationId: string | null;
  organizationLogoUrl: string | null;
  role: string | null;
}

export interface AccountStatus {
  signedIn: boolean;
  userId: string | null;
  email: string | null;
  expiresAt: number | null;
  profile: AccountProfile | null;
}

export interface AuthResult {
  success: boolean;
  message: string | null;
}

export type VaultStatus = 'signedOut' | 'noVault' | 'notEnrolled' | 'locked' | 'unlocked' | 'unavailable';

export interface ItemSummary {
  id: string;
  itemType: string;
  title: string;
  urls: string[];
  domains: string[];
  hosts: string[];
  fieldKinds: string[];
  username: string | null;
  revision: number;
}

export interface VaultSnapshot {
  status: VaultStatus;
  email: string | null;
  deviceLabel: string | null;
  pairingCode: string | null;
  items: ItemSummary[];
  autoLockMinutes: number;
  locksAt: number | null;
  error: string | null;
  unreadableItems: number;
  unreadableReason: string | null;
}

export interface NewLogin {
  title: string;
  username: string;
  password: string;
  url: string;
}

// A submitted login the browser offers to save; `update` when saving it replaces the password
// the vault holds for that user name at that address.
export interface SaveOfferLogin extends NewLogin {
  update?: boolean;
}

export type UpdateChannel = 'stable' | 'preview' | 'experimental';

export type UpdateStatus =
  | { kind: 'unknown' }
  | { kind: 'upToDate' }
  | {
      kind: 'available';
      version: string;
      notes: string | null;
      released: string | null;
      signed: boolean;
      installable: boolean;
      reboot: boolean;
    }
  | { kind: 'notForThisPlatform'; version: string }
  | { kind: 'cannotInstall'; version: string }
  | { kind: 'skipped'; version: string }
  | { kind: 'failed'; problem: 'unreachable' | 'untrusted' | 'unreadable'; detail: string };

export interface UpdateState {
  currentVersion: string;
  channel: UpdateChannel;
  autoCheck: boolean;
  checking: boolean;
  lastChecked: number | null;
  status: UpdateStatus;
}

/** A chosen login was not filled (nothing of it was written), or was written and the page does not show it. */
export interface LoginNotFilled {
  /** The page's origin. */
  site: string;
  /** Whether the login was written into the page's fields. */
  written?: boolean;
}

/** The events the native side sends, with their payloads. */
export interface EventPayloads {
  'tabs-changed': Tab[];
  'popup-requested': PopupRequest;
  shortcut: string;
  'find-changed': FindState;
  'permission-requested': unknown;
  'password-save-offer': SaveOfferLogin;
  'login-not-filled': LoginNotFilled;
  'bui-completed': null;
  'settings-changed': null;
  'permission-changed': null;
  'bookmarks-changed': null;
  'downloads-changed': null;
  'update-changed': null;
  'kestrany-id-auth-result': AuthResult;
  'window-focus-changed': boolean;
  'window-maximized-changed': boolean;
  'crashed-session-changed': null;
  'page-took-keyboard': null;
  'keys-back-to-field': { userMove: boolean; leftWithField: boolean } | null;
}

export type EventName = keyof EventPayloads;
