import { defineConfig } from 'vite';
import { resolve } from 'node:path';
import { buildDefines } from './buildConfig.ts';

// The production bundle holds only the terminal itself; development pages under
// ui/dev are served by the dev server for tests and never embedded in the host.
export default defineConfig({
  root: resolve(import.meta.dirname, 'ui'),
  base: '/',
  define: buildDefines(),
  publicDir: resolve(import.meta.dirname, 'ui/assets/public'),
  build: {
    outDir: resolve(import.meta.dirname, 'build/ui-dist'),
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    rollupOptions: {
      input: resolve(import.meta.dirname, 'ui/index.html'),
    },
  },
  server: { host: '127.0.0.1', strictPort: false },
});
