import { describe, expect, it } from 'vitest';
import { createThemeStore, productMarks, tellWindowTheme, THEME_KEY, type ThemeEnvironment } from '../../src/design/theme';
import { readStoredSwitch, writeStoredSwitch } from '../../src/design/storedSwitch';

function environment(stored: string | null, systemDark: boolean) {
  const storage = new Map<string, string>();
  if (stored !== null) storage.set(THEME_KEY, stored);
  const listeners: (() => void)[] = [];
  const attributes: Record<string, string> = {};
  const scheme = {
    matches: systemDark,
    addEventListener: (_: string, fn: () => void) => listeners.push(fn),
  };
  const env: ThemeEnvironment = {
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    scheme: scheme as unknown as ThemeEnvironment['scheme'],
    root: { setAttribute: (k: string, v: string) => void (attributes[k] = v) },
  };
  const setSystem = (dark: boolean) => {
    scheme.matches = dark;
    listeners.forEach((fn) => fn());
  };
  return { env, storage, attributes, setSystem };
}

describe('theme store', () => {
  it.each([
    ['light', false, 'light', 'light'],
    ['dark', false, 'dark', 'dark'],
    ['system', true, 'system', 'dark'],
    [null, false, 'system', 'light'],
    ['Dark', true, 'system', 'dark'],
    ['Dark', false, 'system', 'light'],
    ['', false, 'system', 'light'],
  ] as const)('stored %j, system dark %j → choice %s, data-theme %s', (stored, dark, choice, applied) => {
    const t = environment(stored, dark);
    const store = createThemeStore(t.env);
    expect(store.choice).toBe(choice);
    expect(t.attributes['data-theme']).toBe(applied);
  });

  it('follows the system only while the choice is "system"', () => {
    const t = environment('system', false);
    const store = createThemeStore(t.env);
    const seen: string[] = [];
    store.subscribe((s) => seen.push(s.effective));
    t.setSystem(true);
    expect(t.attributes['data-theme']).toBe('dark');
    store.setChoice('light');
    t.setSystem(false);
    t.setSystem(true);
    expect(t.attributes['data-theme']).toBe('light');
    expect(seen).toEqual(['light', 'dark', 'light']);
  });

  it('set choice writes storage and applies; the same value does nothing', () => {
    const t = environment(null, false);
    const store = createThemeStore(t.env);
    let told = 0;
    store.subscribe(() => told++);
    store.setChoice('dark');
    expect(t.storage.get(THEME_KEY)).toBe('dark');
    expect(t.attributes['data-theme']).toBe('dark');
    store.setChoice('dark');
    expect(told).toBe(2);
  });

  it('toggle with "system" while the system is dark stores "light"', () => {
    const t = environment('system', true);
    const store = createThemeStore(t.env);
    store.toggle();
    expect(t.storage.get(THEME_KEY)).toBe('light');
    expect(t.attributes['data-theme']).toBe('light');
  });

  it('a forced dark theme holds against the choice, the system and set choice', () => {
    const t = environment('light', false);
    const store = createThemeStore(t.env);
    store.force('dark');
    expect(t.attributes['data-theme']).toBe('dark');
    expect(store.isForced).toBe(true);
    store.setChoice('system');
    store.toggle();
    t.setSystem(false);
    store.reread();
    expect(t.attributes['data-theme']).toBe('dark');
    expect(t.storage.get(THEME_KEY)).toBe('light');
    expect(store.mark).toBe(productMarks.dark);
  });

  it('re-read takes over a choice another window stored, writing nothing', () => {
    const t = environment('light', false);
    const store = createThemeStore(t.env);
    t.storage.set(THEME_KEY, 'dark');
    store.reread();
    expect(store.choice).toBe('dark');
    expect(t.attributes['data-theme']).toBe('dark');
  });

  it('picks the product mark of the effective theme', () => {
    const t = environment('light', false);
    const store = createThemeStore(t.env);
    expect(store.mark).toBe(productMarks.light);
    store.setChoice('dark');
    expect(store.mark).toBe(productMarks.dark);
    expect(productMarks.light).not.toBe(productMarks.dark);
  });

  it('survives storage that refuses access', () => {
    const t = environment(null, true);
    t.env.storage = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    };
    const store = createThemeStore(t.env);
    expect(store.choice).toBe('system');
    store.setChoice('light');
    expect(t.attributes['data-theme']).toBe('light');
  });
});

describe('stored switches', () => {
  it.each([
    ['false', false],
    ['true', true],
    [null, true],
    ['False', true],
    ['FALSE', true],
    ['0', true],
    ['', true],
    [' false', true],
    ['no', true],
  ])('%j reads as %j', (stored, on) => {
    const storage = new Map<string, string>();
    if (stored !== null) storage.set('k', stored);
    const s = { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) };
    expect(readStoredSwitch('k', s)).toBe(on);
  });

  it('writes "true" and "false"', () => {
    const storage = new Map<string, string>();
    const s = { getItem: (k: string) => storage.get(k) ?? null, setItem: (k: string, v: string) => void storage.set(k, v) };
    writeStoredSwitch('k', false, s);
    expect(storage.get('k')).toBe('false');
    writeStoredSwitch('k', true, s);
    expect(storage.get('k')).toBe('true');
  });
});

describe('telling the window theme', () => {
  it('tells the effective theme at once and again at every change, never the same twice', async () => {
    const t = environment('system', false);
    const store = createThemeStore(t.env);
    const told: string[] = [];
    tellWindowTheme(store, (theme) => {
      told.push(theme);
      return theme === 'dark' ? Promise.reject(new Error('no bridge')) : Promise.resolve(null);
    });
    expect(told).toEqual(['light']);
    t.setSystem(true);
    store.force('dark');
    store.toggle(); // forced: no change
    expect(told).toEqual(['light', 'dark']);
    const other = createThemeStore(environment('dark', false).env);
    const otherTold: string[] = [];
    tellWindowTheme(other, async (theme) => void otherTold.push(theme));
    other.toggle();
    expect(otherTold).toEqual(['dark', 'light']);
  });
});
