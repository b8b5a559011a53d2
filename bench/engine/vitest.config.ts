import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for bench/engine/run.sh: figures are printed and written to JSON, never asserted.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['bench/engine/*.run.ts'],
    environment: 'node',
    testTimeout: 180_000,
    hookTimeout: 60_000,
  },
});
