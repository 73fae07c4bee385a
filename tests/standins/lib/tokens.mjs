// The access tokens the identity stand-in hands out, which the backend stand-in accepts as
// bearer tokens: one registry shared by both.
import { randomBytes } from 'node:crypto';

export class Tokens {
  constructor() {
    this.byAccess = new Map(); // access token -> { user, expiresAt (ms) }
  }

  issue(user, expiresInSeconds) {
    const access = `at-${randomBytes(24).toString('base64url')}`;
    const refresh = `rt-${randomBytes(24).toString('base64url')}`;
    this.byAccess.set(access, { user, expiresAt: Date.now() + expiresInSeconds * 1000 });
    return { access, refresh };
  }

  // The user of a live access token, or null.
  userOf(access) {
    const entry = this.byAccess.get(access);
    if (!entry || Date.now() >= entry.expiresAt) return null;
    return entry.user;
  }

  revoke(access) {
    this.byAccess.delete(access);
  }
}
