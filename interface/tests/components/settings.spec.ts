// The settings page in Chromium against the mock bridge: the record read once, setters that
// show exactly what the native side answers, the homepage commit, the theme and the sections
// that read other sources.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { BrowserSettings } from '../../src/frame/types';
import { browserSettings } from '../support/settings';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const record = browserSettings;

type W = HarnessWindow & { __stored: BrowserSettings; __held?: { resolve(v?: unknown): void }[] };

// Every setter stores its argument into the page's copy of the record and answers it whole.
async function open(
  options: {
    stored?: Partial<BrowserSettings>;
    hold?: string;
    before?: (page: Page) => Promise<void>;
    storage?: Record<string, string>;
    browser?: Browser;
  } = {},
): Promise<Page> {
  const page = await openFixture(options.browser ?? browser, 'settings-page', {
    storage: options.storage,
    setup: {
      replies: {
        get_download_dir: null,
        whats_new_state: { currentVersion: '1', notesVersion: '1', seenVersion: null, updated: false, unseen: true },
        account_status: { signedIn: false, userId: null, email: null, expiresAt: null, profile: null },
      },
    },
  });
  await page.evaluate(
    ({ stored, hold }) => {
      const w = window as unknown as W;
      w.__stored = stored;
      const b = w.__harness.bridge;
      b.handle('get_browser_settings', () => w.__stored);
      const setters: [string, string, keyof BrowserSettings][] = [
        ['set_search_engine', 'engine', 'searchEngine'],
        ['set_startup', 'startup', 'startup'],
        ['set_chrome_behaviour', 'behaviour', 'chromeBehaviour'],
        ['set_default_zoom', 'zoom', 'defaultZoom'],
        ['set_new_tab_recents', 'show', 'newTabRecents'],
        ['set_show_bookmarks_bar', 'show', 'showBookmarksBar'],
        ['set_memory_saver', 'enabled', 'memorySaver'],
        ['set_energy_saver', 'enabled', 'energySaver'],
        ['set_autofill', 'enabled', 'autofill'],
        ['set_password_save_offers', 'enabled', 'passwordSaveOffers'],
      ];
      for (const [cmd, arg, field] of setters) {
        b.handle(cmd, (args) => {
          (w.__stored as unknown as Record<string, unknown>)[field] = args[arg];
          return w.__stored;
        });
      }
      b.handle('set_homepage', ({ homepage }) => {
        const text = typeof homepage === 'string' && homepage.trim() ? homepage : null;
        w.__stored = { ...w.__stored, homepage: text };
        return w.__stored;
      });
      if (hold) w.__held = b.hold(hold);
    },
    { stored: record(options.stored), hold: options.hold },
  );
  if (options.before) await options.before(page);
  await page.evaluate(() => (window as unknown as W).__fixture!.mount());
  await page.waitForSelector('#settings-about');
  return page;
}

const calls = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);
const bridge = (page: Page, fn: string, cmd: string, arg?: unknown) =>
  page.evaluate(([f, c, a]) => {
    const b = (window as unknown as W).__harness.bridge as unknown as Record<string, (c: string, a?: unknown) => void>;
    b[f as string](c as string, a);
  }, [fn, cmd, arg] as const);
const pressed = (page: Page, group: string) =>
  page.$$eval(`[role="group"][aria-label="${group}"] [aria-pressed="true"]`, (b) => b.map((x) => x.textContent?.trim()));
const hintOf = (page: Page, label: string) =>
  page.$eval(`.ip-row:has(.ip-row-label:text-is("${label}")) .ip-row-hint`, (el) => el.textContent).catch(() =>
    page.evaluate((l) => {
      const row = [...document.querySelectorAll('.ip-row')].find((r) => r.querySelector('.ip-row-label')?.textContent?.trim() === l);
      return row?.querySelector('.ip-row-hint')?.textContent ?? null;
    }, label),
  );

describe('settings record', () => {
  it('loads with the controls disabled and the loading hint, then shows the record', async () => {
    const page = await open({ hold: 'get_browser_settings' });
    expect(await hintOf(page, 'Memory Saver')).toBe('Reading the setting…');
    expect(await page.isDisabled('[aria-label="Memory Saver"]')).toBe(true);
    expect(await page.isChecked('[aria-label="Show recent sites on New Tab"]')).toBe(true);
    expect(await page.$$('[role="group"][aria-label="On startup"] button')).toHaveLength(0);
    expect(await page.isDisabled('[role="group"][aria-label="Theme"] button >> nth=0')).toBe(false);
    await page.evaluate(() => {
      const w = window as unknown as W;
      w.__held![0].resolve(w.__stored);
    });
    await expect.poll(() => hintOf(page, 'Energy Saver')).toContain('Lowers the Memory Saver');
    expect(await pressed(page, 'On startup')).toEqual(['New Tab page']);
    expect(await page.inputValue('[aria-label="Search engine"]')).toBe('google');
  });

  it('a failing setter leaves the control at the stored value', async () => {
    const page = await open();
    await bridge(page, 'fail', 'set_memory_saver', 'settings.json could not be written');
    await page.click('.ip-row:has([aria-label="Memory Saver"]) .mf-switch');
    await expect.poll(() => calls(page, 'set_memory_saver')).toEqual([{ enabled: true }]);
    expect(await page.isChecked('[aria-label="Memory Saver"]')).toBe(false);
    await bridge(page, 'fail', 'set_search_engine', 'nope');
    await page.selectOption('[aria-label="Search engine"]', 'bing');
    await expect.poll(() => calls(page, 'set_search_engine')).toEqual([{ engine: 'bing' }]);
    expect(await page.inputValue('[aria-label="Search engine"]')).toBe('google');
  });

  it('shows nothing changed until the answer arrives, then the answer', async () => {
    const page = await open({ hold: 'set_startup' });
    await page.click('[role="group"][aria-label="On startup"] button:has-text("Reopen previous tabs")');
    expect(await pressed(page, 'On startup')).toEqual(['New Tab page']);
    await page.evaluate(() => {
      const w = window as unknown as W;
      w.__held![0].resolve({ ...w.__stored, startup: 'restore' });
    });
    await expect.poll(() => pressed(page, 'On startup')).toEqual(['Reopen previous tabs']);
  });

  it('pressing the option already chosen sends nothing', async () => {
    const page = await open();
    await page.click('[role="group"][aria-label="Browser chrome"] button:has-text("Always visible")');
    await page.click('[role="group"][aria-label="Browser chrome"] button:has-text("Hide until pointer reaches top")');
    await expect.poll(() => pressed(page, 'Browser chrome')).toEqual(['Hide until pointer reaches top']);
    expect(await calls(page, 'set_chrome_behaviour')).toEqual([{ behaviour: 'autoHide' }]);
  });

  it('sends zoom factors as numbers and leaves an odd stored zoom unchosen', async () => {
    const page = await open({ stored: { defaultZoom: 1.3 } });
    expect(await page.$eval('[aria-label="Default page zoom"]', (s) => (s as HTMLSelectElement).selectedIndex)).toBe(-1);
    await page.selectOption('[aria-label="Default page zoom"]', { label: '67%' });
    await expect.poll(() => calls(page, 'set_default_zoom')).toEqual([{ zoom: 0.67 }]);
    await expect.poll(() => page.inputValue('[aria-label="Default page zoom"]')).toBe('0.67');
    await page.selectOption('[aria-label="Default page zoom"]', { label: '100%' });
    await expect.poll(() => calls(page, 'set_default_zoom')).toEqual([{ zoom: 0.67 }, { zoom: 1 }]);
  });

  it('turning detection off changes its hint once the answer arrives', async () => {
    const page = await open();
    await page.click('.ip-row:has([aria-label="Detect fillable fields"]) .mf-switch');
    await expect.poll(() => hintOf(page, 'Detect fillable fields')).toBe(
      'Off. No fields are detected, no data is sent to the browser, and no popover is shown.',
    );
  });
});

describe('homepage', () => {
  it('commits trimmed text on Enter and again on leaving; blanks are sent as null', async () => {
    const page = await open();
    await page.fill('[aria-label="Homepage"]', '  https://home.example/  ');
    await page.press('[aria-label="Homepage"]', 'Enter');
    await expect.poll(() => calls(page, 'set_homepage')).toEqual([{ homepage: 'https://home.example/' }]);
    await expect.poll(() => page.inputValue('[aria-label="Homepage"]')).toBe('https://home.example/');
    await page.click('h1');
    await expect.poll(() => calls(page, 'set_homepage')).toHaveLength(2);
    await page.fill('[aria-label="Homepage"]', '   ');
    await page.click('h1');
    await expect.poll(() => calls(page, 'set_homepage')).toHaveLength(3);
    expect((await calls(page, 'set_homepage'))[2]).toEqual({ homepage: null });
    await expect.poll(() => page.inputValue('[aria-label="Homepage"]')).toBe('');
  });

  it('a settings answer arriving before a commit replaces the typed text', async () => {
    const page = await open({ stored: { homepage: 'https://stored.example/' } });
    await page.fill('[aria-label="Homepage"]', 'https://typed.example/');
    // Another control answers first: its record resets the field.
    await page.evaluate(() => {
      const el = document.querySelector('[aria-label="Energy Saver"]') as HTMLInputElement;
      el.click();
    });
    await expect.poll(() => page.inputValue('[aria-label="Homepage"]')).toBe('https://stored.example/');
  });
});

describe('theme', () => {
  it('stores a chosen theme, and a private window forces dark and says so', async () => {
    const page = await open({ storage: { 'tovrelin-theme': 'light' } });
    expect(await pressed(page, 'Theme')).toEqual(['Light']);
    await page.click('[role="group"][aria-label="Theme"] button:has-text("Dark")');
    await expect.poll(() => page.evaluate(() => localStorage.getItem('tovrelin-theme'))).toBe('dark');
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    await page.click('[role="group"][aria-label="Theme"] button:has-text("Light")');
    await page.evaluate(() => (window as unknown as W).__fixture!.forceDark());
    await expect.poll(() => hintOf(page, 'Theme')).toBe('Private windows always use the dark theme.');
    await page.click('[role="group"][aria-label="Theme"] button:has-text("System")');
    expect(await pressed(page, 'Theme')).toEqual(['Light']);
    expect(await page.getAttribute('html', 'data-theme')).toBe('dark');
    expect(await page.evaluate(() => localStorage.getItem('tovrelin-theme'))).toBe('light');
  });
});

describe('other sections', () => {
  it('the download folder follows the picker and "Use default"', async () => {
    const page = await open({
      before: async (p) => {
        await bridge(p, 'reply', 'pick_download_dir', '/home/u/Saved');
        await bridge(p, 'reply', 'clear_download_dir', null);
      },
    });
    await expect.poll(() => hintOf(page, 'Save files to')).toBe("Your system's Downloads folder.");
    expect(await page.isDisabled('button:has-text("Use default")')).toBe(true);
    await page.click('button:has-text("Choose folder…")');
    await expect.poll(() => hintOf(page, 'Save files to')).toBe('/home/u/Saved');
    await page.click('button:has-text("Use default")');
    await expect.poll(() => hintOf(page, 'Save files to')).toBe("Your system's Downloads folder.");
  });

  it('lists the eight browser pages and opens them; the What\'s New badge follows the source', async () => {
    const page = await open();
    expect(await page.$$eval('#settings-pages .mf-badge', (b) => b.map((x) => x.textContent))).toEqual([
      'tovrelin//newtab', 'tovrelin//history', 'tovrelin//bookmarks', 'tovrelin//downloads',
      'tovrelin//settings', 'tovrelin//account', 'tovrelin//viewsource', 'tovrelin//whatsnew',
    ]);
    await page.click('#settings-pages .ip-row:has-text("tovrelin//settings") button:has-text("Open")');
    await page.click('button:has-text("Read notes")');
    expect(await page.evaluate(() => (window as unknown as W).__fixture!.opened())).toEqual(['settings', 'whatsnew']);
    await expect.poll(() => page.textContent('#settings-about')).toContain('New');
    await page.evaluate(() => {
      (window as unknown as W).__harness.bridge.reply('whats_new_state', {
        currentVersion: '1', notesVersion: '1', seenVersion: '1', updated: false, unseen: false,
      });
      window.dispatchEvent(new Event('tovrelin:whats-new-seen'));
    });
    await expect.poll(() => page.$('#settings-about .mf-badge-accent')).toBeNull();
    expect(await hintOf(page, 'Not connected')).toBe('Not signed in.');
  });

  it('a navigation item becomes active at once and brings its section into view', async () => {
    const page = await open();
    await page.click('.ip-nav-item:has-text("Privacy")');
    expect(await page.getAttribute('.ip-nav-item:has-text("Privacy")', 'aria-current')).toBe('true');
    await expect.poll(() => page.$eval('#settings-privacy', (el) => Math.round(el.getBoundingClientRect().top))).toBeLessThan(80);
  });

  it.each(['reduce', 'no-preference'] as const)(
    'the clicked section stays marked when the scroll ends (motion: %s)',
    async (motion) => {
      const moving = motion === 'reduce' ? browser : await launchBrowser({ reducedMotion: motion });
      try {
        const page = await open({ browser: moving });
        const labels = await page.$$eval('.ip-nav-item', (items) => items.map((item) => item.textContent!.trim()));
        // Every section without motion; with smooth scrolling, the long ways down and back up.
        const order = motion === 'reduce' ? [...labels].reverse() : [labels.at(-1)!, labels[0], labels[4]];
        for (const label of order) {
          await page.click(`.ip-nav-item:has-text("${label}")`);
          // Until the page has stood still for a few frames, the spy may still be told of sections.
          await page.evaluate(
            () =>
              new Promise<void>((done) => {
                let last = -1;
                let still = 0;
                const look = () => {
                  const y = document.getElementById('settings-appearance')!.getBoundingClientRect().top;
                  still = y === last ? still + 1 : 0;
                  last = y;
                  if (still >= 10) done();
                  else requestAnimationFrame(look);
                };
                requestAnimationFrame(look);
              }),
          );
          expect(await page.textContent('.ip-nav-item[aria-current="true"]')).toContain(label);
        }
        await page.close();
      } finally {
        if (moving !== browser) await moving.close();
      }
    },
  );
});
