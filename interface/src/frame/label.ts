// The label of the window this document runs in, fixed for the life of the document.
import { bridge } from './bridge';

let cached: string | undefined;

export function windowLabel(): string {
  if (cached === undefined) {
    try {
      cached = bridge().label;
    } catch {
      cached = '';
    }
  }
  return cached;
}

/** The first-run setup flow runs only in the window labelled exactly "setup". */
export function isSetupWindow(label: string): boolean {
  return label === 'setup';
}
