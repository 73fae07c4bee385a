// Who has the window's keyboard. A page's web view keeps it while the chrome shows a field of
// its own, unless the native side moves it: the chrome takes it when it opens one of its fields,
// says when the field has the caret, and hands it back to the page when the user closes one.
import * as commands from '../frame/commands';
import { logFailure } from '../frame/failure';

const log = logFailure('keyboard focus:');

/** The interface's own view takes the keyboard (its field is about to take the focus). */
export function takeKeyboard() {
  commands.set_keyboard_focus('interface').catch(log);
}

/**
 * A field of the chrome has the caret: what the user typed since the shortcut that opened it,
 * which the browser held meanwhile, goes to it now.
 */
export function fieldHasKeyboard() {
  commands.set_keyboard_focus('field').catch(log);
}

/** What the active tab shows gets the keyboard again: its page, or the internal page. */
export function returnKeyboard() {
  commands.set_keyboard_focus('page').catch(log);
}
