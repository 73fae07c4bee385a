// The word that a login the user chose was not filled (nothing of it was written), or was
// written and the page does not show it: shown until the user dismisses it or another tab comes
// to the front.
import type { LoginNotFilled } from '../frame/types';

/** The site as the user knows it: the host (and port) of the page's origin, else the origin. */
export function siteName(origin: string): string {
  try {
    return new URL(origin).host || origin;
  } catch {
    return origin;
  }
}

export class FillRefusal {
  notice = $state.raw<LoginNotFilled | null>(null);

  receive(notice: LoginNotFilled) {
    this.notice = notice && typeof notice.site === 'string' ? { site: notice.site, written: notice.written === true } : null;
  }

  dismiss() {
    this.notice = null;
  }
}
