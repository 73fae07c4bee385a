// All three stand-ins at once, wired together (the backend accepts the identity service's
// tokens), with the environment that points a test build of the browser at them.
import { BackendStandin } from './backend.mjs';
import { IdentityStandin } from './identity.mjs';
import { Tokens } from './lib/tokens.mjs';
import { UpdateStandin } from './update.mjs';

export { BackendStandin, IdentityStandin, UpdateStandin };

// `host`: the loopback address to listen on (127.0.0.2 for the browser's tabs, which refuse to
// load pages of 127.0.0.1 and localhost).
export async function startStandins({ scheme = 'https', host = '127.0.0.1', clientId, user } = {}) {
  const tokens = new Tokens();
  const identity = await IdentityStandin.start({ scheme, host, clientId, user, tokens });
  const backend = await BackendStandin.start({ scheme, host, tokens });
  const update = await UpdateStandin.start({ scheme, host });
  return {
    identity,
    backend,
    update,
    caFile: identity.caFile ?? null,
    // The test build reads these in place of its built-in deployment values.
    env: {
      TOVRELIN_IDENTITY_BASE_URL: identity.origin,
      TOVRELIN_BACKEND_BASE_URL: backend.origin,
      TOVRELIN_BACKEND_PUBLISHABLE_KEY: backend.publishableKey,
      TOVRELIN_UPDATE_BASE_URL: update.origin,
      TOVRELIN_UPDATE_PUBLIC_KEY: update.publicKey,
    },
    close: () => Promise.all([identity.close(), backend.close(), update.close()]),
  };
}
