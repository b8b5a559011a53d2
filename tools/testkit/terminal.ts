// The whole terminal for browser tests: the market simulator, the page served from the
// bundle's source by Vite's dev server, and one Chromium profile (so a reload keeps the
// key-value store) reaching the simulator under the production host names.
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { launchChromium, type ChromiumSession } from './chromium';
import { startMarketSim, type MarketSim, type MarketSimOptions } from './sim';

const ROOT = resolve(import.meta.dirname, '../..');

export interface TerminalHarness {
  sim: MarketSim;
  session: ChromiumSession;
  page: Page;
  /** The terminal's address. */
  base: string;
  close(): Promise<void>;
}

export async function startTerminal(
  options: { sim?: MarketSimOptions; viewport?: { width: number; height: number } } = {},
): Promise<TerminalHarness> {
  const sim = await startMarketSim(options.sim ?? { clock: 'shift' });
  let server: ViteDevServer | null = null;
  let session: ChromiumSession | null = null;
  try {
    server = await createServer({
      configFile: resolve(ROOT, 'vite.config.ts'),
      server: { port: 0, host: '127.0.0.1' },
      logLevel: 'silent',
    });
    await server.listen();
    session = await launchChromium({
      args: sim.chromiumArgs(),
      viewport: options.viewport ?? { width: 1600, height: 900 },
    });
    const page = await session.browser.newPage();
    const opened = { server, session };
    return {
      sim,
      session,
      page,
      base: server.resolvedUrls?.local[0] ?? '',
      async close() {
        await opened.session.close();
        await opened.server.close();
        await sim.stop();
      },
    };
  } catch (error) {
    await session?.close();
    await server?.close();
    await sim.stop();
    throw error;
  }
}

/** Waits until `count` cells are shown (the grid's layout too) and every one shows a price. */
export async function waitForCellPrices(page: Page, count: number): Promise<void> {
  await page.waitForFunction(
    (n) => {
      const cells = [...document.querySelectorAll('#grid > .cell')];
      return (
        cells.length === n &&
        document.getElementById('grid')?.dataset.layout === String(n) &&
        cells.every((cell) => (cell.querySelector('.hud-price')?.textContent ?? '--') !== '--')
      );
    },
    count,
    { timeout: 30_000 },
  );
}

/** Shows the layout tab and chooses a layout there. */
export async function chooseLayout(page: Page, layout: number): Promise<void> {
  if ((await page.getAttribute('#watchlist-panel', 'data-context-tab')) !== 'layout')
    await page.click('#layout-toggle');
  await page.click(`#layout-options [data-layout="${layout}"]`);
}
