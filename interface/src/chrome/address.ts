// The interface's model of addresses: the internal pages and how their addresses are written,
// what typed text means, what to hand the native side to open it, and the short display form.
// Pure functions; the native resolver accepts the same internal forms.
import type { Route } from '../frame/types';

const SCHEME_WORD = 'tovrelin';

/** The prefix of every internal address the interface writes, and its display label. */
export const INTERNAL_PREFIX = 'tovrelin//';
export const NEW_TAB_ADDRESS = 'tovrelin//newtab';

/** The internal pages, in the order in which they are listed everywhere. */
export const ROUTES: readonly Route[] = [
  'newtab',
  'history',
  'bookmarks',
  'downloads',
  'settings',
  'account',
  'viewsource',
  'whatsnew',
];

export type InputClass =
  | { kind: 'empty' }
  | { kind: 'internal'; route: Route }
  | { kind: 'notfound'; route: string }
  | { kind: 'external'; url: string }
  | { kind: 'search'; query: string };

export interface DisplayForm {
  mode: 'internal' | 'empty' | 'search' | 'url';
  label?: string;
  host: string;
  rest: string;
  secure: boolean;
}

export function isRoute(name: string): name is Route {
  return (ROUTES as readonly string[]).includes(name);
}

export function internalAddress(route: string): string {
  return INTERNAL_PREFIX + route;
}

/** The route name of an internal address in any accepted form, or undefined. */
export function routeOfAddress(text: string): string | undefined {
  const trimmed = text.trim();
  if (trimmed.slice(0, SCHEME_WORD.length).toLowerCase() !== SCHEME_WORD) return undefined;
  const rest = trimmed.slice(SCHEME_WORD.length);
  let remainder: string;
  if (rest.startsWith('//')) remainder = rest.slice(2);
  else if (rest.startsWith(':')) {
    remainder = rest.slice(1);
    if (remainder.startsWith('//')) remainder = remainder.slice(2);
  } else return undefined;
  const end = remainder.search(/[/?#]/);
  return (end === -1 ? remainder : remainder.slice(0, end)).toLowerCase();
}

/** Parses an absolute URL under the URL Standard; a text that does not parse is no URL. */
function parseUrl(text: string): URL | undefined {
  try {
    return new URL(text);
  } catch {
    return undefined;
  }
}

export function classifyInput(text: string): InputClass {
  const trimmed = text.trim();
  if (trimmed === '') return { kind: 'empty' };

  const route = routeOfAddress(trimmed);
  if (route !== undefined) {
    return isRoute(route) ? { kind: 'internal', route } : { kind: 'notfound', route };
  }

  if (/^https?:\/\//i.test(trimmed)) {
    const url = parseUrl(trimmed);
    if (url) return { kind: 'external', url: url.href };
  }

  // Only a text without spaces is tried as a host; other white space inside does not count.
  if (!trimmed.includes(' ') && trimmed.includes('.')) {
    const url = parseUrl('https://' + trimmed);
    if (url) return { kind: 'external', url: url.href };
  }

  return { kind: 'search', query: trimmed };
}

/** The text to open for typed input; the empty text means there is nothing to open. */
export function navigationTarget(text: string): string {
  const input = classifyInput(text);
  switch (input.kind) {
    case 'internal':
    case 'notfound':
      return internalAddress(input.route);
    case 'external':
      return input.url;
    case 'search':
      return input.query;
    case 'empty':
      return '';
  }
}

// Google's search hosts: its domain under any suffix of letters and dots, with or without
// further labels in front.
const GOOGLE_HOST = /^(?:.+\.)?google\.[a-z.]+$/i;

export function displayAddress(address: string): DisplayForm {
  const route = routeOfAddress(address);
  if (route !== undefined) {
    return { mode: 'internal', label: INTERNAL_PREFIX, host: route, rest: '', secure: true };
  }
  if (address === '') return { mode: 'empty', host: '', rest: '', secure: true };

  const url = parseUrl(address);
  if (!url) return { mode: 'search', label: 'Search', host: '', rest: '', secure: true };

  const secure = url.protocol === 'https:';
  if (GOOGLE_HOST.test(url.hostname) && url.pathname === '/search') {
    const query = url.searchParams.get('q') ?? '';
    return { mode: 'search', label: 'Search', host: query, rest: '', secure };
  }

  const host = url.host.replace(/^www\./i, '');
  const joined = url.pathname + url.search + url.hash;
  return { mode: 'url', host, rest: joined === '/' ? '' : joined, secure };
}

export function displayText(address: string): string {
  const form = displayAddress(address);
  switch (form.mode) {
    case 'internal':
      return `${form.label}${form.host}`;
    case 'search':
      return `Search ${form.host}`;
    case 'empty':
      return '';
    case 'url':
      return form.host + form.rest;
  }
}
