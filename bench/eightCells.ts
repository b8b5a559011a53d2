// What the terminal benchmarks share: eight cells of eight securities on the production
// bundle (Vite's preview server over build/ui-dist), the store seeded before the page opens.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { preview, type PreviewServer } from 'vite';

export const ROOT = resolve(import.meta.dirname, '..');

export const EIGHT_SECURITIES = [
  { ticker: '000001', secid: '1.000001' },
  { ticker: '399001', secid: '0.399001' },
  { ticker: '399006', secid: '0.399006' },
  { ticker: '600519', secid: '1.600519' },
  { ticker: '000858', secid: '0.000858' },
  { ticker: '510300', secid: '1.510300' },
  { ticker: '600036', secid: '1.600036' },
  { ticker: '000333', secid: '0.000333' },
];

export function previewBundle(): Promise<PreviewServer> {
  return preview({
    root: ROOT,
    configFile: resolve(ROOT, 'vite.config.ts'),
    preview: { port: 0, host: '127.0.0.1' },
    logLevel: 'silent',
  });
}

/** Seeds the store on the terminal's origin: layout 8 of the eight securities. */
export async function seedEightCells(page: Page, base: string, pollMs: number): Promise<void> {
  await page.goto(`${base}tavro-korvane-mark.png`);
  await page.evaluate(
    ([cells, poll]) => {
      localStorage.clear();
      localStorage.setItem('korvane.settings.v1', JSON.stringify({ layout: 8, pollMs: poll }));
      localStorage.setItem('korvane.cells.v1', JSON.stringify(cells));
    },
    [EIGHT_SECURITIES, pollMs] as const,
  );
}
