import { afterEach, describe, expect, it } from 'vitest';
import type { UpdateState, UpdateStatus } from '../../src/frame/types';
import { canInstall, releaseDate, statusSentence } from '../../src/pages/settings/updateCard';

const text = (status: UpdateStatus) => {
  const s = statusSentence(status, 'en-US');
  return s ? `${s.before}${s.bold ?? ''}${s.after}${s.detail ?? ''}` : null;
};
const available = (over: Partial<Extract<UpdateStatus, { kind: 'available' }>> = {}): UpdateStatus => ({
  kind: 'available',
  version: '1.2.0',
  notes: null,
  released: null,
  signed: true,
  installable: true,
  reboot: false,
  ...over,
});

describe('update status sentence', () => {
  it.each([
    [{ kind: 'unknown' }, 'Nothing has been checked this session.'],
    [{ kind: 'upToDate' }, ' You are up to date.'],
    [available(), ' Version 1.2.0 is available.'],
    [available({ released: '2026-01-02' }), ' Version 1.2.0 is available - published January 2, 2026.'],
    [available({ released: 'someday' }), ' Version 1.2.0 is available - published .'],
    [
      available({ reboot: true, signed: false }),
      ' Version 1.2.0 is available. Applying it will ask you to restart the browser. That build is not signed, so this browser will not install it.',
    ],
    [available({ installable: false }), ' Version 1.2.0 is available. Automatic installation is not supported on this platform.'],
    [{ kind: 'notForThisPlatform', version: '0.9.0' }, 'Version 0.9.0 has been released, but there is no build for this computer yet.'],
    [
      { kind: 'cannotInstall', version: '2.0.0' },
      'Version 2.0.0 has been released, but this copy of Tovrelin is too old to update straight to it. It will need an intermediate release first.',
    ],
    [{ kind: 'skipped', version: '1.2.0' }, 'Version 1.2.0 is available and you asked not to be told.'],
    [{ kind: 'failed', problem: 'unreachable', detail: 'd' }, ' Could not reach the update service. d'],
    [{ kind: 'failed', problem: 'untrusted', detail: 'd' }, ' The update service could not be verified. d'],
    [{ kind: 'failed', problem: 'unreadable', detail: 'd' }, ' The update service answered, but not with a release description. d'],
  ] as [UpdateStatus, string][])('%j', (status, expected) => {
    expect(text(status)).toBe(expected);
  });

  it('names no sentence for a kind it does not know', () => {
    expect(statusSentence({ kind: 'later' } as unknown as UpdateStatus)).toBeNull();
  });

  it('installs only a signed, installable release while no check runs', () => {
    const state = (status: UpdateStatus, checking = false): UpdateState => ({
      currentVersion: '1.0.0',
      channel: 'stable',
      autoCheck: true,
      checking,
      lastChecked: null,
      status,
    });
    expect(canInstall(state(available()))).toBe(true);
    expect(canInstall(state(available(), true))).toBe(false);
    expect(canInstall(state(available({ signed: false })))).toBe(false);
    expect(canInstall(state(available({ installable: false })))).toBe(false);
    expect(canInstall(state({ kind: 'skipped', version: '1.2.0' }))).toBe(false);
  });
});

describe('release date', () => {
  const original = process.env.TZ;
  afterEach(() => {
    process.env.TZ = original;
  });

  it.each(['Pacific/Kiritimati', 'America/Los_Angeles', 'UTC'])('a calendar day stays that day in %s', (zone) => {
    process.env.TZ = zone;
    expect(releaseDate('2026-01-02', 'en-US')).toBe('January 2, 2026');
  });

  it('gives nothing for a text that is no date', () => {
    expect(releaseDate('soon', 'en-US')).toBe('');
    expect(releaseDate('2026-02-31', 'en-US')).toBe('');
    expect(releaseDate(null)).toBe('');
  });
});
