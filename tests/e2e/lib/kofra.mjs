// The Kofra key chain of the unit tests' fixture, and what another device that has the vault does
// to approve this one, for journeys against the backend stand-in.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kofraTests = join(dirname(fileURLToPath(import.meta.url)), '../../unit/kofra');
export const fixture = JSON.parse(readFileSync(join(kofraTests, 'fixtures/key_chain.json'), 'utf8'));

// What an approving device puts into the row: the access key wrapped for this device's point.
export function wrapForDevice(pointHex, deviceId) {
  const script = [
    'import sys, os',
    `sys.path.insert(0, ${JSON.stringify(kofraTests)})`,
    'import kofra_reference as k',
    'from cryptography.hazmat.primitives.asymmetric import ec',
    `print(k.wrap_access_key(bytes.fromhex(sys.argv[1]), bytes.fromhex(sys.argv[2]), 'kofra:device-ak:v1:' + sys.argv[3], ec.generate_private_key(ec.SECP256R1()), os.urandom(24)).hex())`,
  ].join('\n');
  const run = spawnSync('python3', ['-c', script, pointHex, fixture.device.access_key, deviceId], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
  return run.stdout.trim();
}

/** The fixture's vault and its first item, as the backend stores them for `ownerId`. */
export function insertVault(backend, ownerId) {
  backend.insert('kofra_vaults', {
    id: fixture.chain.vault_id,
    owner_id: ownerId,
    kind: 'personal',
    wrapped_vault_key: '\\x' + fixture.chain.wrapped_vault_key,
    key_version: 1,
  });
  const item = fixture.chain.items[0];
  backend.insert('kofra_items', {
    id: item.id,
    vault_id: fixture.chain.vault_id,
    owner_id: ownerId,
    schema_version: item.schema_version,
    nonce: '\\x' + item.nonce,
    ciphertext: '\\x' + item.ciphertext,
    wrapped_item_key: '\\x' + item.wrapped_item_key,
    revision: 3,
  });
}

/** Another device approves this one's waiting row. */
export function approve(device) {
  device.wrapped_ak = '\\x' + wrapForDevice(device.public_key.slice(2), device.id);
  device.status = 'active';
}
