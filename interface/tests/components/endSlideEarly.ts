// Plays the engine's early transitionend on a sliding element: the slide is held where it is,
// the element hears that its transition along `property` has ended, then the slide jumps to its
// end. Answers the size the element measured when it heard it.
import type { Page } from 'playwright-core';

export function endSlideEarly(page: Page, selector: string, property: 'width' | 'height'): Promise<number> {
  return page.evaluate(
    async ([selector, property]) => {
      const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const element = document.querySelector(selector)!;
      const slide = element.getAnimations().find((a) => (a as CSSTransition).transitionProperty === property)!;
      slide.pause();
      await frames();
      element.dispatchEvent(new TransitionEvent('transitionend', { propertyName: property }));
      const size = element.getBoundingClientRect()[property];
      await frames();
      slide.finish();
      return size;
    },
    [selector, property] as const,
  );
}
