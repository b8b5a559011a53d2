// The whole terminal in Chromium on the market simulator, for browser tests: the page of the
// production bundle's source (Vite's dev server) reaching the simulator under the production
// host names, one browser profile per session so a reload keeps the key-value store.
import { mkdirSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { readBuildConfig } from '../../buildConfig';
import { launchChromium, type ChromiumSession } from './chromium';
import { startGateway, type GatewayProcess } from './gateway';
import { startMarketSim, type MarketSim, type MarketSimOptions } from './sim';

export const REPO_ROOT = resolve(import.meta.dirname, '../..');
export const ARTIFACTS = resolve(REPO_ROOT, 'test-artifacts');

export interface TerminalSession {
  sim: MarketSim;
  /** Our market gateway in front of the simulator, when asked for. */
  gateway?: GatewayProcess;
  session: ChromiumSession;
  page: Page;
  /** The terminal's address. */
  base: string;
  /** Uncaught errors of the page so far. */
  pageErrors: string[];
  close(): Promise<void>;
}

export interface TerminalOptions {
  sim?: MarketSimOptions;
  viewport?: { width: number; height: number };
  /** Puts our market gateway in front of the simulator and points the page at it. */
  gateway?: boolean;
}

export async function startTerminal(options: TerminalOptions = {}): Promise<TerminalSession> {
  mkdirSync(ARTIFACTS, { recursive: true });
  const sim = await startMarketSim({ clock: 'shift', ...options.sim });
  let gateway: GatewayProcess | undefined;
  let server: ViteDevServer | undefined;
  let session: ChromiumSession | undefined;
  try {
    // The page's port is not known before the server listens, so any origin may call.
    if (options.gateway) gateway = await startGateway(sim, ['--cors-origin', '*']);
    server = await createServer({
      configFile: resolve(REPO_ROOT, 'vite.config.ts'),
      server: { port: 0, host: '127.0.0.1' },
      ...(gateway && {
        define: {
          __KORVANE_BUILD__: JSON.stringify({
            ...readBuildConfig(),
            marketGatewayBaseUrl: gateway.url,
          }),
        },
      }),
      logLevel: 'silent',
    });
    await server.listen();
    session = await launchChromium({
      args: sim.chromiumArgs(),
      viewport: options.viewport ?? { width: 1600, height: 900 },
    });
    const page = await session.browser.newPage();
    const pageErrors: string[] = [];
    page.on('pageerror', (error) => pageErrors.push(error.message));
    const opened = { server, session };
    return {
      sim,
      gateway,
      session,
      page,
      base: server.resolvedUrls?.local[0] ?? '',
      pageErrors,
      async close() {
        await opened.session.close();
        await opened.server.close();
        await gateway?.stop('SIGKILL');
        await sim.stop();
      },
    };
  } catch (error) {
    await session?.close();
    await server?.close();
    await gateway?.stop('SIGKILL');
    await sim.stop();
    throw error;
  }
}

/** Waits until the active cell shows a price (its data arrived). */
export async function waitForActivePrice(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const price = document.querySelector('#grid > .cell.active .hud-price')?.textContent ?? '--';
      return price !== '--' && price !== '';
    },
    undefined,
    { timeout: 30_000 },
  );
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
