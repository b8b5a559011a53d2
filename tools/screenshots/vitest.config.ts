import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// Only for tools/screenshots/run.sh: the capture is a run, not a test.
export default defineConfig({
  test: {
    root: fileURLToPath(new URL('../..', import.meta.url)),
    include: ['tools/screenshots/*.run.ts'],
    environment: 'node',
    testTimeout: 1_800_000,
    hookTimeout: 60_000,
  },
});
