// Shared formats and rules of the internal pages.

const dateTime = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'short',
  day: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
});

/** A timestamp in epoch milliseconds in the default locale; 0 or nothing is the empty text. */
export function formatDateTime(ms: number | null | undefined): string {
  if (!ms) return '';
  return dateTime.format(new Date(ms));
}

/**
 * Whether an icon address may be shown: an absolute http(s) address, or a data address of an
 * image. Anything else, and anything that does not parse, is not shown.
 */
export function faviconShown(address: string | null | undefined): boolean {
  if (!address) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.protocol === 'http:' || url.protocol === 'https:') return true;
  return url.protocol === 'data:' && address.startsWith('data:image/');
}

const calendarDay = new Intl.DateTimeFormat(undefined, {
  year: 'numeric',
  month: 'long',
  day: 'numeric',
  timeZone: 'UTC',
});

/**
 * A calendar date written year-month-day, in the default locale with the full month name. The
 * date is built from its parts and shown in UTC, so it is that same day in every time zone; text
 * that is not a valid date gives the empty text.
 */
export function formatCalendarDate(text: string | null | undefined): string {
  const parts = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? '');
  if (!parts) return '';
  const [year, month, day] = [Number(parts[1]), Number(parts[2]), Number(parts[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return '';
  return calendarDay.format(date);
}
