// What the update card says about an update state: the status sentence in pieces (the card
// renders each as text, the version in bold), the release date and which rows and buttons show.
import type { UpdateState, UpdateStatus } from '../../frame/types';

export type StatusIcon = 'check' | 'download' | 'warning' | null;

export interface StatusSentence {
  icon: StatusIcon;
  /** Text before the bold version (or the whole sentence when there is no bold part). */
  before: string;
  bold: string | null;
  after: string;
  /** The failed check's detail, shown fainter; null otherwise. */
  detail: string | null;
}

const plain = (text: string, icon: StatusIcon = null): StatusSentence => ({
  icon,
  before: text,
  bold: null,
  after: '',
  detail: null,
});

/**
 * A release date as the user's locale writes a long date. A plain calendar day (YYYY-MM-DD) is
 * built from its parts, so it is the same day in every time zone; other texts go through the
 * engine's date reader; a text that is no date gives ''.
 */
export function releaseDate(text: string | null | undefined, locale?: string): string {
  if (!text) return '';
  const day = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text.trim());
  let date: Date;
  if (day) {
    date = new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
    if (date.getMonth() !== Number(day[2]) - 1) return '';
  } else {
    date = new Date(text);
  }
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(locale, { year: 'numeric', month: 'long', day: 'numeric' });
}

export function statusSentence(status: UpdateStatus, locale?: string): StatusSentence | null {
  switch (status.kind) {
    case 'unknown':
      return plain('Nothing has been checked this session.');
    case 'upToDate':
      return plain(' You are up to date.', 'check');
    case 'available': {
      const date = status.released ? releaseDate(status.released, locale) : null;
      let after = ' is available';
      if (status.released) after += ` - published ${date}`;
      after += '.';
      if (status.reboot) after += ' Applying it will ask you to restart the browser.';
      if (!status.signed) after += ' That build is not signed, so this browser will not install it.';
      else if (!status.installable) after += ' Automatic installation is not supported on this platform.';
      return { icon: 'download', before: ' Version ', bold: status.version, after, detail: null };
    }
    case 'notForThisPlatform':
      return plain(`Version ${status.version} has been released, but there is no build for this computer yet.`);
    case 'cannotInstall':
      return plain(
        `Version ${status.version} has been released, but this copy of Tovrelin is too old to update straight to it. It will need an intermediate release first.`,
      );
    case 'skipped':
      return plain(`Version ${status.version} is available and you asked not to be told.`);
    case 'failed': {
      const text =
        status.problem === 'unreachable'
          ? 'Could not reach the update service.'
          : status.problem === 'untrusted'
            ? 'The update service could not be verified.'
            : 'The update service answered, but not with a release description.';
      return { icon: 'warning', before: ` ${text}`, bold: null, after: ' ', detail: status.detail };
    }
    default:
      return null;
  }
}

/** Install is offered only for a signed, installable release while no check runs. */
export function canInstall(state: UpdateState): boolean {
  return state.status.kind === 'available' && state.status.signed && state.status.installable && !state.checking;
}
