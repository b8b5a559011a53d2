import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/search/run.sh: the figures are printed, never asserted, and the files are
// named *.bench.ts so that the ordinary test run never picks them up.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/search/*.bench.ts'],
    environment: 'node',
    testTimeout: 120_000,
  },
});
