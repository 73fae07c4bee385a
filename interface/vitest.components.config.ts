import { defineConfig } from 'vitest/config';

// Component tests: each file drives Debian's Chromium against the built harness and bundle.
process.env.TZ = 'UTC';
process.env.LANG = 'en_US.UTF-8';

export default defineConfig({
  test: {
    include: ['tests/components/**/*.spec.ts'],
    environment: 'node',
    globalSetup: ['tests/components/global-setup.ts'],
    fileParallelism: false,
    testTimeout: 30_000,
    hookTimeout: 120_000,
  },
});
