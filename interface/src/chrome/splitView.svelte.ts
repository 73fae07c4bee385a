// Split view as the chrome shows it: whether the window is split, whether the chooser for the
// second pane is open, and which tab that pane shows. The native side lays the two panes out.
import * as commands from '../frame/commands';
import { logFailure } from '../frame/failure';
import type { Tab } from '../frame/types';
import type { Lifetime } from './lifetime';

const log = logFailure('split view:');

/** The tabs the second pane may show: the window's other web pages, in strip order. */
export function splitCandidates(tabs: readonly Tab[], activeId: string | null): Tab[] {
  return tabs.filter((t) => t.target.kind === 'web' && t.id !== activeId);
}

export class SplitView {
  on = $state(false);
  chooserOpen = $state(false);
  partner = $state<string | null>(null);

  #life: Lifetime;

  constructor(life: Lifetime) {
    this.#life = life;
  }

  enter() {
    commands.toggle_split_view('').then(
      this.#life.guard((on) => {
        this.on = on === true;
        this.chooserOpen = on === true;
      }),
      log,
    );
  }

  choose(tabId: string) {
    commands.toggle_split_view(tabId).then(
      this.#life.guard(() => {
        this.partner = tabId;
        this.chooserOpen = false;
      }),
      log,
    );
  }

  leave() {
    commands.toggle_split_view().then(this.#life.guard(() => this.#clear()), log);
  }

  /**
   * The native side ends split view by itself when the active tab is closed or stops showing a
   * web page; the flags follow the tab list so the toolbar never shows a split that is gone.
   */
  reconcile(tabs: readonly Tab[], active: Tab | null) {
    if (!this.on) return;
    const partnerGone = this.partner !== null && !tabs.some((t) => t.id === this.partner);
    if (partnerGone || active === null || active.target.kind !== 'web') this.#clear();
  }

  #clear() {
    this.on = false;
    this.chooserOpen = false;
    this.partner = null;
  }
}
