import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/chart/run.sh: figures are printed, never asserted, and the files are
// named *.bench.ts so that the ordinary test run never picks them up.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/chart/*.bench.ts'],
    environment: 'node',
    testTimeout: 300_000,
    // A child process whose heap the bench may collect between its phases.
    pool: 'forks',
    execArgv: ['--expose-gc'],
  },
});
