import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, openFixture, style, type Browser } from './browser';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

const LIGHT_ACCENT = 'rgb(32, 61, 255)';
const DARK_ACCENT = 'rgb(111, 134, 255)';

async function inTheme(theme: 'light' | 'dark'): Promise<Page> {
  return openFixture(browser, 'primitives', { storage: { 'tovrelin-theme': theme } });
}

describe.each([
  ['light', LIGHT_ACCENT, 'rgb(223, 229, 255)', 'rgb(247, 247, 242)'],
  ['dark', DARK_ACCENT, 'rgb(27, 42, 102)', 'rgb(0, 0, 0)'],
] as const)('primitives in the %s theme', (theme, accent, accentSoft, background) => {
  let page: Page;
  beforeAll(async () => {
    page = await inTheme(theme);
  });
  afterAll(() => page?.close());

  it('draw every accent use in the theme accent', async () => {
    expect(await page.getAttribute('html', 'data-theme')).toBe(theme);
    expect(await style(page, 'body', 'background-color')).toBe(background);
    expect(await style(page, '#link', 'color')).toBe(accent);
    expect(await style(page, '#solid', 'background-color')).toBe(accent);
    expect(await style(page, '#quiet', 'color')).toBe(accent);
    expect(await style(page, '#badge-accent', 'background-color')).toBe(accentSoft);
    expect(await style(page, '#eyebrow', 'color')).toBe(accent);
    expect(await style(page, '.mf-alert-mark', 'background-color')).toBe(accent);
    expect(await style(page, 'body', 'scrollbar-color')).toBe(`${accent} ${theme === 'dark' ? 'rgb(36, 36, 38)' : 'rgb(236, 234, 227)'}`);
    expect(await style(page, 'body', 'color', '::selection')).toBe(theme === 'dark' ? 'rgb(245, 246, 255)' : 'rgb(255, 255, 255)');
    expect(await style(page, 'body', 'background-color', '::selection')).toBe(accent);
  });

  it('turn a switch on in the accent', async () => {
    await page.click('#own-switch + .mf-switch-track');
    expect(await page.$eval('#own-switch', (el) => (el as HTMLInputElement).checked)).toBe(true);
    await expect.poll(() => style(page, '#own-switch + .mf-switch-track', 'background-color')).toBe(accent);
    await page.click('#own-switch + .mf-switch-track');
  });

  it('ring a focused field in the accent', async () => {
    await page.focus('#mf-input-search-history');
    await expect.poll(() => style(page, '#mf-input-search-history', 'border-top-color')).toBe(accent);
    await page.keyboard.press('Tab');
  });

  it('colour the badges and alerts by variant', async () => {
    const success = theme === 'dark' ? ['rgb(23, 59, 24)', 'rgb(169, 215, 158)'] : ['rgb(220, 239, 216)', 'rgb(39, 107, 32)'];
    expect(await style(page, '#badge-success', 'background-color')).toBe(success[0]);
    expect(await style(page, '#badge-success', 'color')).toBe(success[1]);
    const warning = theme === 'dark' ? 'rgb(69, 55, 24)' : 'rgb(246, 236, 203)';
    expect(await style(page, '#alert-warning', 'background-color')).toBe(warning);
  });
});

describe('primitive markup', () => {
  let page: Page;
  beforeAll(async () => {
    page = await inTheme('light');
  });
  afterAll(() => page?.close());

  it('makes a field id from its label, keeps a given one, and makes none for a select', async () => {
    expect(await page.$eval('#mf-input-search-history', (el) => el.className)).toBe('mf-input');
    expect(await page.$$eval('label.mf-field', (els) => els.map((el) => el.querySelector('input, select')?.id ?? null))).toEqual([
      'mf-input-search-history',
      'given-id',
      '',
      'engine',
      '',
    ]);
    expect(await page.$eval('#mf-input-search-history', (el) => el.closest('label')!.querySelector('.mf-field-hint')!.textContent)).toBe(
      'Titles and addresses',
    );
  });

  it('renders a button with an href as a link and without as a button', async () => {
    expect(await page.$eval('#as-link', (el) => el.tagName)).toBe('A');
    expect(await page.$eval('#solid', (el) => [el.tagName, el.className])).toEqual(['BUTTON', 'mf-button mf-button-solid']);
    await page.click('#solid');
    expect(await page.textContent('#clicks')).toBe('1');
  });

  it('marks alerts by variant and renders them as status asides', async () => {
    expect(await page.$$eval('aside.mf-alert', (els) => els.map((el) => [el.getAttribute('role'), el.querySelector('.mf-alert-mark')!.textContent]))).toEqual([
      ['status', 'i'],
      ['status', '!'],
      ['status', '✓'],
    ]);
    expect(await page.$eval('#alert-info strong', (el) => el.textContent)).toBe('Heads up');
  });

  it('draws a divider with one rule alone and two around a label', async () => {
    expect(await page.$$eval('.mf-divider', (els) => els.map((el) => el.querySelectorAll('.mf-divider-rule').length))).toEqual([2, 1]);
  });

  it('shows a tooltip only while its wrapper is hovered', async () => {
    expect(await style(page, '.mf-tooltip', 'opacity')).toBe('0');
    expect(await page.getAttribute('.mf-tooltip', 'role')).toBe('tooltip');
    await page.hover('#tip-target');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.mf-tooltip')!).opacity === '1');
    await page.mouse.move(1000, 700);
  });

  it('hides a tooltip once the pointer leaves a clicked control, and shows it for a keyboard focus', async () => {
    const opacity = () => page.$eval('#tip-target + .mf-tooltip', (el) => getComputedStyle(el).opacity);
    await page.click('#tip-target');
    await page.mouse.move(1000, 700);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('tip-target');
    await expect.poll(opacity).toBe('0');
    await page.focus('#link');
    // Walk the focus there with the keyboard, as a keyboard user would.
    for (let i = 0; i < 12 && (await page.evaluate(() => document.activeElement?.id)) !== 'tip-target'; i++) {
      await page.keyboard.press('Tab');
    }
    expect(await page.evaluate(() => document.activeElement?.id)).toBe('tip-target');
    await expect.poll(opacity).toBe('1');
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
  });

  it('keeps the tooltip of a control at the window edge inside the window', async () => {
    await page.hover('#tip-edge');
    const tip = '#tip-edge + .mf-tooltip';
    await page.waitForFunction((sel) => getComputedStyle(document.querySelector(sel)!).opacity === '1', tip);
    const box = await page.$eval(tip, (el) => {
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, width: document.documentElement.clientWidth };
    });
    expect(box.left).toBeGreaterThanOrEqual(0);
    expect(box.right).toBeLessThanOrEqual(box.width);
    await page.mouse.move(1000, 700);
  });

  it('keeps its own state in a switch without an owner, reporting each change', async () => {
    await page.click('#own-switch + .mf-switch-track');
    await page.click('#own-switch + .mf-switch-track');
    expect(await page.textContent('#own-switch-changes')).toBe('[true,false]');
    const disabled = page.locator('.mf-switch.is-disabled');
    expect(await disabled.evaluate((el) => getComputedStyle(el).cursor)).toBe('not-allowed');
    expect(await disabled.locator('input').isChecked()).toBe(true);
  });

  it('loads the Google Sans faces for Latin text', async () => {
    await page.evaluate(() => document.fonts.ready);
    const families = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replaceAll('"', '')),
    );
    expect(families).toContain('Google Sans');
    expect(await style(page, 'body', 'font-synthesis-weight')).toBe('none');
  });
});

describe('motion', () => {
  it('buttons rise under the pointer, and not when reduced motion is preferred', async () => {
    const moving = await launchBrowser({ reducedMotion: 'no-preference' });
    try {
      const page = await openFixture(moving, 'primitives');
      await page.hover('#solid');
      await page.waitForFunction(() => getComputedStyle(document.querySelector('#solid')!).transform === 'matrix(1, 0, 0, 1, 0, -2)');
    } finally {
      await moving.close();
    }
    const page = await openFixture(browser, 'primitives');
    await page.hover('#solid');
    await page.waitForTimeout(50);
    expect(await style(page, '#solid', 'transform')).toBe('none');
    expect(await style(page, '#alert-info', 'opacity')).toBe('1');
    expect(await style(page, '#alert-info', 'animation-duration')).toBe('0.001s');
    await page.close();
  });
});
