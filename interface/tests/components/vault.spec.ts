// The vault sidebar in Chromium against the mock bridge: an idle open sidebar lets the vault lock,
// reveal and copy with the clearing of a revealed password, enrollment, texts from the vault shown
// as text, the add form, and the width reports that narrow the page.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { ItemSummary, VaultSnapshot } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import { replies } from './chromeReplies';
import { callsOf } from './pageBridge';
import type { HarnessWindow } from './harness/types';

type H = HarnessWindow;
const SIDE = 272; // 17rem
const VAULT = 352; // 22rem

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
  await browser.context.grantPermissions(['clipboard-read', 'clipboard-write']);
});
afterAll(async () => {
  await browser?.close();
});

const item = (id: string, over: Partial<ItemSummary> = {}): ItemSummary => ({
  id,
  itemType: 'login',
  title: `Site ${id}`,
  urls: [`https://${id}.example/`],
  domains: [`${id}.example`],
  hosts: [`${id}.example`],
  fieldKinds: ['password'],
  username: `user-${id}`,
  revision: 1,
  ...over,
});

const ITEMS = [item('one'), item('two', { title: '<img src=x onerror="window.__pwned=1">', username: '<b>bold</b>' })];

/**
 * A vault on the page's controlled clock that locks as the native one does: a snapshot read locks
 * it once the auto-lock time has passed since the last search, touch or reveal; reads never re-arm.
 */
async function installVault(page: Page, start: 'unlocked' | 'locked' | 'notEnrolled', items: ItemSummary[]) {
  await page.evaluate(
    ([start, items]) => {
      const h = (window as unknown as H).__harness;
      const base = {
        email: 'ada@example.test',
        deviceLabel: null,
        pairingCode: null as string | null,
        items: [] as unknown[],
        autoLockMinutes: 5,
        locksAt: null,
        error: null,
        unreadableItems: 0,
        unreadableReason: null,
      };
      const v = {
        status: start as string,
        last: h.clock.monotonic(),
        minutes: 5,
        code: null as string | null,
        approved: false,
        items: items as { id: string; title: string }[],
        failAdd: false,
      };
      (window as unknown as { __vault: typeof v }).__vault = v;
      const unlocked = () => v.status === 'unlocked';
      const snapshot = () => ({
        ...base,
        status: v.status,
        pairingCode: v.code,
        autoLockMinutes: v.minutes,
        items: unlocked() ? v.items : [],
      });
      const check = () => {
        if (unlocked() && h.clock.monotonic() - v.last >= v.minutes * 60_000) v.status = 'locked';
      };
      const arm = () => {
        if (unlocked()) v.last = h.clock.monotonic();
      };
      const unlock = () => {
        v.status = 'unlocked';
        v.minutes = 5;
        v.last = h.clock.monotonic();
      };
      h.bridge.handle('vault_snapshot', () => (check(), snapshot()));
      h.bridge.handle('vault_search', ({ query }) => {
        arm();
        if (!unlocked()) return [];
        const q = String(query).trim().toLowerCase();
        return v.items.filter((i) => i.title.toLowerCase().includes(q));
      });
      h.bridge.handle('vault_touch', () => (arm(), null));
      h.bridge.handle('vault_reveal', ({ itemId }) => (arm(), unlocked() ? `secret-of-${itemId}` : null));
      h.bridge.handle('vault_unlock', () => (unlock(), snapshot()));
      h.bridge.handle('vault_lock', () => ((v.status = 'locked'), snapshot()));
      h.bridge.handle('vault_set_auto_lock', ({ minutes }) => {
        v.minutes = Math.max(1, Math.min(Number(minutes), 60));
        arm();
        return snapshot();
      });
      h.bridge.handle('vault_add_item', ({ title }) => {
        if (v.failAdd) throw 'the vault could not be reached';
        v.items = [...v.items, { ...v.items[0], id: `new-${v.items.length}`, title: String(title).trim() }];
        return snapshot();
      });
      h.bridge.handle('vault_begin_enrollment', () => ((v.code = '042917'), snapshot()));
      h.bridge.handle('vault_poll_enrollment', () => {
        if (v.approved) {
          v.code = null;
          unlock();
        }
        return snapshot();
      });
    },
    [start, items] as const,
  );
}

async function openChrome(start: 'unlocked' | 'locked' | 'notEnrolled', items: ItemSummary[] = ITEMS): Promise<Page> {
  const page = await openFixture(browser, 'chrome', {
    clock: true,
    setup: { replies: replies({ set_panel_width: null, vault_open_home: null }) },
  });
  await installVault(page, start, items);
  await page.evaluate(() => (window as unknown as H).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

const advance = async (page: Page, ms: number) => {
  // One step at a time, so that every answer settles before the next timer fires.
  for (let left = ms; left > 0; left -= 1000) {
    await page.evaluate((step) => (window as unknown as H).__harness.clock.advance(step), Math.min(1000, left));
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0)));
  }
};

const widths = (page: Page) =>
  page.evaluate(() => (window as unknown as H).__harness.bridge.callsOf('set_panel_width').map((c) => c.width as number));

describe('vault sidebar', () => {
  it('an idle open sidebar searches once and the vault then locks by itself', async () => {
    const page = await openChrome('unlocked');
    await page.click('button[aria-label="Kofra"]');
    await page.waitForSelector('.vault-item');
    expect(await page.getAttribute('button[aria-label="Kofra"]', 'aria-expanded')).toBe('true');
    expect(await callsOf(page, 'vault_search')).toEqual([{ query: '' }]);

    // Five minutes of reads every five seconds, nothing typed.
    await advance(page, 5 * 60_000 + 5000);
    expect((await callsOf(page, 'vault_snapshot')).length).toBeGreaterThan(55);
    expect(await callsOf(page, 'vault_search')).toHaveLength(1);
    await page.waitForSelector('.vault-notice h3:has-text("Your vault is locked")');
    expect(await page.$('.vault-list')).toBeNull();

    // Unlock, choose one minute, type: the search follows the query, the touches re-arm.
    await page.click('.vault-notice button:has-text("Unlock")');
    await page.waitForSelector('.vault-item');
    await page.selectOption('.vault-autolock select', '1');
    await expect.poll(() => callsOf(page, 'vault_set_auto_lock')).toEqual([{ minutes: 1 }]);
    await page.fill('.vault-search input', 'site one');
    await expect.poll(() => page.$$eval('.vault-item-title', (t) => t.map((e) => e.textContent))).toEqual(['Site one']);
    expect((await callsOf(page, 'vault_search')).at(-1)).toEqual({ query: 'site one' });
    expect((await callsOf(page, 'vault_touch')).length).toBeGreaterThan(0);
    await page.fill('.vault-search input', 'nothing');
    await page.waitForSelector('.vault-empty:has-text("Nothing matches that search.")');
    await advance(page, 65_000);
    await page.waitForSelector('.vault-notice h3:has-text("Your vault is locked")');
    await page.close();
  });

  it('reveals and copies a password, and clears it after 30 s, on lock and when the sidebar closes', async () => {
    const page = await openChrome('unlocked');
    await page.click('button[aria-label="Kofra"]');
    const row = '.vault-item:has-text("Site one")';
    await page.click(`${row} button[aria-label="Reveal the password"]`);
    await page.waitForSelector(`${row} .vault-secret`);
    expect(await page.textContent(`${row} .vault-secret`)).toBe('secret-of-one');
    await page.click(`${row} button[aria-label="Copy the password"]`);
    await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('secret-of-one');
    await page.waitForSelector(`${row} .mf-tooltip:has-text("Copied")`, { state: 'attached' });

    await advance(page, 30_000);
    await page.waitForSelector('.vault-secret', { state: 'detached' });

    await page.click(`${row} button[aria-label="Reveal the password"]`);
    await page.waitForSelector('.vault-secret');
    await page.click('button[aria-label="Lock the vault"]');
    await page.waitForSelector('.vault-message:has-text("Vault locked.")');
    expect(await page.$('.vault-secret')).toBeNull();

    await page.click('.vault-notice button:has-text("Unlock")');
    await page.click(`${row} button[aria-label="Reveal the password"]`);
    await page.waitForSelector('.vault-secret');
    // Without a transition the closing sidebar stays until its report cycle ends on the held clock.
    await page.addStyleTag({ content: '.vault-sidebar { transition: none !important; }' });
    await page.click('.vault-sidebar-close');
    await page.waitForSelector('.vault-sidebar.is-closing', { state: 'attached' });
    expect(await page.$('.vault-secret')).toBeNull();
    expect(await page.$('.vault-item')).not.toBeNull();
    expect(await page.evaluate(() => (window as unknown as H).__harness.errors)).toEqual([]);
    await page.close();
  });

  it('shows titles and user names from the vault as text', async () => {
    const page = await openChrome('unlocked');
    await page.click('button[aria-label="Kofra"]');
    const row = '.vault-item:nth-child(2)';
    await page.waitForSelector(row);
    expect(await page.textContent(`${row} .vault-item-title`)).toBe(ITEMS[1].title);
    expect(await page.textContent(`${row} .vault-item-sub`)).toBe('<b>bold</b>');
    expect(await page.$('.vault-list img, .vault-list b')).toBeNull();
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    await page.close();
  });

  it('enrolls this device, shows the pairing code and unlocks once it is approved', async () => {
    const page = await openChrome('notEnrolled');
    await page.click('button[aria-label="Kofra"]');
    await page.click('.vault-notice button:has-text("Enroll this device")');
    await page.waitForSelector('.vault-code');
    expect(await page.getAttribute('.vault-code', 'aria-label')).toBe('Pairing code 042917');
    expect(await page.$$eval('.vault-code span', (s) => s.map((e) => e.textContent))).toEqual(['0', '4', '2', '9', '1', '7']);
    await page.click('.vault-notice button:has-text("Approve on Kestrany ID")');
    await page.waitForSelector('.vault-message:has-text("Kestrany ID opened in a new tab.")');
    const polls = (await callsOf(page, 'vault_poll_enrollment')).length;
    expect(polls).toBeGreaterThan(0);
    await page.evaluate(() => ((window as unknown as { __vault: { approved: boolean } }).__vault.approved = true));
    await advance(page, 2000);
    await page.waitForSelector('.vault-item');
    const after = (await callsOf(page, 'vault_poll_enrollment')).length;
    await advance(page, 6000);
    expect(await callsOf(page, 'vault_poll_enrollment')).toHaveLength(after);
    await page.close();
  });

  it('saves a login from the add form, and keeps what was typed when saving fails', async () => {
    const page = await openChrome('unlocked');
    await page.evaluate(() => ((window as unknown as { __vault: { failAdd: boolean } }).__vault.failAdd = true));
    await page.click('button[aria-label="Kofra"]');
    await page.click('.vault-add');
    expect(await page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('Example');
    const save = '.vault-add-actions button[type="submit"]';
    await page.fill('.vault-add-form input[placeholder="Example"]', '   ');
    await page.fill('.vault-add-form input[type="password"]', ' ');
    expect(await page.isDisabled(save)).toBe(true);
    await page.fill('.vault-add-form input[placeholder="Example"]', 'Mail');
    await page.fill('.vault-add-form input[placeholder="example.com"]', 'mail.example');
    expect(await page.isDisabled(save)).toBe(false);
    await page.press('.vault-add-form input[placeholder="example.com"]', 'Enter');
    await page.waitForSelector('.vault-message:has-text("Could not save that login.")');
    expect(await page.inputValue('.vault-add-form input[placeholder="Example"]')).toBe('Mail');

    // Sent as typed: the native side trims.
    expect(await callsOf(page, 'vault_add_item')).toEqual([{ title: 'Mail', username: '', password: ' ', url: 'mail.example' }]);
    await page.evaluate(() => ((window as unknown as { __vault: { failAdd: boolean } }).__vault.failAdd = false));
    await page.click(save);
    await page.waitForSelector('.vault-message:has-text("Saved to your vault.")');
    expect(await page.$('.vault-add-form')).toBeNull();
    await page.waitForSelector('.vault-item-title:text-is("Mail")');
    expect(await page.$$eval('.vault-item', (rows) => rows.length)).toBe(3);
    await page.close();
  });

  it('fits its width when open: nothing in it, hidden bubbles included, scrolls sideways', async () => {
    const page = await openChrome('unlocked');
    await page.click('button[aria-label="Kofra"]');
    await expect.poll(() => widths(page).then((w) => w.at(-1))).toBe(VAULT);
    // Every box of the sidebar that scrolls or clips, with its content width beyond its own.
    const overflows = () =>
      page.$$eval('#vault-sidebar, #vault-sidebar *', (all) =>
        all
          .filter((e) => getComputedStyle(e).overflowX !== 'visible' && e.scrollWidth > e.clientWidth)
          .map((e) => `${e.className}: ${e.scrollWidth} > ${e.clientWidth}`),
      );
    await page.waitForSelector('.vault-item');
    expect(await overflows()).toEqual([]);
    const row = '.vault-item:has-text("Site one")';
    await page.click(`${row} button[aria-label="Reveal the password"]`);
    await page.waitForSelector(`${row} .vault-secret`);
    expect(await overflows()).toEqual([]);
    // A bubble shown under the pointer stays inside the sidebar too.
    await page.hover('button[aria-label="Lock the vault"]');
    await page.hover(`${row} button[aria-label="Hide the password"]`);
    expect(await overflows()).toEqual([]);
    await page.close();
  });

  it('Escape typed in its search closes the sidebar only and moves the focus to its button', async () => {
    const page = await openChrome('unlocked');
    await page.click('button[aria-label="Kofra"]');
    await page.waitForSelector('.vault-item');
    await page.click('.vault-search input');
    await page.keyboard.type('site');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#vault-sidebar', { state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Kofra');
    expect(await page.getAttribute('button[aria-label="Kofra"]', 'aria-expanded')).toBe('false');
    // The page has its width back.
    expect((await widths(page)).at(-1)).toBe(0);
    await page.close();
  });

  it('reports its width to narrow the page, and the sum with the side panel while they swap', async () => {
    const page = await openChrome('locked');
    await page.click('button[aria-label="Kofra"]');
    await expect.poll(() => widths(page).then((w) => w.at(-1))).toBe(VAULT);
    expect(await page.getAttribute('#vault-sidebar', 'aria-hidden')).toBe('false');

    // Opening the side panel closes the sidebar; the page ends as wide as the side panel leaves it.
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('#vault-sidebar', { state: 'detached' });
    await expect.poll(() => widths(page).then((w) => w.at(-1))).toBe(SIDE);
    expect(await page.getAttribute('button[aria-label="Kofra"]', 'aria-expanded')).toBe('false');

    await page.click('button[aria-label="Kofra"]');
    await page.waitForSelector('.side-panel', { state: 'detached' });
    await expect.poll(() => widths(page).then((w) => w.at(-1))).toBe(VAULT);
    await page.click('button[aria-label="Kofra"]');
    await page.waitForSelector('#vault-sidebar', { state: 'detached' });
    expect((await widths(page)).at(-1)).toBe(0);
    await page.close();
  });
});
