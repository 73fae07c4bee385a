// What the account page shows of a signed-in status: the name to greet, the organization that
// manages the account (only with both an id and a name), and the facts.
import type { AccountStatus } from '../frame/types';

export interface AccountView {
  name: string;
  email: string | null;
  avatarUrl: string | null;
  solmarchPlus: boolean;
  organization: { name: string; logoUrl: string | null; role: string | null } | null;
  country: string | null;
  deactivated: boolean;
  sessionActive: boolean;
}

const text = (value: string | null | undefined): string | null => (value ? value : null);

export function accountView(status: AccountStatus): AccountView {
  const profile = status.profile;
  const email = text(status.email);
  const managed = !!profile && !!text(profile.organizationId) && !!text(profile.organizationName);
  return {
    name: text(profile?.displayName) ?? email ?? 'Kestrany ID',
    email,
    avatarUrl: text(profile?.avatarUrl),
    solmarchPlus: profile?.solmarchPlus === true,
    organization: managed
      ? {
          name: profile!.organizationName as string,
          logoUrl: text(profile!.organizationLogoUrl),
          role: text(profile!.role),
        }
      : null,
    country: text(profile?.country),
    deactivated: profile?.deactivated === true,
    sessionActive: status.expiresAt != null && status.expiresAt !== 0,
  };
}
