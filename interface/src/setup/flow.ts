// The first-run setup flow without its drawing: the steps and how the buttons move between
// them, the tour's cards, and the sentence an import leaves.
import Layers from '@lucide/svelte/icons/layers';
import Search from '@lucide/svelte/icons/search';
import BookmarkIcon from '@lucide/svelte/icons/bookmark';
import type { ThemeChoice } from '../design/theme';
import type { IconComponent } from '../pages/routeMeta';

export const STEPS = ['welcome', 'tour', 'essentials', 'ready'] as const;
export type Step = (typeof STEPS)[number];

export interface FlowPlace {
  step: Step;
  /** The tour card shown (0 to 2); kept across steps so the tour reopens where it was left. */
  card: number;
}

/** Forward and Back as the buttons of each step mean them; a pip picks a tour card. */
export type FlowMove = { kind: 'forward' } | { kind: 'back' } | { kind: 'pip'; card: number };

export interface TourCard {
  icon: IconComponent;
  eyebrow: string;
  title: string;
  text: string;
  hint: string;
}

export const TOUR_CARDS: readonly TourCard[] = [
  {
    icon: Layers,
    eyebrow: '01 / TABS',
    title: 'Keep each task in reach.',
    text: 'Open a tab with the + button, drag tabs to reorder them, and double-click empty chrome to maximize or restore the window.',
    hint: 'Command+T (Mac) · Ctrl+T (Windows/Linux)',
  },
  {
    icon: Search,
    eyebrow: '02 / THE OMNIBOX',
    title: 'Search or go anywhere.',
    text: 'Type a website or a question into the address bar. Tovrelin recognizes URLs and sends ordinary text to your chosen search engine.',
    hint: 'Command+L (Mac) · Ctrl+L (Windows/Linux)',
  },
  {
    icon: BookmarkIcon,
    eyebrow: '03 / YOUR TOOLBAR',
    title: 'Save the useful things.',
    text: 'Select the star to bookmark a page. Open the side panel for bookmarks, history, downloads, and recently closed tabs.',
    hint: 'Command+D (Mac) · Ctrl+D (Windows/Linux)',
  },
];

const LAST_CARD = TOUR_CARDS.length - 1;

export const START: FlowPlace = { step: 'welcome', card: 0 };

/** The step's position, 1 to 4, as the progress shows it. */
export const stepPosition = (step: Step): number => STEPS.indexOf(step) + 1;

/** Whether the step offers Back: not on welcome, nor on the tour's first card. */
export function hasBack(place: FlowPlace): boolean {
  if (place.step === 'welcome') return false;
  if (place.step === 'tour') return place.card > 0;
  return true;
}

/**
 * Where a move leads. Forward on the ready step finishes setup, which is no move of the flow: it
 * stays where it is. A move that the step does not offer changes nothing.
 */
export function move(place: FlowPlace, how: FlowMove): FlowPlace {
  const at = (step: Step, card = place.card): FlowPlace => ({ step, card });
  switch (place.step) {
    case 'welcome':
      return how.kind === 'forward' ? at('tour', 0) : place;
    case 'tour':
      if (how.kind === 'pip') return how.card >= 0 && how.card <= LAST_CARD ? at('tour', how.card) : place;
      if (how.kind === 'back') return place.card > 0 ? at('tour', place.card - 1) : place;
      return place.card < LAST_CARD ? at('tour', place.card + 1) : at('essentials');
    case 'essentials':
      if (how.kind === 'forward') return at('ready');
      return how.kind === 'back' ? at('tour') : place;
    case 'ready':
      return how.kind === 'back' ? at('essentials') : place;
  }
}

/** The note after an import that answered a number (0 included). */
export const importNote = (added: number): string =>
  added === 1 ? '1 bookmark added.' : `${added} bookmarks added.`;

export const APPEARANCE_CHOICES: readonly { value: ThemeChoice; label: string }[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];
