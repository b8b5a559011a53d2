import { defineConfig } from 'vitest/config';
import { buildDefines } from './buildConfig.ts';

// Two projects: logic tests in plain Node, and browser tests that drive Debian's
// Chromium through playwright-core (one file at a time: two cores, real servers).
export default defineConfig({
  define: buildDefines(),
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'node',
          environment: 'node',
          include: [
            'ui/**/*.test.ts',
            'tools/**/*.test.ts',
            'bench/**/*.test.ts',
            'gateway/**/*.test.ts',
          ],
          exclude: ['**/*.browser.test.ts', '**/node_modules/**'],
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          environment: 'node',
          include: [
            'ui/**/*.browser.test.ts',
            'tools/**/*.browser.test.ts',
            'host/**/*.browser.test.ts',
          ],
          fileParallelism: false,
          testTimeout: 90_000,
          hookTimeout: 90_000,
        },
      },
    ],
  },
});
