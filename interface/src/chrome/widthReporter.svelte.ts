// Reports the width a panel at the right of the stage takes, every time its box changes size, so
// the page's web view (laid out natively beside this drawing) narrows and widens in step with
// the slide. A closing panel stays in the document until its transition has ended; then it leaves
// and 0 is reported. Create it while a component initialises: it runs on that component's effects
// and stops with it.
import { untrack } from 'svelte';
import { clock } from '../frame/clock';

/** The longest a closing panel waits for its width transition to end before it leaves. */
export const REPORT_CYCLE_MS = 1500;

export class WidthReporter {
  /** Whether the panel is in the document. */
  mounted = $state(false);
  /** The panel element, bound by the component. */
  element = $state<HTMLElement | null>(null);

  constructor(open: () => boolean, report: (width: number) => void) {
    this.mounted = untrack(open);

    $effect.pre(() => {
      if (open()) this.mounted = true;
    });

    // A new cycle starts whenever open or mounted changes (or the element appears); starting one
    // ends the previous one.
    $effect(() => {
      const isOpen = open();
      const element = this.element;
      if (!this.mounted || element === null) return;
      return untrack(() => this.#cycle(element, isOpen, report));
    });
  }

  #cycle(element: HTMLElement, isOpen: boolean, report: (width: number) => void): () => void {
    // The box itself says when its width changed: every frame of the slide, and once more when the
    // engine lays out its end. A transition event is no such witness: the engine can send the
    // width's `transitionend` while the box still measures its starting width.
    const observer = new ResizeObserver(() => report(element.getBoundingClientRect().width));
    observer.observe(element);
    if (isOpen) return () => observer.disconnect();

    let timer: number | null = null;
    const stop = () => {
      observer.disconnect();
      if (timer !== null) clock.clearTimeout(timer);
      timer = null;
      element.removeEventListener('transitionend', onEnd);
    };
    const leave = () => {
      stop();
      this.mounted = false;
      report(0);
    };
    // Only the panel's own width transition ends the slide, not one of its children's.
    const onEnd = (event: TransitionEvent) => {
      if (event.target === element && event.propertyName === 'width') leave();
    };
    element.addEventListener('transitionend', onEnd);
    timer = clock.setTimeout(leave, REPORT_CYCLE_MS);
    return stop;
  }
}
