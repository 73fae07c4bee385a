// What the settings page derives without drawing: its section table, the default zoom choices,
// the homepage that a commit sends, and the section the scroll spy picks.
import Palette from '@lucide/svelte/icons/palette';
import Search from '@lucide/svelte/icons/search';
import Scale from '@lucide/svelte/icons/scale';
import RectangleEllipsis from '@lucide/svelte/icons/rectangle-ellipsis';
import Download from '@lucide/svelte/icons/download';
import AppWindow from '@lucide/svelte/icons/app-window';
import ShieldCheck from '@lucide/svelte/icons/shield-check';
import EyeOff from '@lucide/svelte/icons/eye-off';
import User from '@lucide/svelte/icons/user';
import Info from '@lucide/svelte/icons/info';
import type { ThemeChoice } from '../../design/theme';
import type { AccountStatus } from '../../frame/types';
import type { IconComponent } from '../routeMeta';

export type SectionId =
  | 'appearance'
  | 'browsing'
  | 'performance'
  | 'autofill'
  | 'downloads'
  | 'pages'
  | 'permissions'
  | 'privacy'
  | 'account'
  | 'about';

export interface SettingsSection {
  id: SectionId;
  label: string;
  icon: IconComponent;
}

/** The sections in page order, which is also the scroll spy's order of preference. */
export const SETTINGS_SECTIONS: readonly SettingsSection[] = [
  { id: 'appearance', label: 'Appearance', icon: Palette },
  { id: 'browsing', label: 'Browsing', icon: Search },
  { id: 'performance', label: 'Performance', icon: Scale },
  { id: 'autofill', label: 'Autofill', icon: RectangleEllipsis },
  { id: 'downloads', label: 'Downloads', icon: Download },
  { id: 'pages', label: 'Browser pages', icon: AppWindow },
  { id: 'permissions', label: 'Site permissions', icon: ShieldCheck },
  { id: 'privacy', label: 'Privacy', icon: EyeOff },
  { id: 'account', label: 'Kestrany ID', icon: User },
  { id: 'about', label: 'About', icon: Info },
];

/** The DOM id of a section's element. */
export const sectionElementId = (id: SectionId): string => `settings-${id}`;

/**
 * The section the scroll spy makes active from the ids of the elements now in its band: the
 * first of the table among them, or null (nothing changes) when none is.
 */
export function spyChoice(intersectingIds: Iterable<string>): SectionId | null {
  const inBand = new Set(intersectingIds);
  return SETTINGS_SECTIONS.find((s) => inBand.has(sectionElementId(s.id)))?.id ?? null;
}

export interface Option {
  value: string;
  label: string;
}

/** Default zoom choices: the value is the factor as text ("0.67"), the label the percentage. */
export const ZOOM_CHOICES: readonly Option[] = [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200].map((p) => ({
  value: String(p / 100),
  label: `${p}%`,
}));

/** The select's value for a stored zoom: its text form, which may match no choice. */
export const zoomValue = (zoom: number): string => String(zoom);

export const THEME_CHOICES: readonly { value: ThemeChoice; label: string }[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'system', label: 'System' },
];

/** What a homepage commit sends: the trimmed text, or null (no homepage) when it is empty. */
export function homepageToSend(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}

/** The field's text for a stored homepage. */
export const homepageText = (stored: string | null): string => stored ?? '';

export const LOADING_HINT = 'Reading the setting…';

export interface AccountSummary {
  label: string;
  hint: string;
  /** Whether the "Solmarch Plus" badge shows. */
  plus: boolean;
  /** The managing organization, with the role when it has one. */
  organization: { name: string; role: string | null } | null;
}

/** The Kestrany ID section's summary of the account status source's value. */
export function accountSummary(status: AccountStatus | null): AccountSummary {
  if (!status) return { label: 'Checking…', hint: 'Checking Kestrany ID session…', plus: false, organization: null };
  if (!status.signedIn) return { label: 'Not connected', hint: 'Not signed in.', plus: false, organization: null };
  const profile = status.profile;
  // Only a missing name falls back: an empty one is shown as it is.
  const hint = profile?.displayName ?? status.email ?? 'Signed in on this device.';
  const organization =
    profile?.organizationId && profile.organizationName
      ? { name: profile.organizationName, role: profile.role ? profile.role : null }
      : null;
  return { label: 'Connected', hint, plus: profile?.solmarchPlus === true, organization };
}
