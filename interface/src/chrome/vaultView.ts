// What the vault panel shows for a snapshot: the body of each status, the list, the row texts.
// Toolkit-free so the tables can be checked without a page.
import type { ItemSummary, VaultSnapshot } from '../frame/types';

/** What a notice's button does. */
export type VaultAction = 'openHome' | 'retry' | 'enroll' | 'newCode' | 'unlock';

export type NoticeIcon = 'person' | 'key' | 'alert' | 'shield' | 'lock';

export interface NoticeButton {
  label: string;
  action: VaultAction;
}

export interface VaultNoticeView {
  icon: NoticeIcon;
  title: string;
  text: string;
  /** The six digits while the device waits for approval. */
  code: string | null;
  primary: NoticeButton;
  secondary: NoticeButton | null;
  /** Whether busy disables the buttons (the buttons that only open a page never are). */
  busyDisables: boolean;
}

export type VaultBody =
  | { kind: 'loading' }
  | { kind: 'notice'; notice: VaultNoticeView }
  | { kind: 'unlocked' }
  /** A status this interface does not know: the header and the message line only. */
  | { kind: 'none' };

const openHome = (label: string): NoticeButton => ({ label, action: 'openHome' });

export function vaultBody(snapshot: VaultSnapshot | null): VaultBody {
  if (snapshot === null) return { kind: 'loading' };
  const notice = (view: Omit<VaultNoticeView, 'code' | 'secondary'> & Partial<VaultNoticeView>): VaultBody => ({
    kind: 'notice',
    notice: { code: null, secondary: null, ...view },
  });
  switch (snapshot.status) {
    case 'signedOut':
      return notice({
        icon: 'person',
        title: 'Sign in to Kestrany ID',
        text: 'Kofra belongs to your Kestrany ID. Sign in to use it in Tovrelin.',
        primary: openHome('Open Kestrany ID'),
        busyDisables: false,
      });
    case 'noVault':
      return notice({
        icon: 'key',
        title: 'You do not have a vault yet',
        text: 'Kofra is created once, on Kestrany ID. Tovrelin can open the page for you, but it cannot create one.',
        primary: openHome('Create your vault'),
        busyDisables: false,
      });
    case 'unavailable':
      return notice({
        icon: 'alert',
        title: 'Your vault could not be reached',
        text: snapshot.error ?? 'Check your connection and try again.',
        primary: { label: 'Try again', action: 'retry' },
        busyDisables: true,
      });
    case 'notEnrolled':
      if (snapshot.pairingCode !== null) {
        return notice({
          icon: 'shield',
          title: 'This device is not enrolled',
          text: 'Approve this device from one that already has your vault. Check that the codes match.',
          code: snapshot.pairingCode,
          primary: openHome('Approve on Kestrany ID'),
          secondary: { label: 'New code', action: 'newCode' },
          busyDisables: true,
        });
      }
      return notice({
        icon: 'shield',
        title: 'This device is not enrolled',
        text: 'Enroll this device to use your vault here. You will approve it from a device that already has it.',
        primary: { label: 'Enroll this device', action: 'enroll' },
        busyDisables: true,
      });
    case 'locked':
      return notice({
        icon: 'lock',
        title: 'Your vault is locked',
        text: 'Unlock it to fill passwords and see what you have saved.',
        primary: { label: 'Unlock', action: 'unlock' },
        busyDisables: true,
      });
    case 'unlocked':
      return { kind: 'unlocked' };
    default:
      return { kind: 'none' };
  }
}

/** The list to show: a held search answer wins, even an empty one. */
export function shownItems(snapshot: VaultSnapshot | null, answer: ItemSummary[] | null): ItemSummary[] {
  return answer ?? snapshot?.items ?? [];
}

export const itemTitle = (item: ItemSummary): string => item.title || 'Untitled';

/** The line under a row's title: the user name (even an empty one), else the first site, else the kind. */
export function itemSubtitle(item: ItemSummary): string {
  if (item.username !== null && item.username !== undefined) return item.username;
  return item.domains?.[0] ?? item.itemType;
}

export const unreadableText = (count: number): string =>
  count === 1 ? '1 item could not be read.' : `${count} items could not be read.`;

export const unreadableDetail = (reason: string | null): string =>
  reason ?? 'This device may not have the key these were saved with.';

export const emptyText = (query: string): string => (query !== '' ? 'Nothing matches that search.' : 'Your vault is empty.');

/** The choices of "Lock after", in minutes. */
export const AUTO_LOCK_CHOICES = [1, 5, 10, 15, 30, 60] as const;

export interface LoginDraft {
  name: string;
  username: string;
  password: string;
  website: string;
}

/** A login may be saved with a name that is not only spaces and any password that is not empty. */
export const canSaveLogin = (draft: LoginDraft, saving: boolean): boolean =>
  !saving && draft.name.trim() !== '' && draft.password !== '';

/**
 * What a search depends on. The search is sent again only when this changes: every periodic read
 * answers a new snapshot object, and a search counts as activity for the auto-lock, so re-sending
 * it on every read would keep an idle vault unlocked for as long as the sidebar stays open.
 */
export function searchKey(snapshot: VaultSnapshot | null, query: string): string | null {
  if (snapshot === null || snapshot.status !== 'unlocked') return null;
  return JSON.stringify([query, snapshot.items ?? []]);
}
