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
