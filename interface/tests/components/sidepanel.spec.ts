// The side panel in Chromium against the mock bridge: its width reports while it slides (the
// page beside it follows them), Escape, and the menu rows.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { tab } from '../support/tabs';
import { launchBrowser, openFixture, type Browser } from './browser';
import { endSlideEarly } from './endSlideEarly';
import { replies } from './chromeReplies';
import { callsOf } from './pageBridge';
import type { HarnessWindow } from './harness/types';

const FULL = 272; // 17rem

let moving: Browser;
let still: Browser;
beforeAll(async () => {
  [moving, still] = await Promise.all([launchBrowser({ reducedMotion: 'no-preference' }), launchBrowser()]);
});
afterAll(async () => {
  await moving?.close();
  await still?.close();
});

type H = HarnessWindow;

async function open(browser: Browser, over: Record<string, unknown> = {}, clock = false): Promise<Page> {
  const page = await openFixture(browser, 'chrome', {
    clock,
    setup: { replies: replies({ set_panel_width: null, create_window: null, ...over }) },
  });
  await page.evaluate(() => (window as unknown as H).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

const widths = (page: Page) =>
  page.evaluate(() => (window as unknown as H).__harness.bridge.callsOf('set_panel_width').map((c) => c.width as number));
describe('width reports', () => {
  it('reports every frame while the panel opens, ends at its full width, and 0 once it has closed', async () => {
    const page = await open(moving);
    await page.click('button[aria-label="Side panel"]');
    await expect.poll(() => widths(page).then((w) => w.at(-1)), { timeout: 3000 }).toBe(FULL);
    const opening = await widths(page);
    // The slide was followed on its way, not only at its end.
    expect(opening.filter((w) => w > 0 && w < FULL).length).toBeGreaterThan(0);
    expect(opening).toEqual([...opening].sort((a, b) => a - b));
    expect(await page.getAttribute('#browser-side-panel', 'aria-hidden')).toBe('false');

    await page.click('.side-panel-close');
    await page.waitForSelector('.side-panel.is-closing');
    // The last frames of the slide may already measure 0; the panel leaves at the cycle's end.
    await page.waitForSelector('.side-panel', { state: 'detached', timeout: 3000 });
    expect((await widths(page)).at(-1)).toBe(0);
    const closing = (await widths(page)).slice(opening.length);
    expect(closing.filter((w) => w > 0 && w < FULL).length).toBeGreaterThan(0);
    await page.close();
  });

  it('ends its cycle after 1500 ms when the width transition never ends', async () => {
    const page = await open(still);
    await page.addStyleTag({ content: '.side-panel { transition: none !important; }' });
    await page.click('button[aria-label="Side panel"]');
    await expect.poll(() => widths(page).then((w) => w.at(-1))).toBe(FULL);
    const closed = performance.now();
    await page.click('button[aria-label="Side panel"]');
    // Without a transitionend the panel stays until the cycle's time is up.
    await page.waitForSelector('.side-panel', { state: 'detached', timeout: 3000 });
    expect(performance.now() - closed).toBeGreaterThanOrEqual(1400);
    expect((await widths(page)).at(-1)).toBe(0);
    await page.close();
  });

  it('ends on its full width when the slide is said to have ended before the box has grown', async () => {
    // The engine has been seen sending the width's transitionend while the box still measured 0,
    // then growing it: the page must still end as narrow as the open panel leaves it.
    const page = await open(moving);
    await page.addStyleTag({ content: '.side-panel { transition-duration: 600s !important; }' });
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('.side-panel');
    const early = await endSlideEarly(page, '.side-panel', 'width');
    expect(early).toBeLessThan(FULL);
    await expect.poll(() => widths(page).then((w) => w.at(-1)), { timeout: 3000 }).toBe(FULL);
    expect(await page.getAttribute('#browser-side-panel', 'aria-hidden')).toBe('false');
    await page.close();
  });

  it('reopening while it closes reports no 0 in between', async () => {
    // The closing slide is made long, on the page's held clock: on a loaded machine the slide,
    // or the closing part's time limit, could otherwise end before the second click.
    const page = await open(moving, {}, true);
    await page.click('button[aria-label="Side panel"]');
    await expect.poll(() => widths(page).then((w) => w.at(-1)), { timeout: 3000 }).toBe(FULL);
    const opened = (await widths(page)).length;
    await page.addStyleTag({ content: '.side-panel { transition-duration: 20s !important; }' });
    await page.click('button[aria-label="Side panel"]');
    // Reopen as soon as the panel is seen narrowing, well inside its closing slide.
    await expect.poll(() => widths(page).then((w) => w.slice(opened).some((x) => x > 0 && x < FULL)), { timeout: 3000 }).toBe(true);
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('.side-panel:not(.is-closing)');
    // The way back is as long: it is played to its end.
    await page.evaluate(() => document.querySelector('.side-panel')!.getAnimations().forEach((a) => a.finish()));
    await expect.poll(() => widths(page).then((w) => w.at(-1)), { timeout: 3000 }).toBe(FULL);
    const again = (await widths(page)).slice(opened);
    expect(again.some((w) => w < FULL)).toBe(true);
    expect(again).not.toContain(0);
    await page.close();
  });
});

describe('keys and menu', () => {
  it('Escape typed in the find bar closes the panel only and moves the focus to its button', async () => {
    const state = { support: 'supported', query: '', case_sensitive: false, match_count: 0, current_match: 0, open: true };
    const page = await open(still, {
      get_tabs: [tab('tab-1', { active: true })],
      find_open: state,
      find_status: state,
      find_search: state,
      set_find_height: null,
    });
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('.side-panel:not(.is-closing)');
    await page.keyboard.press('Control+f');
    await page.waitForSelector('.findbar-dock:not(.is-closing)');
    await page.keyboard.type('kept');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.side-panel', { state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Side panel');
    // The find bar never saw the key: it is still open with what was typed.
    expect(await page.$('.findbar-dock:not(.is-closing)')).not.toBeNull();
    expect(await page.inputValue('.findbar-input')).toBe('kept');
    expect(await callsOf(page, 'find_close')).toEqual([]);
    await page.close();
  });

  it('runs its rows and choices and stays open', async () => {
    const page = await open(still, {
      get_tabs: [tab('tab-1', { active: true })],
      tab_site_permissions: {
        origin: 'https://tab-1.example',
        records: [{ kind: 'camera', label: 'Camera', state: 'ask', defaultState: 'ask' }],
      },
      set_site_permission: [{ kind: 'camera', label: 'Camera', state: 'block', defaultState: 'ask' }],
    });
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('.side-panel-item-choice');
    await page.click('.side-panel-item:has-text("New window")');
    await page.click('.side-panel-choice:has-text("Block")');
    await expect.poll(() => page.textContent('.side-panel-choice.is-active')).toBe('Block');
    expect(await callsOf(page, 'create_window')).toHaveLength(1);
    expect(await callsOf(page, 'set_site_permission')).toEqual([
      { origin: 'https://tab-1.example', kind: 'camera', state: 'block' },
    ]);
    // The origin row now notes the site's own decisions; the address icon says which.
    expect(await page.textContent('.side-panel-item:has-text("https://tab-1.example") .side-panel-item-note')).toBe('Set');
    expect(await page.$('.side-panel:not(.is-closing)')).not.toBeNull();
    await page.close();
  });

  it('never scrolls sideways: every row fits the panel and its labels are whole', async () => {
    const records = [
      ['persistent-storage', 'Persistent storage'],
      ['notifications', 'Notifications'],
      ['clipboard', 'Clipboard'],
      ['microphone', 'Microphone'],
    ].map(([kind, label]) => ({ kind, label, state: 'ask', defaultState: 'ask' }));
    const page = await open(still, {
      get_tabs: [tab('tab-1', { active: true })],
      tab_site_permissions: { origin: 'https://a-rather-long-subdomain.of-an-example-site.example', records },
    });
    await page.click('button[aria-label="Side panel"]');
    await page.waitForSelector('.side-panel-item-choice');
    const rows = await page.$eval('.side-panel-body', (body) => {
      const edge = body.getBoundingClientRect().right;
      const past = [...body.querySelectorAll<HTMLElement>('.side-panel-item')]
        .filter((row) => row.getBoundingClientRect().right > edge + 0.5)
        .map((row) => row.textContent);
      const cut = [...body.querySelectorAll<HTMLElement>('.side-panel-item-choice .side-panel-item-label')]
        .filter((label) => label.scrollWidth > label.clientWidth)
        .map((label) => label.textContent);
      return { past, cut };
    });
    expect(rows).toEqual({ past: [], cut: [] });
    // A sideways wheel over the body moves nothing (the choices' hidden tooltips stay clipped).
    const body = (await page.locator('.side-panel-body').boundingBox())!;
    await page.mouse.move(body.x + body.width / 2, body.y + 40);
    await page.mouse.wheel(120, 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await page.$eval('.side-panel-body', (el) => el.scrollLeft)).toBe(0);
    await page.close();
  });

  it('shows the account picture instead of the icon, and no Print without a web page', async () => {
    const page = await open(still, {
      get_tabs: [tab('tab-1', { active: true, target: { kind: 'internal', route: 'history' } })],
      account_status: {
        signedIn: true,
        userId: 'u1',
        email: 'ada@example.test',
        expiresAt: null,
        profile: { displayName: 'Ada', avatarUrl: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=', solmarchPlus: true },
      },
    });
    await page.click('button[aria-label="Side panel"]');
    const account = '.side-panel-item:has-text("Ada")';
    await page.waitForSelector(`${account} .side-panel-avatar`);
    expect(await page.$(`${account} svg`)).toBeNull();
    expect(await page.getAttribute(`${account} .side-panel-avatar`, 'referrerpolicy')).toBe('no-referrer');
    expect(await page.textContent(`${account} .side-panel-item-note`)).toBe('Solmarch Plus');
    expect(await page.isDisabled('.side-panel-item:has-text("Print")')).toBe(true);
    await page.close();
  });
});
