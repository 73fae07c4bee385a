// The texts of a download's progress, shared by the Downloads page and the download chips.
import type { Download } from '../frame/types';

const UNITS = ['KB', 'MB', 'GB', 'TB'];

/** A byte count: "1023 B", "1.5 KB", "11 KB", "1024 TB"; empty for no count. */
export function sizeText(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  // The unit is chosen before rounding, so 1048575 bytes read "1024 KB".
  const shown = value >= 10 ? String(Math.round(value)) : (Math.round(value * 10) / 10).toFixed(1);
  return `${shown} ${UNITS[unit]}`;
}

/** How long the rest takes at this speed: "59s left", "2 min left", "1.5 h left". */
export function timeLeftText(remaining: number, speed: number | null | undefined): string {
  if (typeof speed !== 'number' || !(speed > 0)) return '';
  if (!Number.isFinite(remaining) || remaining < 0) return '';
  const seconds = Math.round(remaining / speed);
  if (seconds < 60) return `${seconds}s left`;
  if (seconds < 3600) return `${Math.round(seconds / 60)} min left`;
  return `${(Math.round(seconds / 360) / 10).toFixed(1)} h left`;
}

/** How much has arrived, from 0 to 1; none without both counts. */
export function progressFraction(download: Pick<Download, 'received' | 'total'>): number | null {
  const { received, total } = download;
  if (received === null || total === null || !(total > 0)) return null;
  return Math.min(received / total, 1);
}

/** Running or paused. */
export function isActive(download: Pick<Download, 'state'>): boolean {
  return download.state === 'running' || download.state === 'paused';
}

const speedText = (speed: number | null) => (speed !== null && speed > 0 ? ` · ${sizeText(speed)}/s` : '');

/** The Downloads page's progress line of a download whose `received` is known. */
export function progressText(download: Download): string {
  const received = download.received ?? 0;
  const fraction = progressFraction(download);
  let text = fraction !== null ? `${sizeText(received)} of ${sizeText(download.total)}` : `${sizeText(received)} downloaded`;
  text += speedText(download.speed);
  if (fraction !== null && download.speed !== null && download.speed > 0) {
    text += ` · ${timeLeftText(download.total! - received, download.speed)}`;
  }
  return text;
}

/**
 * The line a chip shows under its name: its status, except that a running download of known
 * size and speed shows the sizes and the time left without the speed, so the line fits the chip
 * (the chip's tooltip keeps the whole status).
 */
export function chipDetailText(download: Download): string {
  const { received, total, speed } = download;
  if (isActive(download) && download.state === 'running' && received !== null && total !== null && total > 0 && speed !== null && speed > 0) {
    return `${sizeText(received)} of ${sizeText(total)} · ${timeLeftText(total - received, speed)}`;
  }
  return chipStatusText(download);
}

/** What a chip says of its download. */
export function chipStatusText(download: Download): string {
  switch (download.state) {
    case 'paused':
      return 'Paused';
    case 'done':
      return 'Done';
    case 'cancelled':
      return 'Cancelled';
    case 'failed':
      return download.failure ?? 'Failed';
  }
  if (download.received === null) return 'Starting…';
  const { received, total, speed } = download;
  let text = sizeText(received);
  if (total !== null && total > 0) text += ` of ${sizeText(total)}`;
  text += speedText(speed);
  if (total !== null && total > 0 && speed !== null && speed > 0) text += ` · ${timeLeftText(total - received, speed)}`;
  return text;
}

/** A failed "Show in folder" told as a sentence by its row, with the file's path apart so it can be selected. */
export interface RevealNote {
  lead: string;
  path: string | null;
  end: string;
}

/**
 * "no file manager could show it; it is saved at /d/f" reads "No file manager could show it; it is
 * saved at " with the path "/d/f" and a full stop; any other text gets its capital and full stop.
 */
export function revealNote(text: string): RevealNote {
  const capital = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
  const saved = /^(.*\bsaved at )(\/.*)$/s.exec(text);
  if (saved) return { lead: capital(saved[1]), path: saved[2], end: '.' };
  return { lead: capital(text), path: null, end: /[.!?]$/.test(text) ? '' : '.' };
}
