// The options every harness that drives the browser through the journeys' library takes:
// --tovrelin (the binary, required) and --app-id, plus the harness's own. The library finds the
// binary and the single-instance name in the environment.
import { parseArgs } from 'node:util';

export function browserOptions(own = {}) {
  const { values } = parseArgs({
    options: {
      tovrelin: { type: 'string' },
      'app-id': { type: 'string', default: 'app.tovrelin.Browser' },
      ...own,
    },
  });
  if (!values.tovrelin) {
    console.error('missing --tovrelin');
    process.exit(2);
  }
  process.env.TOVRELIN_BIN = values.tovrelin;
  process.env.TOVRELIN_APP_ID ??= values['app-id'];
  return values;
}
