// A throwaway certificate authority and a server certificate for 127.0.0.1 and localhost, made
// once per process with the openssl command. The suites hand `caFile` to whatever must trust
// the stand-ins; nothing is added to the system's trust.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let made = null;

export function testCertificate() {
  if (made) return made;
  const dir = mkdtempSync(join(tmpdir(), 'tov-standin-tls-'));
  const at = (name) => join(dir, name);
  const openssl = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl('req', '-x509', ...ec, '-keyout', at('ca.key'), '-out', at('ca.pem'), '-days', '2', '-subj', '/CN=Tovrelin test authority');
  openssl('req', ...ec, '-keyout', at('server.key'), '-out', at('server.csr'), '-subj', '/CN=127.0.0.1');
  writeFileSync(at('ext.cnf'), 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  openssl('x509', '-req', '-in', at('server.csr'), '-CA', at('ca.pem'), '-CAkey', at('ca.key'), '-CAcreateserial', '-out', at('server.pem'), '-days', '2', '-extfile', at('ext.cnf'));
  made = {
    caFile: at('ca.pem'),
    ca: readFileSync(at('ca.pem')),
    key: readFileSync(at('server.key')),
    cert: readFileSync(at('server.pem')),
  };
  process.once('exit', () => rmSync(dir, { recursive: true, force: true }));
  return made;
}
