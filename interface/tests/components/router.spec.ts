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
    [{ kind: 'failed', url: 'https://down.example/', reason: 'offline' }, 'Could not connect'],
  ] as [TabTarget, string][])('%j shows %s', async (target, title) => {
    await show(target);
    await expect.poll(heading).toBe(title);
  });

  it('shows "…" for a not-found page with an empty route and the route otherwise', async () => {
    await show({ kind: 'notfound', route: '' });
    const chip = () => page.textContent('#frame .ip-description .ntp-code');
    await expect.poll(chip).toBe('tovrelin//…');
    await show({ kind: 'internal', route: 'xyz' });
    await expect.poll(chip).toBe('tovrelin//xyz');
    expect((await page.textContent('#frame .ip-description'))?.replace(/\s+/g, ' ').trim()).toBe(
      'tovrelin//xyz is not a registered browser page.',
    );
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

  it('mounts a page of its own for each tab on the same route', async () => {
    await show({ kind: 'internal', route: 'downloads' });
    await expect.poll(heading).toBe('Downloads');
    await page.$eval('#frame .ip-page', (el) => el.setAttribute('data-marked', '1'));
    await page.evaluate(() => (window as unknown as { __fixture: { setTab(id: string): void } }).__fixture.setTab('tab-2'));
    await expect.poll(() => page.$('#frame .ip-page[data-marked]')).toBeNull();
    expect(await heading()).toBe('Downloads');
  });

  it('puts the credit line at the foot of every page', async () => {
    await show({ kind: 'internal', route: 'downloads' });
    await expect.poll(() => page.$$eval('#frame .ip-credit', (els) => els.length)).toBe(1);
  });
});
