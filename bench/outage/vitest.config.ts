import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/outage/run.sh: one long run whose figures are printed and written to a
// JSON file, never asserted, so the ordinary test run never picks it up.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/outage/*.run.ts'],
    environment: 'node',
    testTimeout: 60 * 60_000,
    hookTimeout: 120_000,
  },
});
