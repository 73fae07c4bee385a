// @vitest-environment node
import { cpSync, mkdtempSync, rmSync, writeFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { build } from 'vite';
// @ts-expect-error: a plain script without type declarations
import { checkDist } from '../../scripts/check-dist.mjs';

const root = join(import.meta.dirname, '../..');
let out: string;

beforeAll(async () => {
  out = mkdtempSync(join(tmpdir(), 'tov-dist-'));
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'silent',
    build: { outDir: out, emptyOutDir: true },
  });
}, 120_000);
afterAll(() => rmSync(out, { recursive: true, force: true }));

describe('production build', () => {
  it('holds exactly the ten assets, referenced as the start page needs them', () => {
    expect(checkDist(out)).toEqual([]);
  });

  it('the check refuses an extra chunk, a source map and a missing icon', () => {
    const copy = mkdtempSync(join(tmpdir(), 'tov-dist-copy-'));
    try {
      cpSync(out, copy, { recursive: true });
      writeFileSync(join(copy, 'assets/chunk-abc123.js'), '');
      const js = readdirSync(join(copy, 'assets')).find((f) => /^index-.*\.js$/.test(f))!;
      writeFileSync(join(copy, `assets/${js}.map`), '{}');
      rmSync(join(copy, 'favicon.ico'));
      expect(checkDist(copy)).toEqual([
        'unexpected file: assets/chunk-abc123.js',
        `unexpected file: assets/${js}.map`,
        'missing icon file',
      ]);
    } finally {
      rmSync(copy, { recursive: true, force: true });
    }
  });
});
