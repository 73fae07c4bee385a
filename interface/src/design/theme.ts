// The theme store: the user's light/dark/system choice from local storage, the system's colour
// scheme for "system", and a forced theme (dark in private windows) that outlives every choice.
// Applying writes the effective theme to the root element's data-theme, which the dark tokens
// hang on.
import markLight from './assets/icon-64.png';
import markDark from './assets/icon-64-dark.png';

export type Theme = 'light' | 'dark';
export type ThemeChoice = Theme | 'system';

export const THEME_KEY = 'tovrelin-theme';

export interface ThemeEnvironment {
  storage: Pick<Storage, 'getItem' | 'setItem'> | null;
  /** The "(prefers-color-scheme: dark)" query. */
  scheme: Pick<MediaQueryList, 'matches' | 'addEventListener'> | null;
  root: Pick<Element, 'setAttribute'> | null;
}

export interface ThemeSnapshot {
  choice: ThemeChoice;
  effective: Theme;
  forced: boolean;
  /** The product mark drawn on the effective theme. */
  mark: string;
}

export interface ThemeStore {
  subscribe(run: (snapshot: ThemeSnapshot) => void): () => void;
  readonly choice: ThemeChoice;
  readonly effective: Theme;
  readonly isForced: boolean;
  readonly mark: string;
  setChoice(value: ThemeChoice): void;
  toggle(): void;
  force(theme: Theme): void;
  reread(): void;
  apply(): void;
}

export const productMarks: Record<Theme, string> = { light: markLight, dark: markDark };

function readChoice(storage: ThemeEnvironment['storage']): ThemeChoice {
  let stored: string | null = null;
  try {
    stored = storage?.getItem(THEME_KEY) ?? null;
  } catch {
    stored = null;
  }
  return stored === 'light' || stored === 'dark' || stored === 'system' ? stored : 'system';
}

export function createThemeStore(env: ThemeEnvironment): ThemeStore {
  let choice = readChoice(env.storage);
  let forced: Theme | null = null;
  const subscribers = new Set<(snapshot: ThemeSnapshot) => void>();

  const resolved = (): Theme =>
    choice === 'system' ? (env.scheme?.matches ? 'dark' : 'light') : choice;
  const effective = (): Theme => forced ?? resolved();
  const snapshot = (): ThemeSnapshot => ({
    choice,
    effective: effective(),
    forced: forced !== null,
    mark: productMarks[effective()],
  });
  const tell = () => {
    const now = snapshot();
    for (const run of subscribers) run(now);
  };
  const apply = () => env.root?.setAttribute('data-theme', effective());

  env.scheme?.addEventListener('change', () => {
    if (choice !== 'system') return;
    apply();
    tell();
  });

  const store: ThemeStore = {
    subscribe(run) {
      subscribers.add(run);
      run(snapshot());
      return () => subscribers.delete(run);
    },
    get choice() {
      return choice;
    },
    get effective() {
      return effective();
    },
    get isForced() {
      return forced !== null;
    },
    get mark() {
      return productMarks[effective()];
    },
    setChoice(value) {
      if (forced !== null || value === choice) return;
      choice = value;
      try {
        env.storage?.setItem(THEME_KEY, value);
      } catch {
        // Storage refused: the choice still holds for this document.
      }
      apply();
      tell();
    },
    toggle() {
      store.setChoice(effective() === 'dark' ? 'light' : 'dark');
    },
    force(theme) {
      forced = theme;
      apply();
      tell();
    },
    reread() {
      choice = readChoice(env.storage);
      apply();
      tell();
    },
    apply,
  };
  apply();
  return store;
}

function browserEnvironment(): ThemeEnvironment {
  if (typeof window === 'undefined') return { storage: null, scheme: null, root: null };
  let storage: Storage | null = null;
  try {
    storage = window.localStorage;
  } catch {
    storage = null;
  }
  return {
    storage,
    scheme: window.matchMedia?.('(prefers-color-scheme: dark)') ?? null,
    root: document.documentElement,
  };
}

/** The document's one theme store; creating it applies the theme before anything is drawn. */
export const theme = createThemeStore(browserEnvironment());

/**
 * Tells the native side the window's effective theme now and after every change, so its menus
 * wear it without asking. A failed telling is not retried: the next change tells again.
 */
export function tellWindowTheme(store: ThemeStore, tell: (theme: Theme) => Promise<unknown>): () => void {
  let told: Theme | null = null;
  return store.subscribe(({ effective }) => {
    if (effective === told) return;
    told = effective;
    tell(effective).catch(() => {});
  });
}
