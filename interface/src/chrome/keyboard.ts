// Who has the window's keyboard. A page's web view keeps it while the chrome shows a field of
// its own, unless the native side moves it: the chrome takes it when it opens one of its fields,
// says when the field has the caret, and hands it back to the page when the user closes one.
import * as commands from '../frame/commands';
import type { KeysField } from '../frame/commands';
import { attach } from '../frame/events';
import { logFailure } from '../frame/failure';

const log = logFailure('keyboard focus:');

/** The interface's own view takes the keyboard (its field is about to take the focus). */
export function takeKeyboard() {
  commands.set_keyboard_focus('interface').catch(log);
}

/**
 * The field of the chrome has the caret: what the user typed since the shortcut that opened it,
 * which the browser held meanwhile, goes to it now (keys held for another field wait for that
 * one).
 */
export function fieldHasKeyboard(field: KeysField) {
  commands.set_keyboard_focus('field', field).catch(log);
}

/** The field gives the keyboard back to what the active tab shows: its page, or the internal page. */
export function returnKeyboard(field: KeysField) {
  commands.set_keyboard_focus('page', field).catch(log);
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
 * The address field lost the caret to something else of the chrome (a button, another field):
 * a Return typed next is not the field's, so the browser holds nothing for a page it opens.
 */
export function addressLetsGo() {
  commands.set_keyboard_focus('left').catch(log);
}

/**
 * A Return the address field did not get: the browser holds nothing for a page it would open
 * (it may have taken the field for the one with the caret).
 */
export function noPageComes() {
  commands.set_keyboard_focus('no-page').catch(log);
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
  return isTextField(target);
}

/** A field the user types text into: a text input, a text area, editable content. */
function isTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement || target.isContentEditable) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return !['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit'].includes(
    target.type,
  );
}

/** Whether the field can take the caret: still drawn, not in a part that is closing. */
function canTakeCaret(field: HTMLElement): boolean {
  return field.isConnected && !field.closest('[inert], [hidden]') && !(field as HTMLInputElement).disabled;
}

/**
 * A field of the chrome the user is typing in, the address field among them (an internal page's
 * own field goes with its tab).
 */
function isTypedInChromeField(target: Element | null): target is HTMLElement {
  return isTextField(target) && !(target as HTMLElement).closest('.content') && canTakeCaret(target as HTMLElement);
}

/**
 * Follows the caret in the chrome's fields (and tells the browser when a Return goes to
 * anything but the address field), so that a tab that comes to the front leaves the
 * keys with the field that shows it has them (the find bar, the vault's search), and takes them
 * when none does. When a page takes the keyboard, the field lets the caret go: it would show a
 * focus the keys no longer follow. A tab left while a field had the keys gives them back to it
 * when it is shown again; the browser holds what is typed meanwhile. A tab that came to the front
 * on its own, not at the user's move, leaves the caret in the field the user is typing in (the
 * address field), and takes the keyboard when none is. Answers the teardown.
 */
export function followFieldCaret(doc: Document = document): () => void {
  let last: HTMLElement | null = null;
  const focus = (event: FocusEvent) => {
    if (!isChromeField(event.target)) return;
    last = event.target as HTMLElement;
    commands.set_keyboard_focus('caret').catch(log);
  };
  const blur = (event: FocusEvent) => {
    if (isChromeField(event.target) && !isChromeField(event.relatedTarget)) fieldLetsGo();
  };
  const pageTookKeyboard = () => {
    const active = doc.activeElement;
    if (isChromeField(active)) (active as HTMLElement).blur();
  };
  const keysBackToField = (record: { payload: { userMove: boolean; leftWithField: boolean } | null }) => {
    const { userMove = true, leftWithField = true } = record.payload ?? {};
    const typing = doc.activeElement;
    if (!userMove && doc.hasFocus() && typing !== last && isTypedInChromeField(typing)) {
      fieldHasKeyboard('returned');
      return;
    }
    const field = leftWithField ? last : null;
    if (field && canTakeCaret(field)) field.focus({ preventScroll: true });
    if (field && doc.activeElement === field) fieldHasKeyboard('returned');
    else returnKeyboard('returned');
  };
  const enter = (event: KeyboardEvent) => {
    if (event.key !== 'Enter') return;
    if (!(event.target instanceof HTMLElement) || !event.target.closest('.address-input')) noPageComes();
  };
  doc.addEventListener('focus', focus, true);
  doc.addEventListener('blur', blur, true);
  doc.addEventListener('keydown', enter, true);
  const stops = [attach('page-took-keyboard', pageTookKeyboard), attach('keys-back-to-field', keysBackToField)];
  return () => {
    doc.removeEventListener('focus', focus, true);
    doc.removeEventListener('blur', blur, true);
    doc.removeEventListener('keydown', enter, true);
    for (const stop of stops) stop();
  };
}

/**
 * Tells the browser where the new-tab button is, now and whenever the layout moves it: the
 * user's press there holds what they type next for the new tab's address field from that
 * moment, before this interface has seen the click. Answers the teardown.
 */
export function reportNewTabButton(button: HTMLElement): () => void {
  let said = '';
  const report = () => {
    const box = button.getBoundingClientRect();
    const shown = box.width > 0 && box.height > 0 ? [{ x: box.left, y: box.top, width: box.width, height: box.height }] : [];
    const text = JSON.stringify(shown);
    if (text === said) return;
    said = text;
    commands.set_new_tab_buttons(shown).catch(log);
  };
  const observer = new ResizeObserver(report);
  for (const el of [button, button.parentElement, button.previousElementSibling]) if (el) observer.observe(el);
  const win = button.ownerDocument.defaultView;
  const moves = ['resize', 'transitionend', 'animationend'] as const;
  for (const move of moves) win?.addEventListener(move, report, true);
  report();
  return () => {
    observer.disconnect();
    for (const move of moves) win?.removeEventListener(move, report, true);
  };
}
