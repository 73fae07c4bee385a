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

/**
 * The user's click opens a field of the chrome (the new-tab button): what they type from now on
 * is held for it, as after a shortcut, until it has the caret.
 */
export function holdKeysForField() {
  commands.set_keyboard_focus('opening').catch(log);
}

/**
 * The action the keys were held for opens no field after all (no window or tab was made, the
 * field could not take the caret): they go where the keyboard is, now rather than in seconds.
 */
export function noFieldTakesKeys() {
  commands.set_keyboard_focus('none').catch(log);
}

/**
 * The chrome's field that has the caret is done with it (what was typed there opens a tab or
 * switches to one): the tab shown next takes the keyboard.
 */
export function fieldLetsGo() {
  commands.set_keyboard_focus('no-caret').catch(log);
}

/**
 * A text field of the chrome that stays with the window whichever tab it shows (the find bar,
 * the vault's search): not the address field, whose edit is the tab's, nor a field of an
 * internal page the tab shows.
 */
export function isChromeField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement) || target.closest('.content, .address-input')) return false;
  if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(
    target.type,
  );
}

/**
 * Follows the caret in the chrome's fields, so that a tab that comes to the front leaves the
 * keys with the field that shows it has them (the find bar, the vault's search), and takes them
 * when none does. Answers the teardown.
 */
export function followFieldCaret(doc: Document = document): () => void {
  const focus = (event: FocusEvent) => {
    if (isChromeField(event.target)) commands.set_keyboard_focus('caret').catch(log);
  };
  const blur = (event: FocusEvent) => {
    if (isChromeField(event.target) && !isChromeField(event.relatedTarget)) fieldLetsGo();
  };
  doc.addEventListener('focus', focus, true);
  doc.addEventListener('blur', blur, true);
  return () => {
    doc.removeEventListener('focus', focus, true);
    doc.removeEventListener('blur', blur, true);
  };
}
