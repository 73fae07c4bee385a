// The route registry: each internal page's title, description, icon and page, keyed by the
// routes of the address model and listed in their order.
import type { Component } from 'svelte';
import { isRoute, ROUTES } from '../chrome/address';
import type { Route } from '../frame/types';
import { ROUTE_META, type RouteMeta } from './routeMeta';
import NewTabPage from './NewTabPage.svelte';
import HistoryPage from './HistoryPage.svelte';
import BookmarksPage from './BookmarksPage.svelte';
import DownloadsPage from './DownloadsPage.svelte';
import SettingsPage from './SettingsPage.svelte';
import AccountPage from './AccountPage.svelte';
import ViewSourcePage from './ViewSourcePage.svelte';
import WhatsNewPage from './WhatsNewPage.svelte';

/** What every page receives from the chrome; each uses what it needs. */
export interface PageProps {
  tabId: string;
  navigate: (address: string) => void;
  openRoute: (route: Route) => void;
}

export interface RouteEntry extends RouteMeta {
  route: Route;
  page: Component<PageProps>;
}

const pages: Record<Route, Component<PageProps>> = {
  newtab: NewTabPage,
  history: HistoryPage,
  bookmarks: BookmarksPage,
  downloads: DownloadsPage,
  settings: SettingsPage,
  account: AccountPage,
  viewsource: ViewSourcePage,
  whatsnew: WhatsNewPage,
};

const entry = (route: Route): RouteEntry => ({ route, ...ROUTE_META[route], page: pages[route] });

/** The registry's rows in route order. */
export const ROUTE_REGISTRY: readonly RouteEntry[] = ROUTES.map(entry);

/** The row of an allowed route; any other name has none. */
export function lookupRoute(name: string): RouteEntry | undefined {
  return isRoute(name) ? entry(name) : undefined;
}
