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

/**
 * What opening a bookmark opens: its address followed as an address, never as typed text. A web
 * address (http, https) or one of the browser's own pages opens; a bookmark saved without its
 * scheme ("example.com") is a web address too. Anything else (an imported javascript:, data: or
 * file: bookmark, an address that does not parse) answers undefined: the browser will not load
 * it, and its text must never go to the search engine.
 */
export function bookmarkTarget(address: string): string | undefined {
  const trimmed = address.trim();
  const route = routeOfAddress(trimmed);
  if (route !== undefined) return internalAddress(route);
  const url = parseUrl(trimmed);
  if (url) return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : undefined;
  if (trimmed !== '' && !/\s/.test(trimmed) && trimmed.includes('.')) {
    const web = parseUrl('https://' + trimmed);
    if (web) return web.href;
  }
  return undefined;
}

/** The note shown in place of opening a bookmark that `bookmarkTarget` refuses. */
export const BOOKMARK_NOT_OPENED = 'This bookmark is not a web page address, so it was not opened.';

// Google's own search hosts: the registrable domain google.<public suffix>, with or without
// "www." in front, and nothing else. A host that merely contains "google." (a label of some
// other site, google.attacker.example) is that site's, and is shown with its host. Google's
// country domains under a second level use these public suffixes; any top-level domain alone
// is a public suffix.
const GOOGLE_SECOND_LEVEL = new Set(
  [
    'co.ao co.bw co.ck co.cr co.id co.il co.in co.jp co.ke co.kr co.ls co.ma co.mz co.nz',
    'co.th co.tz co.ug co.uk co.uz co.ve co.vi co.za co.zm co.zw',
    'com.af com.ag com.ai com.ar com.au com.bd com.bh com.bn com.bo com.br com.bz com.co',
    'com.cu com.cy com.do com.ec com.eg com.et com.fj com.gh com.gi com.gt com.hk com.jm',
    'com.kh com.kw com.lb com.ly com.mm com.mt com.mx com.my com.na com.ng com.ni com.np',
    'com.om com.pa com.pe com.pg com.ph com.pk com.pr com.py com.qa com.sa com.sb com.sg',
    'com.sl com.sv com.tj com.tr com.tw com.ua com.uy com.vc com.vn',
  ]
    .join(' ')
    .split(' '),
);

function isGoogleSearchHost(hostname: string): boolean {
  const host = hostname.toLowerCase().replace(/^www\./, '');
  if (!host.startsWith('google.')) return false;
  const suffix = host.slice('google.'.length);
  return /^[a-z]+$/.test(suffix) || GOOGLE_SECOND_LEVEL.has(suffix);
}

export function displayAddress(address: string): DisplayForm {
  const route = routeOfAddress(address);
  if (route !== undefined) {
    return { mode: 'internal', label: INTERNAL_PREFIX, host: route, rest: '', secure: true };
  }
  if (address === '') return { mode: 'empty', host: '', rest: '', secure: true };

  const url = parseUrl(address);
  if (!url) return { mode: 'search', label: 'Search', host: '', rest: '', secure: true };

  const secure = url.protocol === 'https:';
  if (isGoogleSearchHost(url.hostname) && url.pathname === '/search') {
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
