// Reports the width a panel at the right of the stage takes, on every animation frame while it
// opens or closes, so the page's web view (laid out natively beside this drawing) narrows and
// widens in step. A closing panel stays in the document until its transition has ended; then it
// leaves and 0 is reported. Create it while a component initialises: it runs on that component's
// effects and stops with it.
import { untrack } from 'svelte';
import { clock } from '../frame/clock';

/** The longest a cycle waits for the width transition to end. */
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
    // ends the previous one without its final step.
    $effect(() => {
      const isOpen = open();
      const element = this.element;
      if (!this.mounted || element === null) return;
      return untrack(() => this.#cycle(element, isOpen, report));
    });
  }

  #cycle(element: HTMLElement, isOpen: boolean, report: (width: number) => void): () => void {
    let frame: number | null = null;
    let timer: number | null = null;
    const measure = () => report(element.getBoundingClientRect().width);
    const loop = () => {
      measure();
      frame = requestAnimationFrame(loop);
    };
    const stop = () => {
      if (frame !== null) cancelAnimationFrame(frame);
      if (timer !== null) clock.clearTimeout(timer);
      frame = timer = null;
      element.removeEventListener('transitionend', onEnd);
    };
    const finish = () => {
      stop();
      if (isOpen) {
        measure();
      } else {
        this.mounted = false;
        report(0);
      }
    };
    // Only the panel's own width transition ends the cycle, not one of its children's.
    const onEnd = (event: TransitionEvent) => {
      if (event.target === element && event.propertyName === 'width') finish();
    };
    element.addEventListener('transitionend', onEnd);
    timer = clock.setTimeout(finish, REPORT_CYCLE_MS);
    frame = requestAnimationFrame(loop);
    return stop;
  }
}
