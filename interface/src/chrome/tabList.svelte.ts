// The window's tabs in strip order and which of them is active. The list is only ever replaced
// whole, by the native side's answer or event.
import type { Tab } from '../frame/types';

export class TabList {
  tabs = $state.raw<Tab[]>([]);
  activeId = $state<string | null>(null);
  readonly active: Tab | null = $derived(this.tabs.find((t) => t.id === this.activeId) ?? null);

  /** Takes a whole list; one without an active entry keeps the previous active id. */
  apply(list: Tab[]) {
    this.tabs = list;
    const active = list.find((t) => t.active);
    if (active) this.activeId = active.id;
  }
}
