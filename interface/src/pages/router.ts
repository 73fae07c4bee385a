// What the content frame shows for the active tab's target.
import type { TabTarget } from '../frame/types';
import { lookupRoute, type RouteEntry } from './routes';

export type RouterChoice =
  | { show: 'nothing' }
  | { show: 'failed'; url: string; reason: string }
  | { show: 'page'; entry: RouteEntry }
  | { show: 'notfound'; route: string };

export function routerChoice(target: TabTarget): RouterChoice {
  switch (target.kind) {
    case 'web':
      return { show: 'nothing' };
    case 'failed':
      return { show: 'failed', url: target.url, reason: target.reason };
    case 'internal': {
      const entry = lookupRoute(target.route);
      if (entry) return { show: 'page', entry };
      return { show: 'notfound', route: target.route };
    }
    default:
      return { show: 'notfound', route: (target as { route?: string }).route ?? '' };
  }
}
