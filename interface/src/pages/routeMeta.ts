// Titles, descriptions and icons of the internal pages, by route. The registry pairs them with
// the pages; the not-found page, the settings page's list, the New Tab shortcuts, the suggestions
// and the route icons read them too.
import type { Component } from 'svelte';
import Sparkles from '@lucide/svelte/icons/sparkles';
import RotateCcwClock from '@lucide/svelte/icons/rotate-ccw-clock';
import BookmarkIcon from '@lucide/svelte/icons/bookmark';
import Download from '@lucide/svelte/icons/download';
import Settings from '@lucide/svelte/icons/settings';
import CircleUserRound from '@lucide/svelte/icons/circle-user-round';
import CodeXml from '@lucide/svelte/icons/code-xml';
import type { Route } from '../frame/types';

// Lucide's components take their size and stroke as props.
export type IconComponent = Component<{
  size?: number | string;
  strokeWidth?: number | string;
  class?: string;
  'aria-hidden'?: boolean | 'true' | 'false';
}>;

export interface RouteMeta {
  title: string;
  description: string;
  icon: IconComponent;
}

export const ROUTE_META: Record<Route, RouteMeta> = {
  newtab: { title: 'New Tab', description: 'The starting page for new tabs.', icon: Sparkles },
  history: {
    title: 'History',
    description: 'Pages visited across all tabs and sessions.',
    icon: RotateCcwClock,
  },
  bookmarks: {
    title: 'Bookmarks',
    description: 'Pages you have saved for later.',
    icon: BookmarkIcon,
  },
  downloads: {
    title: 'Downloads',
    description: 'Files downloaded in this and previous sessions.',
    icon: Download,
  },
  settings: {
    title: 'Settings',
    description: 'Appearance, browser pages, and build information.',
    icon: Settings,
  },
  account: {
    title: 'Kestrany ID',
    description: 'Your Solmarch identity and organization account.',
    icon: CircleUserRound,
  },
  viewsource: {
    title: 'Page Source',
    description: 'The markup behind the page you were viewing.',
    icon: CodeXml,
  },
  whatsnew: {
    title: "What's New",
    description: 'Changes in each Tovrelin release.',
    icon: Sparkles,
  },
};
