// Operations on the interface's own window.
import { bridge } from './bridge';
import { attach } from './events';

function run(op: () => Promise<void>): Promise<void> {
  try {
    return op();
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Starts a native move of the window from the pointer press in progress. */
export const startDragging = () => run(() => bridge().window.startDragging());
export const toggleMaximize = () => run(() => bridge().window.toggleMaximize());
export const minimize = () => run(() => bridge().window.minimize());
export const closeWindow = () => run(() => bridge().window.close());

/** Calls the handler with true when the window gains focus and false when it loses it. */
export function onFocusChanged(handler: (focused: boolean) => void): () => void {
  return attach('window-focus-changed', (record) => handler(record.payload === true));
}
