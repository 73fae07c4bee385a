// Reports the size a sliding part of the chrome takes along its slide (a panel's width at the
// right of the stage, the find bar's height below the page) every time its box changes size, so
// the page's web view, laid out natively beside this drawing, moves in step with the slide. A
// closing part stays in the document until its transition has ended; then it leaves and 0 is
// reported. Create it while a component initialises: it runs on that component's effects and
// stops with it.
import { untrack } from 'svelte';
import { clock } from '../frame/clock';

/** The longest a closing part waits for its transition to end before it leaves. */
export const SLIDE_LIMIT_MS = 1500;

export type SlideDimension = 'width' | 'height';

export class SlideReporter {
  /** Whether the part is in the document. */
  mounted = $state(false);
  /** The sliding element, bound by the component. */
  element = $state<HTMLElement | null>(null);

  constructor(open: () => boolean, dimension: SlideDimension, report: (size: number) => void) {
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
      return untrack(() => this.#cycle(element, isOpen, dimension, report));
    });
  }

  #cycle(element: HTMLElement, isOpen: boolean, dimension: SlideDimension, report: (size: number) => void): () => void {
    // The box itself says when its size changed: every frame of the slide, and once more when the
    // engine lays out its end. A transition event is no such witness: the engine can send
    // `transitionend` while the box still measures where the slide began.
    const observer = new ResizeObserver(() => report(element.getBoundingClientRect()[dimension]));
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
    // Only the element's own transition along the slide ends it, not one of its children's.
    const onEnd = (event: TransitionEvent) => {
      if (event.target === element && event.propertyName === dimension) leave();
    };
    element.addEventListener('transitionend', onEnd);
    timer = clock.setTimeout(leave, SLIDE_LIMIT_MS);
    return stop;
  }
}
