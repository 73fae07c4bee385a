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

/**
 * A grouped tab names its group; a pinned tab, which hides its title, and a tab too narrow to
 * show its whole title show it on hover.
 */
export function tabTooltip(tab: Pick<Tab, 'title' | 'pinned' | 'group_name'>, titleCut = false): string | undefined {
  if (tab.group_name) return `${tab.group_name}: ${tab.title}`;
  if (tab.pinned || titleCut) return tab.title;
  return undefined;
}

/**
 * How far to scroll a strip (by its visible box) so that a tab's box lies wholly in it: negative
 * to the left, 0 when it already does. A tab wider than the strip shows its start.
 */
export function scrollToShow(strip: { left: number; right: number }, tab: { left: number; right: number }): number {
  if (tab.left < strip.left) return tab.left - strip.left;
  if (tab.right > strip.right) return Math.min(tab.right - strip.right, tab.left - strip.left);
  return 0;
}

/** The horizontal distance in pixels a wheel turn scrolls the strip: the larger of its two axes. */
export function wheelScroll(event: Pick<WheelEvent, 'deltaX' | 'deltaY' | 'deltaMode'>, page: number): number {
  const delta = Math.abs(event.deltaY) > Math.abs(event.deltaX) ? event.deltaY : event.deltaX;
  // Lines of about 16 pixels, or pages of the strip's own width.
  if (event.deltaMode === 1) return delta * 16;
  if (event.deltaMode === 2) return delta * page;
  return delta;
}
