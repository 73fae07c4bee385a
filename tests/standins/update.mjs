// A loopback stand-in for the update server: a signed release manifest ("manifest.json" and
// its detached Ed25519 signature "manifest.json.sig") and the release files under
// "/<platform>/<branch>/<path>". It holds its own signing key pair; `publicKey` is the update
// key to build into (or hand to) the browser under test, as the base64 of its 44-byte
// SubjectPublicKeyInfo.
//
//   const update = await UpdateStandin.start();
//   update.release({ version: '1.0.1', file: Buffer.from('new program') });
//   update.publish();                          signs and serves the manifest of those releases
//   update.publishRaw(bytes)                   serves any bytes as the manifest, signed
//   update.signatureText = 'not a signature'   serves this instead of the real signature
import { createHash, generateKeyPairSync, sign } from 'node:crypto';
import { Standin } from './lib/server.mjs';

export const PLATFORM = 'linux-x86_64';

export class UpdateStandin extends Standin {
  static async start(options = {}) {
    const update = new UpdateStandin();
    await update.server.start(options);
    return update;
  }

  constructor() {
    super();
    const { publicKey, privateKey } = generateKeyPairSync('ed25519');
    this.privateKey = privateKey;
    this.publicKeyDer = publicKey.export({ type: 'spki', format: 'der' });
    this.releases = []; // { platform, branch, entry }
    this.files = new Map(); // server path -> bytes
    this.manifestBytes = Buffer.from('{}');
    this.signatureText = null; // null: the real signature of the manifest
  }

  // The update key: base64 of the Ed25519 SubjectPublicKeyInfo (60 characters).
  get publicKey() {
    return this.publicKeyDer.toString('base64');
  }

  // The bare 32-byte key, in base64 (44 characters).
  get bareKey() {
    return this.publicKeyDer.subarray(12).toString('base64');
  }

  // A detached signature in standard base64 (88 characters).
  signBytes(bytes) {
    return sign(null, bytes, this.privateKey).toString('base64');
  }

  // The signature of a release file: over the 32 raw bytes of its SHA-256 digest.
  signFile(bytes) {
    return this.signBytes(createHash('sha256').update(bytes).digest());
  }

  // Adds a release; with `file`, its one "full" file is served and listed with its digest and
  // signature (`unsigned` leaves the signature empty). Answers the manifest entry.
  release({ version, branch = 'stable', platform = PLATFORM, notes = null, released = null, revoked = false, reboot = false, rollout = 100, min_from = null, file = null, path = null, unsigned = false }) {
    const entry = { version, notes, released, revoked, reboot, rollout, min_from, files: [] };
    if (file) {
      const name = path ?? `tovrelin-${version}`;
      this.files.set(`/${platform}/${branch}/${name}`, file);
      entry.files.push({
        path: name,
        type: 'full',
        sha256: createHash('sha256').update(file).digest('hex'),
        sig: unsigned ? '' : this.signFile(file),
        size: file.length,
        from: null,
        from_sha256: null,
      });
    }
    this.releases.push({ platform, branch, entry });
    return entry;
  }

  // The manifest of the releases added so far.
  manifest() {
    const platforms = {};
    for (const { platform, branch, entry } of this.releases) {
      platforms[platform] ??= { branches: {} };
      platforms[platform].branches[branch] ??= { releases: [] };
      platforms[platform].branches[branch].releases.push(entry);
    }
    return { platforms };
  }

  publish(manifest = this.manifest()) {
    this.publishRaw(Buffer.from(JSON.stringify(manifest, null, 2)));
  }

  publishRaw(bytes) {
    this.manifestBytes = Buffer.from(bytes);
  }

  route(request) {
    if (request.method !== 'GET') return { status: 405, body: '' };
    if (request.path === '/manifest.json') return { body: this.manifestBytes, headers: { 'content-type': 'application/json' } };
    if (request.path === '/manifest.json.sig') {
      return { body: this.signatureText ?? `${this.signBytes(this.manifestBytes)}\n` };
    }
    const file = this.files.get(request.path);
    if (file) return { body: file };
    return { status: 404, body: 'not found' };
  }
}
