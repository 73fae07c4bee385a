import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config.ts';

// Logic tests; component tests in Chromium have their own config.
process.env.TZ = 'UTC';
process.env.LANG = 'en_US.UTF-8';

export default mergeConfig(
  viteConfig,
  defineConfig({
    resolve: { conditions: ['browser'] },
    test: {
      include: ['tests/unit/**/*.test.ts'],
      environment: 'jsdom',
      restoreMocks: true,
    },
  }),
);
