// An account profile as account_status answers it, for tests: every member empty unless told
// otherwise.
import type { AccountProfile } from '../../src/frame/types';

export function accountProfile(over: Partial<AccountProfile> = {}): AccountProfile {
  return {
    displayName: null,
    avatarUrl: null,
    country: null,
    solmarchPlus: false,
    deactivated: false,
    organizationName: null,
    organizationId: null,
    organizationLogoUrl: null,
    role: null,
    ...over,
  };
}
