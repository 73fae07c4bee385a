// The tab strip through changes of the tab list: site icons stay drawn, and a strip with more
// tabs than fit keeps the active one in sight, scrolls with the wheel, names cut tabs on hover
// and keeps their icons whole.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Tab } from '../../src/frame/types';
import { tab } from '../support/tabs';
import { launchBrowser, openFixture, type Browser } from './browser';
import { replies } from './chromeReplies';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

async function open(tabs: Tab[]): Promise<Page> {
  const page = await openFixture(browser, 'chrome', { setup: { replies: replies({ get_tabs: tabs }) } });
  await page.evaluate(() => (window as unknown as HarnessWindow).__fixture!.mount());
  await page.waitForSelector('.browser-shell');
  return page;
}

const emit = (page: Page, event: string, payload?: unknown) =>
  page.evaluate(([e, p]) => (window as unknown as HarnessWindow).__harness.bridge.emit(e as string, p), [event, payload] as const);
const idle = (page: Page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));

// A 1 × 1 PNG.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// Per tab: its loaded icon image, or "pending" while the fallback covers it, or "fallback".
const icons = (page: Page) =>
  page.$$eval('.tabs > .tab', (tabs) =>
    tabs.map((t) =>
      t.querySelector('.tab-favicon-img.is-loaded') && !t.querySelector('.tab-favicon-pending')
        ? 'icon'
        : t.querySelector('.tab-favicon-img')
          ? 'pending'
          : 'fallback',
    ),
  );

describe('site icons in the strip', () => {
  it('stay drawn when a tab opens, the active tab changes and the list comes again', async () => {
    const first = tab('tab-1', { active: true, favicon: PNG });
    const page = await open([first]);
    await expect.poll(() => icons(page)).toEqual(['icon']);
    // Every change of the strip comes as a whole new list: the same icon address in new records.
    await emit(page, 'tabs-changed', [tab('tab-1', { favicon: PNG }), tab('tab-2', { active: true })]);
    await page.waitForSelector('.tabs > .tab:nth-child(2)');
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true, favicon: PNG }), tab('tab-2')]);
    await emit(page, 'tabs-changed', [tab('tab-1', { active: true, favicon: PNG, title: 'Renamed' }), tab('tab-2')]);
    await idle(page);
    expect(await icons(page)).toEqual(['icon', 'fallback']);
    await page.close();
  });
});

describe('a strip with many tabs', () => {
  const many = (n: number, active: number, title = 'A page with a long title to cut') =>
    Array.from({ length: n }, (_, i) => tab(`tab-${i + 1}`, { active: i === active, title: `${title} ${i + 1}` }));

  const activeInView = (page: Page) =>
    page.evaluate(() => {
      const strip = document.querySelector('.tabs')!.getBoundingClientRect();
      const active = document.querySelector('.tabs > .tab[aria-selected="true"]')!.getBoundingClientRect();
      return active.left >= strip.left - 0.5 && active.right <= strip.right + 0.5;
    });
  const scrollLeft = (page: Page) => page.$eval('.tabs', (s) => s.scrollLeft);

  it('keeps the active tab in sight, also one just opened at the end', async () => {
    const page = await open(many(30, 0));
    await page.waitForSelector('.tabs > .tab:nth-child(30)');
    expect(await page.$eval('.tabs', (s) => s.scrollWidth > s.clientWidth)).toBe(true);
    await emit(page, 'tabs-changed', many(30, 24));
    await expect.poll(() => activeInView(page)).toBe(true);
    await emit(page, 'tabs-changed', many(31, 30));
    await page.waitForSelector('.tabs > .tab:nth-child(31)');
    await expect.poll(() => activeInView(page)).toBe(true);
    await emit(page, 'tabs-changed', many(31, 2));
    await expect.poll(() => activeInView(page)).toBe(true);
    // A new title elsewhere leaves the strip where it is.
    const at = await scrollLeft(page);
    const retitled = many(31, 2);
    retitled[29] = { ...retitled[29], title: 'Another title' };
    await emit(page, 'tabs-changed', retitled);
    await idle(page);
    expect(await scrollLeft(page)).toBe(at);
    await page.close();
  });

  it('scrolls sideways with the wheel', async () => {
    const page = await open(many(30, 0));
    await page.waitForSelector('.tabs > .tab:nth-child(30)');
    expect(await scrollLeft(page)).toBe(0);
    const strip = (await page.locator('.tabs').boundingBox())!;
    await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2);
    await page.mouse.wheel(0, 300);
    await expect.poll(() => scrollLeft(page)).toBeGreaterThan(100);
    const down = await scrollLeft(page);
    await page.mouse.wheel(0, -120);
    await expect.poll(() => scrollLeft(page)).toBeLessThan(down);
    await page.close();
  });

  it('names a tab whose title is cut on hover, and keeps every icon whole', async () => {
    const page = await open(many(3, 0, 'Docs'));
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    await page.hover('.tabs > .tab:nth-child(2)');
    await idle(page);
    expect(await page.$eval('.tabs > .tab:nth-child(2)', (t) => t.getAttribute('title'))).toBeNull();
    await emit(page, 'tabs-changed', many(30, 0));
    await page.waitForSelector('.tabs > .tab:nth-child(30)');
    await page.hover('.tabs > .tab:nth-child(3)');
    await expect.poll(() => page.$eval('.tabs > .tab:nth-child(3)', (t) => t.getAttribute('title'))).toBe('A page with a long title to cut 3');
    const sizes = await page.$$eval('.tabs > .tab > svg', (svgs) =>
      svgs.map((s) => `${Math.round(s.getBoundingClientRect().width)}x${Math.round(s.getBoundingClientRect().height)}`),
    );
    expect(sizes).toHaveLength(30);
    expect(new Set(sizes)).toEqual(new Set(['13x13']));
    await page.close();
  });
});

describe('titles in either direction', () => {
  // Whether the title's first and last characters (in reading order) are drawn inside the
  // visible part of its line.
  const ends = (page: Page) =>
    page.$$eval('.tabs > .tab .tab-title', (titles) =>
      titles.map((title) => {
        const box = title.getBoundingClientRect();
        const text = title.firstChild as Text;
        const shown = (from: number) => {
          const range = document.createRange();
          range.setStart(text, from);
          range.setEnd(text, from + 1);
          const r = range.getBoundingClientRect();
          return r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
        };
        return [shown(0), shown(text.length - 1)];
      }),
    );

  it('cuts a long Hebrew, Arabic or English title at its end, where reading stops', async () => {
    const titles = [
      'שלום עולם, זוהי כותרת ארוכה מאוד של דף באתר',
      'مرحبا بالعالم، هذا عنوان طويل جدا لصفحة في الموقع',
      'Hello world, this is a very long title of a page',
    ];
    const page = await open(titles.map((title, i) => tab(`tab-${i + 1}`, { active: i === 0, title })));
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    expect(await page.$$eval('.tabs .tab-title', (t) => t.map((e) => e.scrollWidth > e.clientWidth))).toEqual([true, true, true]);
    // Its start is shown and its end cut, in both directions.
    expect(await ends(page)).toEqual([
      [true, false],
      [true, false],
      [true, false],
    ]);
    await page.close();
  });
});

describe('hover', () => {
  const background = (page: Page, n: number) =>
    page.$eval(`.tabs > .tab:nth-child(${n})`, (t) => getComputedStyle(t).backgroundColor);
  const drag = (page: Page, n: number, type: 'dragstart' | 'dragend') =>
    page.$eval(`.tabs > .tab:nth-child(${n})`, (t, kind) => t.dispatchEvent(new DragEvent(kind, { bubbles: true, dataTransfer: new DataTransfer() })), type);

  // A drag takes the pointer away from the page without a move or a leave the page would see:
  // the tab it started on must not keep its hover look once the drag is over.
  it('a tab shows its hover look under the pointer, and not once a drag from it has ended', async () => {
    const page = await open([tab('tab-1', { active: true }), tab('tab-2'), tab('tab-3')]);
    await page.waitForSelector('.tabs > .tab:nth-child(3)');
    const plain = await background(page, 3);
    await page.hover('.tabs > .tab:nth-child(2)');
    await expect.poll(() => background(page, 2)).not.toBe(plain);
    const hovered = await background(page, 2);

    await drag(page, 2, 'dragstart');
    await drag(page, 2, 'dragend');
    await expect.poll(() => background(page, 2)).toBe(plain);
    await expect.poll(() => page.$eval('.tabs > .tab:nth-child(2) .tab-close', (b) => getComputedStyle(b).opacity)).toBe('0');

    // The pointer's next move over it brings the look back.
    await page.mouse.move(1, 1);
    await page.hover('.tabs > .tab:nth-child(2)');
    await expect.poll(() => background(page, 2)).toBe(hovered);
    await page.close();
  });
});
