import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { TabTarget } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';

let browser: Browser;
let page: Page;
beforeAll(async () => {
  browser = await launchBrowser();
  page = await openFixture(browser, 'router');
});
afterAll(() => browser?.close());

const show = (target: TabTarget) =>
  page.evaluate((t) => (window as unknown as { __fixture: { setTarget(t: unknown): void } }).__fixture.setTarget(t), target);
const heading = () => page.$eval('#frame', (el) => el.querySelector('.ip-title')?.textContent?.trim() ?? null);

describe('internal page router', () => {
  it('mounts nothing for a web page', async () => {
    expect(await page.$('#frame .ip-page')).toBeNull();
  });

  it.each([
    [{ kind: 'internal', route: 'settings' }, 'Settings'],
    [{ kind: 'internal', route: 'account' }, 'Kestrany ID'],
    [{ kind: 'internal', route: 'whatsnew' }, "What's New"],
    [{ kind: 'internal', route: 'nosuchpage' }, 'Page not found'],
    [{ kind: 'notfound', route: '' }, 'Page not found'],
    [{ kind: 'failed', url: 'https://down.example/', reason: 'offline' }, 'This page could not be loaded'],
  ] as [TabTarget, string][])('%j shows %s', async (target, title) => {
    await show(target);
    await expect.poll(heading).toBe(title);
  });

  it('shows "…" for a not-found page with an empty route and the route otherwise', async () => {
    await show({ kind: 'notfound', route: '' });
    await expect.poll(() => page.textContent('#frame .ip-description')).toBe('tovrelin//…');
    await show({ kind: 'internal', route: 'xyz' });
    await expect.poll(() => page.textContent('#frame .ip-description')).toBe('tovrelin//xyz');
  });

  it('unmounts the page for a web target and mounts it fresh afterwards', async () => {
    await show({ kind: 'internal', route: 'history' });
    await expect.poll(heading).toBe('History');
    await page.$eval('#frame .ip-page', (el) => el.setAttribute('data-marked', '1'));
    await show({ kind: 'web', url: 'https://a.b/' });
    await expect.poll(() => page.$('#frame .ip-page')).toBeNull();
    await show({ kind: 'internal', route: 'history' });
    await expect.poll(heading).toBe('History');
    expect(await page.$('#frame .ip-page[data-marked]')).toBeNull();
  });

  it('puts the credit line at the foot of every page', async () => {
    await show({ kind: 'internal', route: 'downloads' });
    await expect.poll(() => page.$$eval('#frame .ip-credit', (els) => els.length)).toBe(1);
  });
});
