// Display preferences kept as switches in local storage, which every window shares. They are
// written as "true" and "false"; only the exact text "false" turns one off.
type SwitchStorage = Pick<Storage, 'getItem' | 'setItem'>;

function defaultStorage(): SwitchStorage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function readStoredSwitch(key: string, storage = defaultStorage()): boolean {
  try {
    return storage?.getItem(key) !== 'false';
  } catch {
    return true;
  }
}

export function writeStoredSwitch(key: string, on: boolean, storage = defaultStorage()): void {
  try {
    storage?.setItem(key, on ? 'true' : 'false');
  } catch {
    // Storage refused: the switch keeps its state for this document only.
  }
}
