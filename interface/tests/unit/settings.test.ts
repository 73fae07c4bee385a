import { describe, expect, it } from 'vitest';
import type { AccountStatus } from '../../src/frame/types';
import { accountProfile } from '../support/account';
import {
  accountSummary,
  homepageToSend,
  SETTINGS_SECTIONS,
  spyChoice,
  ZOOM_CHOICES,
  zoomValue,
} from '../../src/pages/settings/model';

describe('default zoom choices', () => {
  it('offer eleven factors labelled as percentages', () => {
    expect(ZOOM_CHOICES.map((c) => c.label)).toEqual(
      ['50%', '67%', '75%', '80%', '90%', '100%', '110%', '125%', '150%', '175%', '200%'],
    );
    expect(ZOOM_CHOICES.map((c) => Number(c.value))).toEqual([0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2]);
  });

  it.each([
    [1, '1'],
    [0.67, '0.67'],
    [1.1, '1.1'],
    [1.3, '1.3'],
  ])('a stored %d selects %j', (zoom, value) => {
    expect(zoomValue(zoom)).toBe(value);
    expect(ZOOM_CHOICES.some((c) => c.value === value)).toBe(zoom !== 1.3);
  });
});

describe('homepage commit', () => {
  it.each([
    ['https://home.example/', 'https://home.example/'],
    ['  example.org  ', 'example.org'],
    ['', null],
    ['   ', null],
    ['\t\n', null],
  ])('%j sends %j', (text, sent) => {
    expect(homepageToSend(text)).toBe(sent);
  });
});

describe('scroll spy', () => {
  it('prefers the section earlier in the table, whatever the order of the notification', () => {
    expect(spyChoice(['settings-privacy', 'settings-browsing'])).toBe('browsing');
    expect(spyChoice(['settings-about'])).toBe('about');
    expect(spyChoice([])).toBeNull();
    expect(spyChoice(['elsewhere'])).toBeNull();
  });

  it('has ten sections with the site permissions between Browser pages and Privacy', () => {
    expect(SETTINGS_SECTIONS.map((s) => s.id)).toEqual([
      'appearance', 'browsing', 'performance', 'autofill', 'downloads', 'pages', 'permissions', 'privacy', 'account', 'about',
    ]);
  });
});

describe('account summary', () => {
  const profile = accountProfile({ displayName: 'Ada' });
  const signedIn = (over: Partial<AccountStatus> = {}): AccountStatus => ({
    signedIn: true,
    userId: 'u1',
    email: 'ada@example.org',
    expiresAt: null,
    profile: null,
    ...over,
  });

  it.each([
    ['no answer yet', null, 'Checking…', 'Checking Kestrany ID session…'],
    ['signed out', { ...signedIn(), signedIn: false }, 'Not connected', 'Not signed in.'],
    ['no profile: the e-mail', signedIn(), 'Connected', 'ada@example.org'],
    ['no profile, no e-mail', signedIn({ email: null }), 'Connected', 'Signed in on this device.'],
    ['a display name', signedIn({ profile }), 'Connected', 'Ada'],
    ['a null display name', signedIn({ profile: { ...profile, displayName: null } }), 'Connected', 'ada@example.org'],
    ['an empty display name stays empty', signedIn({ profile: { ...profile, displayName: '' } }), 'Connected', ''],
  ] as const)('%s', (_, status, label, hint) => {
    const summary = accountSummary(status as AccountStatus | null);
    expect([summary.label, summary.hint]).toEqual([label, hint]);
  });

  it('names the organization, with the role only when there is one', () => {
    const org = { ...profile, organizationId: 'o1', organizationName: 'Acme', solmarchPlus: true };
    expect(accountSummary(signedIn({ profile: { ...org, role: '' } }))).toMatchObject({
      plus: true,
      organization: { name: 'Acme', role: null },
    });
    expect(accountSummary(signedIn({ profile: { ...org, role: 'Admin' } })).organization).toEqual({ name: 'Acme', role: 'Admin' });
    expect(accountSummary(signedIn({ profile: { ...org, organizationId: '' } })).organization).toBeNull();
  });
});
