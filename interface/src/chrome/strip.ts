// Rules of the tab strip that need no document: where a drop lands and what a tab's tooltip says.
import type { Tab } from '../frame/types';

/**
 * The drop position for a pointer at `x`: the number of tabs whose horizontal midpoint lies
 * strictly left of it. The dragged tab counts like any other.
 */
export function dropIndexAt(x: number, boxes: readonly { left: number; width: number }[]): number {
  let index = 0;
  for (const box of boxes) if (box.left + box.width / 2 < x) index++;
  return index;
}

/** A grouped tab names its group; a pinned tab, which hides its title, shows it on hover. */
export function tabTooltip(tab: Pick<Tab, 'title' | 'pinned' | 'group_name'>): string | undefined {
  if (tab.group_name) return `${tab.group_name}: ${tab.title}`;
  if (tab.pinned) return tab.title;
  return undefined;
}
