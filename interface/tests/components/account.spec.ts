// The account page in Chromium against the mock bridge: the three cards from the account status
// source, sign-in with its result event and cancel, refresh, manage and sign-out, and the fixed
// sentences that stand in for a command's own failure text.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { AccountProfile, AccountStatus } from '../../src/frame/types';
import { launchBrowser, openFixture, type Browser } from './browser';
import type { HarnessWindow } from './harness/types';
import { accountProfile } from '../support/account';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(() => browser?.close());

type W = HarnessWindow & { __fixture: { setTarget(t: unknown): void } };
const signedOut: AccountStatus = { signedIn: false, userId: null, email: null, expiresAt: null, profile: null };
const profile = (over: Partial<AccountProfile> = {}) => accountProfile({ displayName: 'Ada Lovelace', ...over });
const signedIn = (p: AccountProfile | null, email: string | null = 'ada@example.test'): AccountStatus => ({
  signedIn: true,
  userId: 'u1',
  email,
  expiresAt: 1_900_000_000,
  profile: p,
});

const text = (page: Page, selector: string) =>
  page.$eval(selector, (e) => e.textContent?.replace(/\s+/g, ' ').trim()).catch(() => null);
const texts = (page: Page, selector: string) =>
  page.$$eval(selector, (els) => els.map((e) => e.textContent?.replace(/\s+/g, ' ').trim()));
type Settle = Record<string, (...args: unknown[]) => void>;
const bridge = (page: Page, fn: 'reply' | 'fail', ...args: unknown[]) =>
  page.evaluate(
    ([f, a]) => ((window as unknown as W).__harness.bridge as unknown as Settle)[f](...a),
    [fn, args] as [string, unknown[]],
  );
const callsOf = (page: Page, cmd: string) =>
  page.evaluate((c) => (window as unknown as W).__harness.bridge.callsOf(c).length, cmd);
const message = (page: Page) => text(page, '.account-message');

async function accountPage(
  replies: Record<string, unknown>,
  failures: Record<string, string> = {},
  holdStatus = false,
): Promise<Page> {
  const page = await openFixture(browser, 'router', {
    setup: { replies: { begin_login: null, cancel_login: null, sign_out: null, open_kestrany_id_home: null, ...replies }, failures },
  });
  if (holdStatus) await page.evaluate(() => void (window as unknown as W).__harness.bridge.hold('account_status'));
  await page.evaluate(() => (window as unknown as W).__fixture.setTarget({ kind: 'internal', route: 'account' }));
  return page;
}

describe('account page', () => {
  it('shows the checking card until the source answers, then the signed-out card', async () => {
    // The first read has not answered yet.
    const page = await accountPage({}, {}, true);
    await expect.poll(() => text(page, '.account-loading')).toBe('Checking your Kestrany ID session…');
    expect(await text(page, '.ip-title')).toBe('Kestrany ID');
    expect(await text(page, '.ip-description')).toBe('Your Solmarch identity across the SolSphere.');
    await bridge(page, 'reply', 'account_status', signedOut);
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('kestrany-id-auth-result', { success: false, message: '' }));
    await expect.poll(() => text(page, '.account-signed-out h2')).toBe('Sign in to Kestrany ID');
    expect(await page.$('section.account-page-section[aria-live="polite"]')).not.toBeNull();
  });

  it('a status that could not be read shows the failure and a way to try again, never checking or signed out', async () => {
    // The first read fails (a locked keyring that the user would not unlock).
    const page = await accountPage({}, { account_status: 'the keyring holding this entry is locked' });
    await expect.poll(() => text(page, '.account-failed h2')).toBe('Could not check your Kestrany ID session');
    expect(await page.$('.account-loading')).toBeNull();
    expect(await text(page, '.account-page-section')).not.toContain('keyring holding');
    await page.click('.account-failed .mf-button');
    await expect.poll(() => text(page, '.account-message')).toBe('Could not check your Kestrany ID session.');
    expect(await page.$('.account-failed')).not.toBeNull();
    expect(await page.$('.account-loading')).toBeNull();

    await bridge(page, 'reply', 'account_status', signedOut);
    await page.click('.account-failed .mf-button');
    await expect.poll(() => text(page, '.account-signed-out h2')).toBe('Sign in to Kestrany ID');

    // A later read that fails does not leave the signed-out card standing as if it were current.
    await bridge(page, 'fail', 'account_status', 'the keyring holding this entry is locked');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('kestrany-id-auth-result', { success: true, message: null }));
    await expect.poll(() => text(page, '.account-failed h2')).toBe('Could not check your Kestrany ID session');
    expect(await page.$('.account-signed-out')).toBeNull();

    // Signed in, a failed read keeps the profile card; the failure is reported by its action.
    await bridge(page, 'reply', 'account_status', signedIn(profile()));
    await page.click('.account-failed .mf-button');
    await expect.poll(() => text(page, '.account-identity-copy h2')).toBe('Ada Lovelace');
    await bridge(page, 'fail', 'account_status', 'offline');
    await page.click('text=Refresh details');
    await expect.poll(() => message(page)).toBe('Could not refresh account details.');
    expect(await text(page, '.account-identity-copy h2')).toBe('Ada Lovelace');
    expect(await page.$('.account-failed')).toBeNull();
  });

  it('draws a full profile with its organization, badge and facts, as text only', async () => {
    const page = await accountPage({
      account_status: signedIn(
        profile({
          displayName: '<b>Ada</b>',
          avatarUrl: 'https://cdn.example/a.png',
          country: 'NO',
          solmarchPlus: true,
          organizationId: 'org-1',
          organizationName: 'Kestrany',
          role: 'admin',
        }),
      ),
    });
    await expect.poll(() => text(page, '.account-identity-copy h2')).toBe('<b>Ada</b>');
    expect(await text(page, '.account-eyebrow')).toBe('SIGNED IN WITH KESTRANY ID');
    expect(await text(page, '.account-email')).toBe('ada@example.test');
    expect(await text(page, '.account-managed')).toBe('This Kestrany ID is managed by Kestrany.');
    expect(await page.$eval('img.account-avatar', (e) => [e.getAttribute('src'), e.getAttribute('referrerpolicy'), e.getAttribute('alt')])).toEqual([
      'https://cdn.example/a.png',
      'no-referrer',
      '',
    ]);
    expect(await page.$eval('.account-avatar-badge', (e) => e.getAttribute('title'))).toBe('Solmarch Plus');
    expect(await text(page, '.account-organization')).toBe('Organization Kestrany admin');
    expect(await texts(page, '.account-fact span')).toEqual(['Country', 'Account', 'Session']);
    expect(await texts(page, '.account-fact strong')).toEqual(['NO', 'Active', 'Active']);
    expect(await texts(page, '.account-footer .mf-button')).toEqual(['Refresh details', 'Manage account', 'Sign out']);
    expect(await page.$('.account-identity-copy b')).toBeNull();
  });

  it('falls back to the e-mail, then to the product name, and needs a named organization', async () => {
    const page = await accountPage({ account_status: signedIn(null) });
    await expect.poll(() => text(page, '.account-identity-copy h2')).toBe('ada@example.test');
    expect(await page.$('.account-avatar-fallback')).not.toBeNull();
    expect(await page.$('.account-avatar-badge')).toBeNull();
    expect(await page.$('.account-organization')).toBeNull();
    expect(await texts(page, '.account-fact span')).toEqual(['Account', 'Session']);

    await bridge(page, 'reply', 'account_status', signedIn(profile({ displayName: '', organizationId: 'org-1', organizationName: '' }), ''));
    await page.click('text=Refresh details');
    await expect.poll(() => text(page, '.account-identity-copy h2')).toBe('Kestrany ID');
    expect(await message(page)).toBe('Account details refreshed.');
    expect(await page.$('.account-managed')).toBeNull();
    expect(await page.$('.account-organization')).toBeNull();
  });

  it('signs in: busy until the result event, which it shows; cancel ends it too', async () => {
    const page = await accountPage({ account_status: signedOut });
    await page.waitForSelector('.account-signed-out');
    await page.click('text=Sign in with Kestrany ID');
    expect(await message(page)).toBe('Kestrany ID is opening in a new Tovrelin tab.');
    expect(await page.$eval('.account-signed-out .mf-button-solid', (e) => (e as HTMLButtonElement).disabled)).toBe(true);
    await page.evaluate(() =>
      (window as unknown as W).__harness.bridge.emit('kestrany-id-auth-result', {
        success: false,
        message: 'Sign-in was cancelled. You can try again when ready.',
      }),
    );
    await expect.poll(() => message(page)).toBe('Sign-in was cancelled. You can try again when ready.');
    expect(await page.$eval('.account-signed-out .mf-button-solid', (e) => (e as HTMLButtonElement).disabled)).toBe(false);

    await page.click('text=Sign in with Kestrany ID');
    await page.click('.account-actions .mf-button-outline');
    await expect.poll(() => message(page)).toBe('Sign-in cancelled.');
    expect(await page.$('.account-actions .mf-button-outline')).toBeNull();
    expect(await callsOf(page, 'cancel_login')).toBe(1);

    await bridge(page, 'reply', 'account_status', signedIn(null));
    await page.click('text=Sign in with Kestrany ID');
    await page.evaluate(() => (window as unknown as W).__harness.bridge.emit('kestrany-id-auth-result', { success: true, message: null }));
    await expect.poll(() => message(page)).toBe('Signed in successfully.');
    await expect.poll(() => text(page, '.account-identity-copy h2')).toBe('ada@example.test');
  });

  it('shows its own sentences for failed commands and signs out', async () => {
    const page = await accountPage({ account_status: signedIn(null) }, { open_kestrany_id_home: 'window unavailable', sign_out: 'locked' });
    await page.waitForSelector('.account-profile-card');
    await page.click('text=Manage account');
    await expect.poll(() => message(page)).toBe('Could not open Kestrany ID.');
    await page.click('text=Sign out');
    await expect.poll(() => message(page)).toBe('Could not sign out.');

    await bridge(page, 'reply', 'sign_out', null);
    await bridge(page, 'reply', 'account_status', signedOut);
    await page.click('text=Sign out');
    await expect.poll(() => message(page)).toBe('Signed out on this device.');
    await page.waitForSelector('.account-signed-out');

    await bridge(page, 'fail', 'begin_login', 'The system credential store is unavailable: no bus');
    await page.click('text=Sign in with Kestrany ID');
    await expect.poll(() => message(page)).toBe('Could not start Kestrany ID sign-in.');
  });
});
