import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAccountSource } from '../../src/chrome/account';
import type { AccountStatus } from '../../src/frame/types';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const status = (signedIn: boolean, email: string | null = null): AccountStatus => ({
  signedIn,
  userId: signedIn ? 'u1' : null,
  email,
  expiresAt: null,
  profile: null,
});

let bridge: MockBridge;
beforeEach(() => {
  bridge = installMockBridge();
});
afterEach(() => removeMockBridge());

describe('account status source', () => {
  it('starts with the first subscriber only, and a later subscriber sees the answer at once', async () => {
    bridge.reply('account_status', status(true, 'a@b.c'));
    const source = createAccountSource();
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(0);

    const first: (AccountStatus | null)[] = [];
    source.subscribe((v) => first.push(v));
    await settle();
    expect(first).toEqual([null, status(true, 'a@b.c')]);

    const second: (AccountStatus | null)[] = [];
    source.subscribe((v) => second.push(v));
    expect(second).toEqual([status(true, 'a@b.c')]);
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(1);
    expect(bridge.listenerCount('kestrany-id-auth-result', 'window')).toBe(1);
  });

  it('a result event reads once when signed out, twice when the read says signed in', async () => {
    bridge.reply('account_status', status(false));
    const source = createAccountSource();
    const unsubscribe = source.subscribe(() => {});
    await settle();
    bridge.emit('kestrany-id-auth-result', { success: false, message: 'Sign-in was cancelled.' });
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(2);

    bridge.reply('account_status', status(true));
    bridge.emit('kestrany-id-auth-result', { success: true, message: null });
    await settle();
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(4);

    // The listener outlives every subscriber.
    unsubscribe();
    bridge.emit('kestrany-id-auth-result', { success: true, message: null });
    await settle();
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(6);
  });

  it('a failed read keeps the value and logs; the reporting read also rejects', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reply('account_status', status(true, 'a@b.c'));
    const source = createAccountSource();
    const seen: (AccountStatus | null)[] = [];
    source.subscribe((v) => seen.push(v));
    await settle();
    bridge.fail('account_status', 'Could not load Kestrany ID profile.');
    await source.refresh();
    expect(source.value).toEqual(status(true, 'a@b.c'));
    expect(seen).toHaveLength(2);
    expect(errors).toHaveBeenCalledWith('Could not refresh Kestrany ID account status:', 'Could not load Kestrany ID profile.');
    await expect(source.reportingRefresh()).rejects.toBe('Could not load Kestrany ID profile.');
  });

  it('reports a failed read to its readers until a read succeeds', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.fail('account_status', 'the keyring holding this entry is locked');
    const source = createAccountSource();
    const flags: boolean[] = [];
    source.subscribeFailed((failed) => flags.push(failed));
    await settle();
    expect([source.failed, source.value]).toEqual([true, null]);
    bridge.reply('account_status', status(false));
    await source.refresh();
    expect([source.failed, source.value]).toEqual([false, status(false)]);
    bridge.fail('account_status', 'offline');
    await expect(source.reportingRefresh()).rejects.toBe('offline');
    expect([source.failed, source.value]).toEqual([true, status(false)]);
    expect(flags).toEqual([false, true, false, true]);
    // Only the user's own read (Try again) asks the keyring again after a declined prompt.
    expect(bridge.callsOf('account_status')).toEqual([{}, {}, { retry: true }]);
  });

  it('a failed read after a signed-in event does not read a second time', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    bridge.reply('account_status', status(true));
    const source = createAccountSource();
    source.subscribe(() => {});
    await settle();
    bridge.fail('account_status', 'offline');
    bridge.emit('kestrany-id-auth-result', { success: true, message: null });
    await settle();
    await settle();
    expect(bridge.callsOf('account_status')).toHaveLength(2);
  });
});
