// A loopback stand-in for the identity service (Kestrany ID): the login page of the
// authorization-code flow with PKCE (S256), its redirect page, the token endpoint, and the
// account and vault pages. It signs in one configured user without asking anything.
//
//   const identity = await IdentityStandin.start({ clientId, user: { id, email } });
//   identity.origin                 the base address to give the browser
//   identity.flow = 'redirecting'   send the login tab through "/auth/connect/redirecting"
//   identity.flow = 'waiting'       answer the login page with a page that waits (the callback
//                                   it would send is kept in `identity.pendingCallbacks`)
//   identity.decline = true         answer the next logins with error=access_denied
//   identity.fault({...})           scripted answers (StandinServer.fault)
//   identity.logins, identity.tokenRequests   what the browser sent
import { createHash, randomBytes } from 'node:crypto';
import { Standin, html } from './lib/server.mjs';
import { Tokens } from './lib/tokens.mjs';

export const CALLBACK = 'tovrelin://auth/callback';
const LOGIN_PAIRS = ['client_id', 'redirect_uri', 'code_challenge', 'code_challenge_method', 'state', 'response_type'];

export const s256 = (verifier) => createHash('sha256').update(verifier, 'ascii').digest('base64url');

export class IdentityStandin extends Standin {
  static async start(options = {}) {
    const identity = new IdentityStandin(options);
    await identity.server.start(options);
    return identity;
  }

  constructor({ clientId = 'app.tovrelin.Browser', user = { id: 'user-1', email: 'ada@example.test' }, expiresIn = 3600, codeLifetimeMs = 600000, tokens = new Tokens() } = {}) {
    super();
    this.clientId = clientId;
    this.user = user;
    this.expiresIn = expiresIn;
    this.codeLifetimeMs = codeLifetimeMs;
    this.tokens = tokens;
    this.flow = 'direct';
    this.decline = false;
    this.codes = new Map(); // code -> { challenge, issuedAt, used, user }
    this.logins = [];
    this.tokenRequests = [];
    this.pendingCallbacks = [];
  }

  // A code for `verifier` as the login page would issue it (for suites that build the
  // callback themselves).
  issueCode(verifier, { user = this.user, issuedAt = Date.now() } = {}) {
    const code = `code-${randomBytes(18).toString('base64url')}`;
    this.codes.set(code, { challenge: s256(verifier), issuedAt, used: false, user });
    return code;
  }

  callbackUrl(pairs) {
    return `${CALLBACK}?${new URLSearchParams(pairs)}`;
  }

  route(request) {
    const { method, path } = request;
    if (method === 'GET' && path === '/auth/connect/login') return this.login(request);
    if (method === 'GET' && path === '/auth/connect/redirecting') return this.redirecting(request);
    if (method === 'POST' && path === '/api/connect/token') return this.token(request);
    if (method === 'GET' && path === '/id/home') return { body: html('Kestrany ID', '<h1>Your Kestrany ID</h1>'), headers: { 'content-type': 'text/html' } };
    if (method === 'GET' && path === '/id/vault') return { body: html('Kofra', '<h1>Your Kofra vault</h1>'), headers: { 'content-type': 'text/html' } };
    return { status: 404, body: { error: 'not_found' } };
  }

  login(request) {
    const q = request.params;
    this.logins.push(request.query);
    const refuse = (why) => ({ status: 400, headers: { 'content-type': 'text/html' }, body: html('Sign-in refused', `<h1>Sign-in refused</h1><p>${why}</p>`) });
    const names = request.query.map(([name]) => name);
    if (names.join() !== LOGIN_PAIRS.join()) return refuse(`expected the query pairs ${LOGIN_PAIRS.join(', ')} in order`);
    if (q.get('client_id') !== this.clientId) return refuse('unknown client');
    if (q.get('redirect_uri') !== CALLBACK) return refuse('unknown redirect address');
    if (q.get('response_type') !== 'code' || q.get('code_challenge_method') !== 'S256') return refuse('unsupported flow');
    if (!/^[A-Za-z0-9_-]{43}$/.test(q.get('code_challenge')) || !/^[A-Za-z0-9_-]{43}$/.test(q.get('state'))) return refuse('malformed challenge or state');

    let pairs;
    if (this.decline) {
      pairs = { error: 'access_denied', state: q.get('state') };
    } else {
      const code = `code-${randomBytes(18).toString('base64url')}`;
      this.codes.set(code, { challenge: q.get('code_challenge'), issuedAt: Date.now(), used: false, user: this.user });
      pairs = { code, state: q.get('state') };
    }
    const callback = this.callbackUrl(pairs);
    if (this.flow === 'waiting') {
      this.pendingCallbacks.push(callback);
      return { headers: { 'content-type': 'text/html' }, body: html('Sign in', '<h1>Waiting for you to sign in</h1>') };
    }
    const location = this.flow === 'redirecting' ? `/auth/connect/redirecting?${new URLSearchParams({ url: callback })}` : callback;
    return { status: 302, headers: { location }, body: '' };
  }

  redirecting(request) {
    const url = request.params.get('url') ?? '';
    return {
      headers: { 'content-type': 'text/html' },
      body: html('Redirecting', `<p>Returning to Tovrelin…</p><script>location.replace(${JSON.stringify(url)});</script>`),
    };
  }

  token(request) {
    this.tokenRequests.push({ headers: request.headers, text: request.text });
    const error = (status, code) => ({ status, body: { error: code } });
    if (!(request.headers['content-type'] ?? '').startsWith('application/json')) return error(400, 'invalid_request');
    let body;
    try {
      body = JSON.parse(request.text);
    } catch {
      return error(400, 'invalid_request');
    }
    if (body?.grant_type !== 'authorization_code') return error(400, 'unsupported_grant_type');
    if (body.client_id !== this.clientId) return error(401, 'invalid_client');
    if (body.redirect_uri !== CALLBACK) return error(400, 'invalid_redirect_uri');
    const issued = this.codes.get(body.code);
    if (!issued || issued.used) return error(400, 'invalid_code');
    if (Date.now() - issued.issuedAt > this.codeLifetimeMs) return error(400, 'code_expired');
    if (typeof body.code_verifier !== 'string' || s256(body.code_verifier) !== issued.challenge) return error(400, 'invalid_code_verifier');
    issued.used = true;
    const { access, refresh } = this.tokens.issue(issued.user, this.expiresIn);
    return {
      body: {
        access_token: access,
        refresh_token: refresh,
        token_type: 'Bearer',
        expires_in: this.expiresIn,
        user: { id: issued.user.id, email: issued.user.email ?? null },
      },
    };
  }
}
