import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useClock } from '../../src/frame/clock';
import type { ItemSummary, VaultSnapshot, VaultStatus } from '../../src/frame/types';
import { VaultPanelState } from '../../src/chrome/vaultPanel.svelte';
import { itemSubtitle, itemTitle, shownItems, unreadableText, vaultBody } from '../../src/chrome/vaultView';
import { createManualClock, type ManualClock } from '../support/manualClock';
import { installMockBridge, removeMockBridge, type MockBridge } from '../support/mockBridge';

const item = (id: string, over: Partial<ItemSummary> = {}): ItemSummary => ({
  id,
  itemType: 'login',
  title: `Title ${id}`,
  urls: [],
  domains: [],
  hosts: [],
  fieldKinds: ['password'],
  username: null,
  revision: 1,
  ...over,
});

const snap = (status: VaultStatus, over: Partial<VaultSnapshot> = {}): VaultSnapshot => ({
  status,
  email: 'ada@example.test',
  deviceLabel: null,
  pairingCode: null,
  items: [],
  autoLockMinutes: 5,
  locksAt: null,
  error: null,
  unreadableItems: 0,
  unreadableReason: null,
  ...over,
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('panel by status', () => {
  it.each([
    [null, 'loading', null, null],
    [snap('signedOut'), 'notice', 'Sign in to Kestrany ID', 'Open Kestrany ID/openHome'],
    [snap('noVault'), 'notice', 'You do not have a vault yet', 'Create your vault/openHome'],
    [snap('unavailable', { error: 'the vault could not be reached' }), 'notice', 'Your vault could not be reached', 'Try again/retry'],
    [snap('notEnrolled'), 'notice', 'This device is not enrolled', 'Enroll this device/enroll'],
    [snap('notEnrolled', { pairingCode: '012345' }), 'notice', 'This device is not enrolled', 'Approve on Kestrany ID/openHome'],
    [snap('locked'), 'notice', 'Your vault is locked', 'Unlock/unlock'],
    [snap('unlocked'), 'unlocked', null, null],
    [snap('later' as VaultStatus), 'none', null, null],
  ] as const)('%j', (snapshot, kind, title, primary) => {
    const body = vaultBody(snapshot);
    expect(body.kind).toBe(kind);
    if (body.kind !== 'notice') return;
    expect(body.notice.title).toBe(title);
    expect(`${body.notice.primary.label}/${body.notice.primary.action}`).toBe(primary);
  });

  it('shows the pairing code with a new-code action, the error or a fallback, and never disables the page openers', () => {
    const pairing = vaultBody(snap('notEnrolled', { pairingCode: '012345' }));
    expect(pairing.kind === 'notice' && [pairing.notice.code, pairing.notice.secondary]).toEqual([
      '012345',
      { label: 'New code', action: 'newCode' },
    ]);
    const down = (error: string | null) => {
      const body = vaultBody(snap('unavailable', { error }));
      return body.kind === 'notice' ? body.notice.text : null;
    };
    expect(down('the vault could not be reached')).toBe('the vault could not be reached');
    expect(down(null)).toBe('Check your connection and try again.');
    for (const status of ['signedOut', 'noVault'] as const) {
      const body = vaultBody(snap(status));
      expect(body.kind === 'notice' && body.notice.busyDisables).toBe(false);
    }
  });
});

describe('rows and lists', () => {
  it.each([
    [item('a', { username: 'ada' }), 'ada'],
    [item('a', { username: '', domains: ['example.com'] }), ''],
    [item('a', { domains: ['example.com', 'other.org'] }), 'example.com'],
    [item('a'), 'login'],
  ])('subtitle of %j', (row, expected) => {
    expect(itemSubtitle(row)).toBe(expected);
  });

  it('names an untitled item, counts unreadable ones, and prefers a held answer even when empty', () => {
    expect(itemTitle(item('a', { title: '' }))).toBe('Untitled');
    expect(unreadableText(1)).toBe('1 item could not be read.');
    expect(unreadableText(3)).toBe('3 items could not be read.');
    const s = snap('unlocked', { items: [item('a')] });
    expect(shownItems(s, null)).toEqual([item('a')]);
    expect(shownItems(s, [])).toEqual([]);
    expect(shownItems(null, null)).toEqual([]);
  });
});

describe('vault panel state', () => {
  let bridge: MockBridge;
  let clock: ManualClock;
  let restore: () => void;
  let current: VaultSnapshot;
  let panel: VaultPanelState;

  beforeEach(() => {
    clock = createManualClock();
    restore = useClock(clock);
    current = snap('unlocked', { items: [item('a'), item('b')] });
    bridge = installMockBridge({
      handlers: {
        vault_snapshot: () => current,
        vault_search: () => current.items,
        vault_touch: () => null,
        vault_lock: () => (current = snap('locked')),
        vault_reveal: ({ itemId }) => (itemId === 'a' ? 'hunter2' : null),
        vault_poll_enrollment: () => current,
      },
    });
    panel = new VaultPanelState(async () => {});
  });

  afterEach(() => {
    panel.stop();
    restore();
    removeMockBridge();
    vi.restoreAllMocks();
  });

  const reads = async (n: number) => {
    for (let i = 0; i < n; i++) {
      clock.advance(5000);
      await flush();
    }
  };

  it('only the user\'s Try again asks the keyring again; reads on the timer do not', async () => {
    panel.start();
    await reads(2);
    expect(bridge.callsOf('vault_snapshot')).toEqual([{}, {}, {}]);
    panel.run('retry');
    await flush();
    expect(bridge.callsOf('vault_snapshot').slice(3)).toEqual([{ retry: true }]);
    await reads(1);
    expect(bridge.callsOf('vault_snapshot').slice(4)).toEqual([{}]);
  });

  it('searches again only when the query or the item list changed', async () => {
    panel.start();
    await flush();
    expect(bridge.callsOf('vault_search')).toEqual([{ query: '' }]);
    // Idle reads answer equal snapshots: no search, so the reads do not count as activity.
    await reads(4);
    expect(bridge.callsOf('vault_snapshot')).toHaveLength(5);
    expect(bridge.callsOf('vault_search')).toHaveLength(1);

    panel.setQuery('ti');
    await flush();
    expect(bridge.callsOf('vault_search').at(-1)).toEqual({ query: 'ti' });
    expect(bridge.callsOf('vault_touch')).toHaveLength(1);
    await reads(2);
    expect(bridge.callsOf('vault_search')).toHaveLength(2);

    current = snap('unlocked', { items: [item('a'), item('b', { revision: 2 })] });
    await reads(1);
    expect(bridge.callsOf('vault_search')).toHaveLength(3);

    // Locked elsewhere: the answer is dropped and nothing is searched.
    current = snap('locked');
    await reads(1);
    expect(panel.searchAnswer).toBeNull();
    expect(bridge.callsOf('vault_search')).toHaveLength(3);
  });

  it('drops a search answer that arrives after the query changed', async () => {
    const held = bridge.hold('vault_search');
    panel.start();
    await flush();
    panel.setQuery('b');
    held[0].resolve([item('a')]);
    held[1].resolve([item('b')]);
    await flush();
    expect(panel.searchAnswer?.map((i) => i.id)).toEqual(['b']);
  });

  it('clears a revealed password after its period, on lock and when the sidebar closes, and never logs it', async () => {
    const logged = vi.spyOn(console, 'error');
    const info = vi.spyOn(console, 'log');
    panel.start();
    await flush();

    await panel.reveal('a');
    expect(panel.revealed.get('a')).toBe('hunter2');
    clock.advance(29_999);
    expect(panel.revealed.get('a')).toBe('hunter2');
    clock.advance(1);
    expect(panel.revealed.has('a')).toBe(false);

    await panel.reveal('a');
    panel.closed();
    expect(panel.revealed.size).toBe(0);

    await panel.reveal('a');
    panel.lock();
    await flush();
    expect(panel.revealed.size).toBe(0);
    expect(panel.message).toBe('Vault locked.');

    // An item without a password reveals nothing.
    current = snap('unlocked', { items: [item('a'), item('b')] });
    await reads(1);
    await panel.reveal('b');
    expect(panel.message).toBe('That item has no password saved.');
    expect(panel.revealed.size).toBe(0);

    const printed = [...logged.mock.calls, ...info.mock.calls].flat().join(' ');
    expect(printed).not.toContain('hunter2');
  });

  it('a new reveal restarts the period; a reveal answered after the vault locked is not shown', async () => {
    panel.start();
    await flush();
    await panel.reveal('a');
    clock.advance(20_000);
    await panel.reveal('a');
    clock.advance(20_000);
    expect(panel.revealed.get('a')).toBe('hunter2');

    panel.hide('a');
    const held = bridge.hold('vault_reveal');
    const pending = panel.reveal('a');
    expect(panel.revealing.has('a')).toBe(true);
    current = snap('locked');
    await reads(1);
    held[0].resolve('hunter2');
    await pending;
    expect(panel.revealed.size).toBe(0);
    expect(panel.revealing.size).toBe(0);
  });

  it('copies only a revealed password and marks it copied for 1.5 s', async () => {
    const written: string[] = [];
    panel = new VaultPanelState(async (text) => void written.push(text));
    panel.start();
    await flush();
    await panel.copy('a');
    expect(written).toEqual([]);
    await panel.reveal('a');
    await panel.copy('a');
    expect(written).toEqual(['hunter2']);
    expect(panel.copied.has('a')).toBe(true);
    clock.advance(1500);
    expect(panel.copied.has('a')).toBe(false);

    panel.stop();
    panel = new VaultPanelState(() => Promise.reject(new DOMException('denied', 'NotAllowedError')));
    panel.start();
    await flush();
    await panel.reveal('a');
    await panel.copy('a');
    expect(panel.message).toBe('Could not copy to the clipboard.');
  });

  it('polls the enrollment at once and every 2 s while a code is shown, and stops once approved', async () => {
    current = snap('notEnrolled', { pairingCode: '123456' });
    panel.start();
    await flush();
    expect(bridge.callsOf('vault_poll_enrollment')).toHaveLength(1);
    clock.advance(2000);
    await flush();
    expect(bridge.callsOf('vault_poll_enrollment')).toHaveLength(2);
    current = snap('unlocked', { items: [item('a')] });
    clock.advance(2000);
    await flush();
    expect(panel.snapshot?.status).toBe('unlocked');
    clock.advance(10_000);
    await flush();
    expect(bridge.callsOf('vault_poll_enrollment')).toHaveLength(3);
  });

  it('shows the fixed sentence of a failed command, and stops reading once stopped', async () => {
    bridge.fail('vault_unlock', 'the vault could not be decrypted');
    current = snap('locked');
    panel.start();
    await flush();
    panel.run('unlock');
    expect(panel.busy).toBe(true);
    await flush();
    expect(panel.busy).toBe(false);
    expect(panel.message).toBe('Could not unlock the vault.');
    panel.stop();
    const before = bridge.callsOf('vault_snapshot').length;
    clock.advance(20_000);
    expect(bridge.callsOf('vault_snapshot')).toHaveLength(before);
    expect(clock.pendingTimers()).toBe(0);
  });
});
