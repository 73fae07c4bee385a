// The desktop around the browser, stood in for inside a throwaway profile, so that nothing real
// is started: a default application for some address schemes that only writes down each
// address it is given.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export class StandInHandler {
  // Makes the stand-in the profile's default application for `schemes` (mailto, tel, …); the
  // browser started on the profile after this hands it those addresses.
  static install(profile, schemes) {
    const handler = new StandInHandler(join(profile.root, 'stand-in-handler'));
    mkdirSync(handler.folder, { recursive: true });
    const script = join(handler.folder, 'handler.sh');
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${handler.file}'\n`);
    chmodSync(script, 0o700);
    const types = schemes.map((scheme) => `x-scheme-handler/${scheme}`);
    const applications = join(profile.root, 'data', 'applications');
    mkdirSync(applications, { recursive: true });
    writeFileSync(
      join(applications, 'tov-stand-in-handler.desktop'),
      `[Desktop Entry]\nType=Application\nName=Stand-in handler\nExec=${script} %u\nNoDisplay=true\nMimeType=${types.join(';')};\n`,
    );
    const config = join(profile.root, 'config');
    mkdirSync(config, { recursive: true });
    writeFileSync(
      join(config, 'mimeapps.list'),
      `[Default Applications]\n${types.map((type) => `${type}=tov-stand-in-handler.desktop`).join('\n')}\n`,
    );
    return handler;
  }

  constructor(folder) {
    this.folder = folder;
    this.file = join(folder, 'opened.txt');
  }

  // The addresses handed over so far, in order.
  opened() {
    if (!existsSync(this.file)) return [];
    return readFileSync(this.file, 'utf8').split('\n').filter(Boolean);
  }
}
