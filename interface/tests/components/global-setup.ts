// Builds the component harness and the production bundle into temporary folders and serves each
// from its own static server on 127.0.0.1 for the length of the run.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import type { TestProject } from 'vitest/node';
import { serve } from './server';

declare module 'vitest' {
  export interface ProvidedContext {
    harnessUrl: string;
    bundleUrl: string;
  }
}

const root = join(import.meta.dirname, '../..');

export default async function setup(project: TestProject) {
  const harnessOut = mkdtempSync(join(tmpdir(), 'tov-harness-'));
  const bundleOut = mkdtempSync(join(tmpdir(), 'tov-bundle-'));
  await build({
    root: join(root, 'tests/components/harness'),
    configFile: false,
    logLevel: 'warn',
    plugins: [svelte({ configFile: join(root, 'svelte.config.js') })],
    base: '/',
    build: { outDir: harnessOut, emptyOutDir: true, assetsInlineLimit: 0, target: 'es2022' },
  });
  await build({
    root,
    configFile: join(root, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir: bundleOut, emptyOutDir: true },
  });
  const harness = await serve(harnessOut);
  const bundle = await serve(bundleOut);
  project.provide('harnessUrl', harness.url);
  project.provide('bundleUrl', bundle.url);
  return async () => {
    harness.server.close();
    bundle.server.close();
    rmSync(harnessOut, { recursive: true, force: true });
    rmSync(bundleOut, { recursive: true, force: true });
  };
}
