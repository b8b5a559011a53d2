// The chart library's own indicator calculations, for comparison. The package exports
// only the names of its built-in indicators, so its module is loaded once more from a
// copy that also exports the class lookup; the page globals it reads at load get stubs.
import { readFileSync, rmSync, writeFileSync, mkdtempSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

export interface LibraryIndicator {
  calcParams: unknown[];
  calc(bars: unknown[], indicator: unknown): unknown[];
  override(create: { calcParams: unknown[] }): void;
}

type IndicatorClass = new () => LibraryIndicator;

export async function loadLibraryIndicators(): Promise<{
  names: string[];
  create(name: string): LibraryIndicator | null;
}> {
  const require = createRequire(import.meta.url);
  const entry = join(dirname(require.resolve('klinecharts/package.json')), 'dist/index.esm.js');
  const folder = mkdtempSync(join(tmpdir(), 'korvane-klinecharts-'));
  const copy = join(folder, 'klinecharts.mjs');
  writeFileSync(copy, `${readFileSync(entry, 'utf8')}\nexport { getIndicatorClass };\n`);
  const scope = globalThis as Record<string, unknown>;
  scope.window ??= globalThis;
  scope.navigator ??= { userAgent: 'node' };
  try {
    const module = (await import(/* @vite-ignore */ pathToFileURL(copy).href)) as {
      getSupportedIndicators(): string[];
      getIndicatorClass(name: string): IndicatorClass | null;
    };
    return {
      names: module.getSupportedIndicators(),
      create: (name) => {
        const Class = module.getIndicatorClass(name);
        return Class ? new Class() : null;
      },
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
