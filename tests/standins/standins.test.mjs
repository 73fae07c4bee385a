// The stand-ins speak the wire formats the browser relies on: checked over real loopback
// connections, the way the browser will reach them.
import assert from 'node:assert/strict';
import { createHash, createPublicKey, verify } from 'node:crypto';
import { request as httpRequest } from 'node:http';
import { request as httpsRequest } from 'node:https';
import { after, before, describe, test } from 'node:test';
import { startStandins } from './index.mjs';
import { CALLBACK, s256 } from './identity.mjs';
import { testCertificate } from './lib/tls.mjs';

// One request; `ca` trusts the suite's test authority for https.
function call(url, { method = 'GET', headers = {}, body, ca } = {}) {
  const target = new URL(url);
  const send = target.protocol === 'https:' ? httpsRequest : httpRequest;
  return new Promise((resolve, reject) => {
    const req = send(target, { method, headers, ca }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        const text = bytes.toString('utf8');
        let json;
        try {
          json = JSON.parse(text);
        } catch {}
        resolve({ status: res.statusCode, headers: res.headers, bytes, text, json });
      });
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

const form = (pairs) => new URLSearchParams(pairs).toString();
const VERIFIER = 'dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk';
const STATE = 'c'.repeat(43);

let s;
before(async () => {
  s = await startStandins({ scheme: 'http', clientId: 'app.tovrelin.Test', user: { id: 'user-1', email: 'ada@example.test' } });
});
after(() => s.close());

describe('identity service', () => {
  const loginUrl = (overrides = {}) =>
    `${s.identity.origin}/auth/connect/login?${form({
      client_id: 'app.tovrelin.Test',
      redirect_uri: CALLBACK,
      code_challenge: s256(VERIFIER),
      code_challenge_method: 'S256',
      state: STATE,
      response_type: 'code',
      ...overrides,
    })}`;
  const exchange = (fields) =>
    call(`${s.identity.origin}/api/connect/token`, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ grant_type: 'authorization_code', client_id: 'app.tovrelin.Test', redirect_uri: CALLBACK, ...fields }),
    });
  const codeFrom = (location) => new URL(location).searchParams.get('code');

  test('the challenge is the unpadded base64url SHA-256 of the verifier text', () => {
    assert.equal(s256(VERIFIER), 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM');
  });

  test('a login ends at the callback with a code that buys one session for the right verifier', async () => {
    const login = await call(loginUrl());
    assert.equal(login.status, 302);
    const back = new URL(login.headers.location);
    assert.equal(`${back.protocol}//${back.host}${back.pathname}`, CALLBACK);
    assert.equal(back.searchParams.get('state'), STATE);
    const code = codeFrom(login.headers.location);

    const wrong = await exchange({ code, code_verifier: VERIFIER.replace('d', 'e') });
    assert.deepEqual([wrong.status, wrong.json], [400, { error: 'invalid_code_verifier' }]);

    const good = await exchange({ code, code_verifier: VERIFIER });
    assert.equal(good.status, 200);
    assert.equal(good.json.expires_in, 3600);
    assert.deepEqual(good.json.user, { id: 'user-1', email: 'ada@example.test' });
    assert.ok(good.json.access_token && good.json.refresh_token);
    assert.equal(s.identity.tokens.userOf(good.json.access_token).id, 'user-1');

    const again = await exchange({ code, code_verifier: VERIFIER });
    assert.deepEqual([again.status, again.json], [400, { error: 'invalid_code' }]);
  });

  test('refusals name their cause in "error"', async () => {
    const fresh = () => s.identity.issueCode(VERIFIER);
    const cases = [
      [{ client_id: 'someone.else', code: fresh(), code_verifier: VERIFIER }, 401, 'invalid_client'],
      [{ redirect_uri: 'https://elsewhere.test/', code: fresh(), code_verifier: VERIFIER }, 400, 'invalid_redirect_uri'],
      [{ code: 'never-issued', code_verifier: VERIFIER }, 400, 'invalid_code'],
      [{ code: s.identity.issueCode(VERIFIER, { issuedAt: Date.now() - 700000 }), code_verifier: VERIFIER }, 400, 'code_expired'],
    ];
    for (const [fields, status, error] of cases) {
      const answer = await exchange(fields);
      assert.deepEqual([answer.status, answer.json], [status, { error }], error);
    }
  });

  test('the login page takes only its six pairs, in order, for this client', async () => {
    const reordered = `${s.identity.origin}/auth/connect/login?${form({ state: STATE, client_id: 'app.tovrelin.Test', redirect_uri: CALLBACK, code_challenge: s256(VERIFIER), code_challenge_method: 'S256', response_type: 'code' })}`;
    assert.equal((await call(reordered)).status, 400);
    assert.equal((await call(loginUrl({ client_id: 'someone.else' }))).status, 400);
    assert.equal((await call(loginUrl({ code_challenge_method: 'plain' }))).status, 400);
  });

  test('the redirect page and a declined sign-in', async () => {
    s.identity.flow = 'redirecting';
    const login = await call(loginUrl());
    s.identity.flow = 'direct';
    const page = await call(new URL(login.headers.location, s.identity.origin).href);
    const url = new URL(login.headers.location, s.identity.origin).searchParams.get('url');
    assert.ok(url.startsWith(`${CALLBACK}?code=`));
    assert.ok(page.text.includes(JSON.stringify(url)));

    s.identity.decline = true;
    const declined = await call(loginUrl());
    s.identity.decline = false;
    assert.equal(declined.headers.location, `${CALLBACK}?error=access_denied&state=${STATE}`);
  });
});

describe('hosted backend', () => {
  let token;
  before(async () => {
    token = s.identity.tokens.issue({ id: 'user-1' }, 3600).access;
    s.backend.insert('profiles', { id: 'user-1', display_name: 'Ada', organization: 'org-1', org_role: 'admin', secret_column: 'x' });
    s.backend.insert('profiles', { id: 'user-2', display_name: 'Bob' });
    s.backend.insert('organizations', { id: 'org-1', name: 'Analytical Engines', logo_url: null });
    s.backend.insert('kofra_vaults', { id: 'vault-1', owner_id: 'user-1', kind: 'personal', wrapped_vault_key: '\\x00', key_version: 1 });
    s.backend.insert('kofra_vaults', { id: 'vault-2', owner_id: 'user-2', kind: 'personal', wrapped_vault_key: '\\x01', key_version: 1 });
  });
  const get = (path, headers = {}) =>
    call(`${s.backend.origin}/rest/v1/${path}`, { headers: { apikey: s.backend.publishableKey, authorization: `Bearer ${token}`, ...headers } });
  const post = (table, row, headers = {}) =>
    call(`${s.backend.origin}/rest/v1/${table}`, {
      method: 'POST',
      headers: { apikey: s.backend.publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json', prefer: 'return=minimal', ...headers },
      body: JSON.stringify(row),
    });

  test('the publishable key and a live bearer token are required', async () => {
    assert.equal(s.backend.publishableKey.length, 46);
    assert.equal((await get('profiles', { apikey: 'wrong' })).status, 401);
    assert.equal((await get('profiles', { authorization: 'Bearer not-issued' })).status, 401);
    assert.equal((await get('profiles', { authorization: '' })).status, 401);
  });

  test("the profile lookup answers the signed-in user's row with the selected columns only", async () => {
    const query = 'id=eq.user-1&select=display_name%2Cavatar_url%2Ccountry%2Csolmarch_plus%2Cdeactivated%2Corganization%2Corg_role&limit=1';
    const answer = await get(`profiles?${query}`);
    assert.equal(answer.status, 200);
    assert.deepEqual(answer.json, [
      { display_name: 'Ada', avatar_url: null, country: null, solmarch_plus: null, deactivated: null, organization: 'org-1', org_role: 'admin' },
    ]);
    assert.deepEqual((await get('profiles?id=eq.user-2&limit=1')).json, [], "another user's row stays hidden");
    assert.deepEqual((await get('organizations?id=eq.org-1&select=name%2Clogo_url&limit=1')).json, [{ name: 'Analytical Engines', logo_url: null }]);
  });

  test('vault rows: own vault only, items by POST with return=minimal, oldest first, deleted ones left out', async () => {
    const vault = await get('kofra_vaults?owner_id=eq.user-1&kind=eq.personal&select=id%2Cowner_id%2Cwrapped_vault_key%2Ckey_version&limit=1');
    assert.deepEqual(vault.json, [{ id: 'vault-1', owner_id: 'user-1', wrapped_vault_key: '\\x00', key_version: 1 }]);

    const item = (id) => ({ id, vault_id: 'vault-1', schema_version: 2, nonce: '\\x00', ciphertext: '\\x00', wrapped_item_key: '\\x00', key_version: 1, revision: 1 });
    for (const id of ['item-b', 'item-a', 'item-c']) {
      const created = await post('kofra_items', item(id));
      assert.deepEqual([created.status, created.text], [201, '']);
    }
    s.backend.rows('kofra_items').find((row) => row.id === 'item-c').deleted_at = new Date().toISOString();
    const items = await get('kofra_items?vault_id=eq.vault-1&deleted_at=is.null&select=id%2Cschema_version%2Cnonce%2Cciphertext%2Cwrapped_item_key%2Crevision&order=created_at.asc');
    assert.deepEqual(
      items.json.map((row) => row.id),
      ['item-b', 'item-a'],
    );
    assert.deepEqual(Object.keys(items.json[0]), ['id', 'schema_version', 'nonce', 'ciphertext', 'wrapped_item_key', 'revision']);

    assert.equal((await post('kofra_items', item('item-a'))).status, 409);
    assert.equal((await post('kofra_items', { ...item('item-x'), vault_id: 'vault-2' })).status, 403);
    assert.equal((await post('kofra_devices', { id: 'dev-1', user_id: 'user-1', name: 'Laptop', platform: 'linux', public_key: 'k', status: 'pending' })).status, 201);
    const device = await get('kofra_devices?id=eq.dev-1&user_id=eq.user-1&select=id%2Cname%2Cplatform%2Cpublic_key%2Cwrapped_ak%2Cstatus&limit=1');
    assert.deepEqual(device.json, [{ id: 'dev-1', name: 'Laptop', platform: 'linux', public_key: 'k', wrapped_ak: null, status: 'pending' }]);
  });

  test('scripted faults answer in place of the table', async () => {
    s.backend.fault({ method: 'GET', path: '/rest/v1/kofra_vaults', status: 503, body: 'down' });
    assert.equal((await get('kofra_vaults?owner_id=eq.user-1')).status, 503);
    assert.equal((await get('kofra_vaults?owner_id=eq.user-1')).status, 200);
  });
});

describe('update server', () => {
  const key = () => createPublicKey({ key: Buffer.from(s.update.publicKey, 'base64'), format: 'der', type: 'spki' });

  test('the update key is a 44-byte Ed25519 SubjectPublicKeyInfo, and its bare 32 bytes', () => {
    const der = Buffer.from(s.update.publicKey, 'base64');
    assert.equal(s.update.publicKey.length, 60);
    assert.equal(der.subarray(0, 12).toString('hex'), '302a300506032b6570032100');
    assert.deepEqual(Buffer.from(s.update.bareKey, 'base64'), der.subarray(12));
  });

  test('the manifest comes with a detached signature over its exact bytes', async () => {
    const file = Buffer.from('the next program');
    s.update.release({ version: '1.0.1', file, rollout: 25, released: '2026-01-02' });
    s.update.publish();
    const manifest = await call(`${s.update.origin}/manifest.json`);
    const sig = await call(`${s.update.origin}/manifest.json.sig`);
    assert.ok(sig.text.endsWith('\n'));
    assert.equal(sig.text.trim().length, 88);
    assert.ok(verify(null, manifest.bytes, key(), Buffer.from(sig.text.trim(), 'base64')));
    const release = manifest.json.platforms['linux-x86_64'].branches.stable.releases[0];
    assert.equal(release.version, '1.0.1');
    assert.equal(release.rollout, 25);

    // The release file: at <base>/<platform>/<branch>/<path>, signed over its raw digest.
    const [entry] = release.files;
    const served = await call(`${s.update.origin}/linux-x86_64/stable/${entry.path}`);
    assert.deepEqual(served.bytes, file);
    const digest = createHash('sha256').update(file).digest();
    assert.equal(entry.sha256, digest.toString('hex'));
    assert.ok(verify(null, digest, key(), Buffer.from(entry.sig, 'base64')));
    assert.ok(!verify(null, Buffer.from(entry.sha256), key(), Buffer.from(entry.sig, 'base64')));
  });

  test('a trickled file comes whole, one byte per interval', async () => {
    s.update.fault({ method: 'GET', path: '/linux-x86_64/stable/slow', status: 200, body: 'abc', trickleMs: 150 });
    const started = performance.now();
    const served = await call(`${s.update.origin}/linux-x86_64/stable/slow`);
    assert.equal(served.text, 'abc');
    // Not a measure of speed: three bytes cannot all have come before the third interval.
    assert.ok(performance.now() - started >= 300);
  });

  test('a changed manifest no longer matches its old signature; a chosen signature text is served as given', async () => {
    s.update.publish();
    const before = (await call(`${s.update.origin}/manifest.json.sig`)).text.trim();
    s.update.publishRaw(Buffer.from('{"platforms":{}}'));
    const manifest = await call(`${s.update.origin}/manifest.json`);
    assert.ok(!verify(null, manifest.bytes, key(), Buffer.from(before, 'base64')));
    s.update.signatureText = 'not base64!';
    assert.equal((await call(`${s.update.origin}/manifest.json.sig`)).text, 'not base64!');
    s.update.signatureText = null;
  });
});

test('over https, a client that trusts the test authority reaches a stand-in and others are refused', async () => {
  const secure = await startStandins({ scheme: 'https' });
  try {
    assert.match(secure.identity.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
    const ok = await call(`${secure.identity.origin}/id/home`, { ca: testCertificate().ca });
    assert.equal(ok.status, 200);
    await assert.rejects(call(`${secure.identity.origin}/id/home`), /self-signed|unable to verify|certificate/i);
  } finally {
    await secure.close();
  }
});
