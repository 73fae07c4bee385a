// The leading icon of the address bar and what it tells assistive technology: while showing an
// address it describes the page, while editing it describes what Enter would open.
import type { Route, TabTarget } from '../frame/types';
import { classifyInput, displayAddress, isRoute } from './address';

export type AddressGlyph = 'warning' | 'route' | 'gear' | 'lock' | 'shield' | 'search';

export interface AddressIcon {
  glyph: AddressGlyph;
  route?: Route;
  /** `insecure` draws in the warning colour, `route` in the accent. */
  tone?: 'insecure' | 'route';
  /** The accessible name; none hides the icon from assistive technology. */
  name?: string;
}

function internalIcon(route: string | undefined): AddressIcon {
  return route !== undefined && isRoute(route) ? { glyph: 'route', route, tone: 'route' } : { glyph: 'gear', tone: 'route' };
}

/** The icon beside the active tab's address while it is not being edited. */
export function displayIcon(url: string, target: TabTarget | undefined, sentence: string | undefined): AddressIcon {
  if (target?.kind === 'failed') return { glyph: 'warning', tone: 'insecure', name: 'This page failed to load' };
  const form = displayAddress(url);
  if (form.mode === 'internal') return internalIcon(target?.kind === 'internal' ? target.route : undefined);
  // A search page fetched over plain http is marked like any other page sent in the clear.
  if (form.mode === 'url' || (form.mode === 'search' && !form.secure)) {
    const lead = form.secure ? 'Secure connection' : 'Not secure';
    const name = sentence ? `${lead}. ${sentence}` : lead;
    return form.secure ? { glyph: 'lock', name } : { glyph: 'shield', tone: 'insecure', name };
  }
  return { glyph: 'search' };
}

/** The icon beside the field while editing: what the typed text would open. */
export function editIcon(text: string): AddressIcon {
  const input = classifyInput(text);
  switch (input.kind) {
    case 'internal':
      return internalIcon(input.route);
    case 'notfound':
      return { glyph: 'warning', tone: 'insecure', name: 'No such browser page' };
    case 'external':
      return /^https:/i.test(input.url)
        ? { glyph: 'lock', name: 'Secure address' }
        : { glyph: 'shield', tone: 'insecure', name: 'Not secure' };
    case 'search':
      return { glyph: 'search', name: `Search for ${input.query}` };
    case 'empty':
      return { glyph: 'search', name: 'Search or enter address' };
  }
}
