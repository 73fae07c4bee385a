import { describe, expect, it } from 'vitest';
import type { AccountProfile, AccountStatus } from '../../src/frame/types';
import { accountView } from '../../src/pages/accountView';
import { accountProfile } from '../support/account';

const profile = accountProfile;
const status = (p: AccountProfile | null, email: string | null, expiresAt: number | null = 5): AccountStatus => ({
  signedIn: true,
  userId: 'u',
  email,
  expiresAt,
  profile: p,
});

describe('account view', () => {
  it('greets by display name, then e-mail, then the product name', () => {
    expect(accountView(status(profile({ displayName: 'Ada' }), 'a@b.c')).name).toBe('Ada');
    expect(accountView(status(profile({ displayName: '' }), 'a@b.c')).name).toBe('a@b.c');
    expect(accountView(status(null, '')).name).toBe('Kestrany ID');
    expect(accountView(status(null, null)).email).toBeNull();
  });

  it('counts an organization only with an id and a name, and a role only when not empty', () => {
    expect(accountView(status(profile({ organizationId: 'o', organizationName: '' }), null)).organization).toBeNull();
    expect(accountView(status(profile({ organizationId: '', organizationName: 'K' }), null)).organization).toBeNull();
    expect(accountView(status(profile({ organizationId: 'o', organizationName: 'K', role: '' }), null)).organization).toEqual({
      name: 'K',
      logoUrl: null,
      role: null,
    });
  });

  it('shows the session fact only for a present, non-zero expiry', () => {
    expect(accountView(status(null, null, 0)).sessionActive).toBe(false);
    expect(accountView(status(null, null, null)).sessionActive).toBe(false);
    expect(accountView(status(null, null, 1)).sessionActive).toBe(true);
  });
});
