import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/gateway/run.sh: one long run whose figures are printed and written to a
// JSON file, never asserted, so the ordinary test run never picks it up.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/gateway/*.run.ts'],
    environment: 'node',
    // One bench at a time: each measures a machine the other would load.
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
