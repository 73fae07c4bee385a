import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { launchBrowser, openFixture, type Browser } from './browser';

let browser: Browser;
let page: Page;
beforeAll(async () => {
  browser = await launchBrowser();
  page = await openFixture(browser, 'favicon');
});
afterAll(() => browser?.close());

// A 1 × 1 PNG.
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

const set = (address: string | null) =>
  page.evaluate((a) => (window as unknown as { __fixture: { setFavicon(a: string | null): void } }).__fixture.setFavicon(a), address);
const state = () =>
  page.$eval('#icon', (el) => ({
    img: el.querySelector('img') ? [...el.querySelector('img')!.classList].filter((c) => !c.startsWith('svelte-')).join(' ') : null,
    fallback: el.querySelectorAll('svg').length,
  }));

describe('favicon component', () => {
  it('shows the fallback alone without a favicon or with one the rule refuses', async () => {
    expect(await state()).toEqual({ img: null, fallback: 1 });
    await set('data:text/plain,hello');
    expect(await state()).toEqual({ img: null, fallback: 1 });
  });

  it('shows a loaded image and drops the pending fallback', async () => {
    await set(PNG);
    await expect.poll(state).toEqual({ img: 'tab-favicon-img is-loaded', fallback: 0 });
    expect(await page.$eval('#icon img', (img) => [img.getAttribute('alt'), img.getAttribute('draggable')])).toEqual(['', 'false']);
  });

  it('falls back when the image fails, and tries again for a new address', async () => {
    await set('http://127.0.0.1:9/missing.png');
    await expect.poll(state).toEqual({ img: null, fallback: 1 });
    await set(PNG + '#again');
    await expect.poll(state).toEqual({ img: 'tab-favicon-img is-loaded', fallback: 0 });
  });
});
