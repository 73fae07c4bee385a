// Site permissions in Chromium against the mock bridge: the chrome's prompt row (its sentence,
// context and waiting count, answers that re-read the list even when they fail) and the settings
// page's site-permissions section (only decisions that differ from their default, resets).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { PermissionPrompt, PermissionRecord } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import { replies } from './chromeReplies';
import type { HarnessWindow } from './harness/types';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type W = HarnessWindow & { __prompts: PermissionPrompt[]; __sites: Record<string, PermissionRecord[]> };

const callsOf = (page: Page, cmd: string) => page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c), cmd);
const emit = (page: Page, event: string) => page.evaluate((e) => (window as unknown as W).__harness.bridge.emit(e, null), event);
const texts = (page: Page, selector: string) => page.locator(selector).allTextContents();

function prompt(id: number, over: Partial<PermissionPrompt> = {}): PermissionPrompt {
  return {
    id,
    tabId: 'tab-1',
    origin: 'https://a.example',
    topLevelOrigin: 'https://a.example',
    thirdParty: false,
    kinds: ['camera', 'microphone'],
    phrases: ['use your camera', 'use your microphone'],
    ...over,
  };
}

describe('permission prompt row', () => {
  async function open(prompts: PermissionPrompt[]): Promise<Page> {
    const page = await openFixture(browser, 'chrome', { setup: { replies: replies() } });
    await page.evaluate((list) => {
      const w = window as unknown as W;
      w.__prompts = list;
      w.__harness.bridge.handle('permission_prompts', () => w.__prompts);
    }, prompts);
    await page.evaluate(() => (window as unknown as W).__fixture!.mount());
    await page.waitForSelector('.browser-shell');
    return page;
  }

  it('shows the first prompt in one sentence with its context and the waiting count', async () => {
    const page = await open([
      prompt(4, {
        origin: 'https://video.example:8443',
        topLevelOrigin: 'https://news.example',
        thirdParty: true,
        kinds: ['camera', 'microphone', 'geolocation'],
        phrases: ['use your camera', 'use your microphone', 'know your location'],
      }),
      prompt(7),
      prompt(9),
    ]);
    const row = page.locator('.permission-prompt[role="alertdialog"]');
    await row.waitFor();
    expect(await row.getAttribute('aria-label')).toBe('Site permission request');
    expect(await row.getAttribute('data-no-drag')).not.toBeNull();
    expect(await page.locator('.permission-prompt-ask').textContent()).toBe(
      'https://video.example:8443 wants to use your camera and use your microphone and know your location',
    );
    expect(await page.locator('.permission-prompt-origin').textContent()).toBe('https://video.example:8443');
    expect(await texts(page, '.permission-prompt-context')).toEqual(['Embedded in https://news.example', '2 more requests waiting']);
    expect(await texts(page, '.permission-prompt-actions button')).toEqual(['Allow once', 'Block', 'Allow']);
    await page.close();
  });

  it.each([
    [[prompt(1, { thirdParty: true, topLevelOrigin: '' }), prompt(2)], ['Embedded content', '1 more request waiting']],
    [[prompt(1)], []],
  ])('context lines of %#', async (list, expected) => {
    const page = await open(list);
    await page.locator('.permission-prompt').waitFor();
    expect(await texts(page, '.permission-prompt-context')).toEqual(expected);
    await page.close();
  });

  it('draws nothing without prompts', async () => {
    const page = await open([]);
    await expect.poll(async () => (await callsOf(page, 'permission_prompts')).length).toBe(1);
    expect(await page.locator('.permission-prompt').count()).toBe(0);
    await page.close();
  });

  it('answers the first prompt and reads the list again even when the answer fails', async () => {
    const page = await open([prompt(4), prompt(7, { tabId: 'tab-2' })]);
    await page.locator('.permission-prompt').waitFor();
    await page.evaluate(() => {
      const w = window as unknown as W;
      w.__harness.bridge.fail('answer_permission', 'that request is no longer waiting');
      w.__prompts = w.__prompts.slice(1);
    });
    const before = (await callsOf(page, 'permission_prompts')).length;
    await page.locator('.permission-prompt-actions button', { hasText: 'Allow once' }).click();
    await expect.poll(async () => (await callsOf(page, 'permission_prompts')).length).toBeGreaterThan(before);
    expect(await callsOf(page, 'answer_permission')).toEqual([{ id: 4, answer: 'allow_once' }]);
    // The vanished prompt goes; the next one moves up and is answered with its own id.
    await expect.poll(() => page.locator('.permission-prompt-context').count()).toBe(0);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.reply('answer_permission', null));
    await page.locator('.permission-prompt-actions button', { hasText: /^Block$/ }).click();
    await expect.poll(() => callsOf(page, 'answer_permission')).toEqual([
      { id: 4, answer: 'allow_once' },
      { id: 7, answer: 'block' },
    ]);
    // A permission event reads the list again too.
    const count = (await callsOf(page, 'permission_prompts')).length;
    await emit(page, 'permission-requested');
    await expect.poll(async () => (await callsOf(page, 'permission_prompts')).length).toBe(count + 1);
    await page.close();
  });
});

describe('settings: site permissions section', () => {
  const record = (kind: string, label: string, state: string, defaultState = 'ask') => ({ kind, label, state, defaultState });
  const defaults = (over: Record<string, string> = {}) =>
    [
      record('camera', 'Camera', over.camera ?? 'ask'),
      record('microphone', 'Microphone', over.microphone ?? 'ask'),
      record('geolocation', 'Location', over.geolocation ?? 'ask'),
      record('notifications', 'Notifications', over.notifications ?? 'ask'),
      record('autoplay', 'Autoplay', over.autoplay ?? 'allow', 'allow'),
    ] as PermissionRecord[];

  async function open(sites: Record<string, PermissionRecord[]>): Promise<Page> {
    const page = await openFixture(browser, 'site-permissions-section');
    await page.evaluate((stored) => {
      const w = window as unknown as W;
      w.__sites = stored;
      const b = w.__harness.bridge;
      b.handle('permission_sites', () => Object.keys(w.__sites).sort());
      b.handle('site_permissions', ({ origin }) => w.__sites[origin as string] ?? []);
      b.handle('reset_site_permissions', ({ origin }) => {
        delete w.__sites[origin as string];
        return [];
      });
      b.handle('reset_all_site_permissions', () => {
        const count = Object.keys(w.__sites).length;
        w.__sites = {};
        return count;
      });
    }, sites);
    await page.evaluate(() => (window as unknown as W).__fixture!.mount());
    await page.waitForSelector('#settings-permissions');
    return page;
  }

  const hint = (page: Page) => page.locator('#settings-permissions .ip-row-hint').textContent();
  const resetAll = (page: Page) => page.locator('#settings-permissions button', { hasText: 'Reset all' });
  const blocks = async (page: Page) =>
    page.$$eval('.ip-site', (nodes) =>
      nodes.map((n) => ({
        origin: n.querySelector('.ip-site-origin')?.textContent,
        badges: [...n.querySelectorAll('.mf-badge')].map((b) => `${b.textContent} (${b.className.match(/mf-badge-(\w+)/)?.[1]})`),
      })),
    );

  it('lists every site with only the decisions that differ from their default, then resets', async () => {
    const page = await open({
      'https://b.example': defaults({ camera: 'block', geolocation: 'allow' }),
      'https://a.example:8443': defaults({ autoplay: 'allow' }), // stored allow for autoplay: its default
    });
    await expect.poll(() => hint(page)).toBe('2 sites with a decision that differs from the default.');
    expect(await page.locator('#settings-permissions .ip-section-title').textContent()).toBe('Site permissions');
    expect(await blocks(page)).toEqual([
      { origin: 'https://a.example:8443', badges: [] },
      { origin: 'https://b.example', badges: ['Camera: Blocked (warning)', 'Location: Allowed (success)'] },
    ]);
    expect(await resetAll(page).isEnabled()).toBe(true);

    await page.locator('.ip-site', { hasText: 'https://a.example:8443' }).locator('button', { hasText: 'Reset' }).click();
    await expect.poll(() => hint(page)).toBe('1 site with a decision that differs from the default.');
    expect(await callsOf(page, 'reset_site_permissions')).toEqual([{ origin: 'https://a.example:8443' }]);
    expect((await blocks(page)).map((b) => b.origin)).toEqual(['https://b.example']);

    await resetAll(page).click();
    await expect.poll(() => hint(page)).toBe('No stored site decisions.');
    expect(await page.locator('.ip-sites').count()).toBe(0);
    expect(await resetAll(page).isDisabled()).toBe(true);
    await page.close();
  });

  it('reads again when a decision changes elsewhere and keeps its list when a read fails', async () => {
    const page = await open({});
    await expect.poll(() => hint(page)).toBe('No stored site decisions.');
    await page.evaluate(() => {
      (window as unknown as W).__sites = { 'https://c.example': [{ kind: 'midi', label: 'MIDI devices', state: 'block', defaultState: 'ask' }] };
    });
    await emit(page, 'permission-changed');
    await expect.poll(() => blocks(page)).toEqual([{ origin: 'https://c.example', badges: ['MIDI devices: Blocked (warning)'] }]);

    await page.evaluate(() => (window as unknown as W).__harness.bridge.fail('site_permissions', 'broken'));
    await page.evaluate(() => {
      (window as unknown as W).__sites['https://d.example'] = [];
    });
    await emit(page, 'permission-changed');
    await expect.poll(async () => (await callsOf(page, 'site_permissions')).length).toBeGreaterThan(2);
    expect(await hint(page)).toBe('1 site with a decision that differs from the default.');
    await page.close();
  });

  it('says it is reading until the first answer comes', async () => {
    const page = await openFixture(browser, 'site-permissions-section');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.hold('permission_sites'));
    await page.evaluate(() => (window as unknown as W).__fixture!.mount());
    await page.waitForSelector('#settings-permissions');
    expect(await hint(page)).toBe('Reading the permission store…');
    expect(await resetAll(page).isDisabled()).toBe(true);
    await page.close();
  });
});
