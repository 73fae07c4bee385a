// The chrome is the window's title bar: a primary press on a part that is not interactive moves
// the window, and a double press toggles maximize (on macOS only when the second press is also
// released at the same point, as the system does there).
import { logFailure } from '../frame/failure';
import { startDragging, toggleMaximize } from '../frame/window';

const INTERACTIVE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
const INTERACTIVE_ROLES = new Set(['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option']);

function editable(element: Element): boolean {
  if ((element as HTMLElement).isContentEditable) return true;
  const value = element.getAttribute('contenteditable');
  return value !== null && value.toLowerCase() !== 'false';
}

/** Whether a press on this element may move the window. */
export function isDragTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  for (let node: Element | null = target; node; node = node.parentElement) {
    if (node.hasAttribute('data-no-drag')) return false;
    if (INTERACTIVE_TAGS.has(node.tagName.toUpperCase())) return false;
    if (editable(node)) return false;
    const role = node.getAttribute('role');
    if (role !== null && INTERACTIVE_ROLES.has(role)) return false;
  }
  return true;
}

export interface PressEvent {
  button: number;
  detail: number;
  clientX: number;
  clientY: number;
  target: EventTarget | null;
  preventDefault(): void;
}

/** The chrome region's mouse handlers; `platform` reads the window's platform when asked. */
export function createWindowDrag(platform: () => string | undefined) {
  let remembered: { x: number; y: number } | null = null;
  return {
    mousedown(event: PressEvent) {
      if (event.button !== 0 || !isDragTarget(event.target)) return;
      event.preventDefault();
      const focused = document.activeElement;
      if (focused instanceof HTMLElement || focused instanceof SVGElement) focused.blur();
      if (event.detail <= 1) {
        startDragging().catch(logFailure('window move:'));
      } else if (platform() === 'macos') {
        remembered = { x: event.clientX, y: event.clientY };
      } else {
        toggleMaximize().catch(logFailure('window maximize:'));
      }
    },
    mouseup(event: PressEvent) {
      const point = remembered;
      remembered = null;
      if (
        point &&
        event.button === 0 &&
        event.detail === 2 &&
        event.clientX === point.x &&
        event.clientY === point.y &&
        isDragTarget(event.target)
      ) {
        toggleMaximize().catch(logFailure('window maximize:'));
      }
    },
  };
}
