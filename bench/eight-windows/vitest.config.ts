import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/eight-windows/run.sh: one long run whose figures are printed and written
// to a JSON file, never asserted, so the ordinary test run never picks it up.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/eight-windows/*.run.ts'],
    environment: 'node',
    // One measurement at a time: the two runs would otherwise share the two cores.
    fileParallelism: false,
    testTimeout: 480_000,
    hookTimeout: 120_000,
  },
});
