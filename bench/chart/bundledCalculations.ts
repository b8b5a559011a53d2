// The indicator calculations as they ship: bundled by Vite into one module, so calls
// between our modules are plain function calls as in the page, not the test runner's
// module lookups.
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { build } from 'vite';
import type { INDICATOR_CALCS } from '../../ui/chart/indicators/calculations';

export async function loadBundledCalculations(): Promise<typeof INDICATOR_CALCS> {
  const outDir = mkdtempSync(join(tmpdir(), 'korvane-indicators-'));
  try {
    await build({
      configFile: false,
      logLevel: 'silent',
      build: {
        outDir,
        minify: true,
        target: 'es2022',
        lib: {
          entry: resolve(import.meta.dirname, '../../ui/chart/indicators/calculations.ts'),
          formats: ['es'],
          fileName: 'calculations',
        },
      },
    });
    const file = readdirSync(outDir).find((name) => name.endsWith('.js') || name.endsWith('.mjs'));
    const module = (await import(
      /* @vite-ignore */ pathToFileURL(join(outDir, file as string)).href
    )) as {
      INDICATOR_CALCS: typeof INDICATOR_CALCS;
    };
    return module.INDICATOR_CALCS;
  } finally {
    rmSync(outDir, { recursive: true, force: true });
  }
}
