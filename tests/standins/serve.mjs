// The stand-ins as a child process for suites that are not written in JavaScript (the native
// unit tests): started with `node serve.mjs [http|https]`, it prints one JSON line with where
// the stand-ins listen, then answers one JSON line on standard output for each JSON line of
// commands on standard input, and ends when standard input closes.
//
//   {"op":"token","user":{"id":"u","email":null},"expiresIn":3600}  -> {"access":"at-..."}
//   {"op":"code","verifier":"..."}                                  -> {"code":"code-..."} (the login page's code)
//   {"op":"insert","table":"kofra_items","row":{...}}               -> {"row":{...}}
//   {"op":"rows","table":"kofra_items"}                             -> {"rows":[...]}
//   {"op":"fault","service":"backend","method":"GET","path":"/rest/v1/kofra_vaults","status":503,"body":"down","stall":false,"times":1}
//                                                                   ("bodyBase64" for bytes that are not text)
//   {"op":"requests","service":"backend"}                           -> {"requests":[{method,target,httpVersion,rawHeaders,body}]}
//   {"op":"release","version":"1.0.1","fileBase64":"..."}           -> {"entry":{...}} (adds the release, publishes the manifest)
//   {"op":"reset"}                                                  empties the tables, requests and faults
import { createInterface } from 'node:readline';
import { startStandins } from './index.mjs';

const scheme = process.argv[2] === 'https' ? 'https' : 'http';
const s = await startStandins({ scheme });
const services = { backend: s.backend, identity: s.identity, update: s.update };

function answer(command) {
  const service = services[command.service ?? 'backend'];
  switch (command.op) {
    case 'token':
      return { access: s.backend.tokens.issue(command.user, command.expiresIn ?? 3600).access };
    case 'code':
      return { code: s.identity.issueCode(command.verifier) };
    case 'insert':
      return { row: s.backend.insert(command.table, command.row) };
    case 'rows':
      return { rows: s.backend.rows(command.table) };
    case 'update': {
      // Another device's change to a stored row, e.g. approving a device.
      const row = s.backend.rows(command.table).find((r) => r.id === command.id);
      if (!row) throw new Error(`no row ${command.id} in ${command.table}`);
      Object.assign(row, command.set);
      return { row };
    }
    case 'fault': {
      const { op, service: _, bodyBase64, ...spec } = command;
      if (bodyBase64 !== undefined) spec.body = Buffer.from(bodyBase64, 'base64');
      service.fault(spec);
      return {};
    }
    case 'release': {
      const { op, fileBase64, ...spec } = command;
      if (fileBase64 !== undefined) spec.file = Buffer.from(fileBase64, 'base64');
      const entry = s.update.release(spec);
      s.update.publish();
      return { entry };
    }
    case 'requests':
      return {
        requests: service.requests.map((r) => ({
          method: r.method,
          target: r.target,
          httpVersion: r.httpVersion,
          rawHeaders: r.rawHeaders,
          body: r.text,
        })),
      };
    case 'reset':
      for (const name of Object.keys(s.backend.tables)) s.backend.tables[name] = [];
      for (const each of Object.values(services)) {
        each.requests.length = 0;
        each.server.faults.length = 0;
      }
      return {};
    default:
      return { error: `unknown op ${command.op}` };
  }
}

process.stdout.write(JSON.stringify({ env: s.env, caFile: s.caFile, backend: s.backend.origin, identity: s.identity.origin, update: s.update.origin }) + '\n');
const lines = createInterface({ input: process.stdin });
lines.on('line', (line) => {
  let reply;
  try {
    reply = answer(JSON.parse(line));
  } catch (error) {
    reply = { error: String(error?.message ?? error) };
  }
  process.stdout.write(JSON.stringify(reply) + '\n');
});
lines.on('close', async () => {
  await s.close();
  process.exit(0);
});
