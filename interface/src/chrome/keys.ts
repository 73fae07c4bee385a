// The interface's own keys: which browser action a key press asks for. "Ctrl" is the Control or
// the Meta (Command) key, either one; keys are compared by their key value, letters in lower case.

export interface KeyPress {
  key: string;
  /** The physical key, where the key value does not name it (the engine gives Ctrl+Shift+Tab no key value). */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

const PLAIN: Record<string, string> = {
  t: 'new-tab',
  n: 'new-window',
  w: 'close-tab',
  r: 'reload',
  l: 'focus-address',
  p: 'print',
  s: 'save-page',
  f: 'find',
  '=': 'zoom-in',
  '+': 'zoom-in',
  '-': 'zoom-out',
  '0': 'zoom-reset',
  d: 'bookmark-page',
  h: 'show-history',
  j: 'show-downloads',
  ',': 'show-settings',
  '1': 'jump-tab-1',
  '2': 'jump-tab-2',
  '3': 'jump-tab-3',
  '4': 'jump-tab-4',
  '5': 'jump-tab-5',
  '6': 'jump-tab-6',
  '7': 'jump-tab-7',
  '8': 'jump-tab-8',
  '9': 'jump-tab-9',
};

const WITH_SHIFT: Record<string, string> = {
  t: 'reopen-tab',
  n: 'new-private-window',
  a: 'tab-search',
  b: 'toggle-bookmarks-bar',
  u: 'view-source',
  // Most keyboards give "+" only with Shift, on the "=" key.
  '+': 'zoom-in',
};

const BARE: Record<string, string> = {
  F5: 'reload',
  F11: 'toggle-fullscreen',
  F12: 'devtools',
  Escape: 'stop',
};

const WITH_ALT: Record<string, string> = {
  ArrowLeft: 'back',
  ArrowRight: 'forward',
  Home: 'home',
};

const own = (table: Record<string, string>, key: string): string | undefined =>
  Object.hasOwn(table, key) ? table[key] : undefined;

/** The action a key press asks for, or undefined. */
export function keyToAction(press: KeyPress): string | undefined {
  const ctrl = press.ctrlKey || press.metaKey;
  if (!ctrl && !press.altKey) return own(BARE, press.key);
  if (press.altKey && !ctrl) return own(WITH_ALT, press.key);
  if (!ctrl || press.altKey) return undefined;
  if (press.key === 'Tab' || (press.key === 'Unidentified' && press.code === 'Tab')) return press.shiftKey ? 'prev-tab' : 'next-tab';
  const key = press.key.toLowerCase();
  if (press.ctrlKey && press.metaKey && !press.shiftKey && key === 'f') return 'toggle-fullscreen';
  return own(press.shiftKey ? WITH_SHIFT : PLAIN, key);
}
