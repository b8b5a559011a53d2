// The terminal in Chromium on our market gateway in front of the simulator: cells go live
// over the gateway's stream, fall back to polling the direct sources when the gateway dies
// (keeping their data), and use the gateway again once it is back and the minute of "down"
// has passed on the page's clock.
import { mkdirSync } from 'node:fs';
import { createServer as createNetServer } from 'node:net';
import { resolve } from 'node:path';
import type { Page } from 'playwright-core';
import { createServer, type ViteDevServer } from 'vite';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readBuildConfig } from '../../buildConfig';
import { launchChromium, type ChromiumSession } from '../../tools/testkit/chromium';
import { startGateway, type GatewayProcess } from '../../tools/testkit/gateway';
import { startMarketSim, type MarketSim } from '../../tools/testkit/sim';

const ROOT = resolve(import.meta.dirname, '../..');
const ARTIFACTS = resolve(ROOT, 'test-artifacts');

let sim: MarketSim;
let gateway: GatewayProcess;
let server: ViteDevServer;
let session: ChromiumSession;
let page: Page;
let base: string;

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const probe = createNetServer().listen(0, '127.0.0.1', () => {
      const address = probe.address();
      probe.close(() =>
        typeof address === 'object' && address ? done(address.port) : fail(new Error('no port')),
      );
    });
  });
}

beforeAll(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  sim = await startMarketSim({ clock: 'shift' });
  const pagePort = await freePort();
  base = `http://127.0.0.1:${pagePort}/`;
  gateway = await startGateway(sim, ['--cors-origin', `http://127.0.0.1:${pagePort}`]);
  server = await createServer({
    configFile: resolve(ROOT, 'vite.config.ts'),
    server: { port: pagePort, host: '127.0.0.1', strictPort: true },
    define: {
      __KORVANE_BUILD__: JSON.stringify({
        ...readBuildConfig(),
        marketGatewayBaseUrl: gateway.url,
      }),
    },
    logLevel: 'silent',
  });
  await server.listen();
  session = await launchChromium({
    args: sim.chromiumArgs(),
    viewport: { width: 1400, height: 800 },
  });
  page = await session.browser.newPage();
});

afterAll(async () => {
  await session?.close();
  await server?.close();
  await gateway?.stop('SIGKILL');
  await sim?.stop();
});

const cellState = (target: Page) =>
  target.$eval('#grid > .cell', (cell) => ({
    stream: (cell as HTMLElement).dataset.stream ?? '',
    source: cell.querySelector('.chart-source')?.textContent ?? '',
    price: cell.querySelector('.hud-price')?.textContent ?? '--',
    meta: (window as unknown as { __TAVRO_LAST_MARKET_META__?: { kind: string; at: number } })
      .__TAVRO_LAST_MARKET_META__,
  }));

async function waitForCell(
  check: (state: Awaited<ReturnType<typeof cellState>>) => boolean,
  what: string,
  timeoutMs = 30_000,
) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const state = await cellState(page);
    if (check(state)) return state;
    if (Date.now() > deadline) throw new Error(`${what}: last state ${JSON.stringify(state)}`);
    await page.waitForTimeout(100);
  }
}

describe('terminal on the market gateway', () => {
  it('goes live over SSE, falls back to direct polling when the gateway dies, and returns to it', async () => {
    // A cold gateway on a busy machine may miss the client's 1.5 s probe limit: warm it first.
    await fetch(`${gateway.url}/kline?secid=1.000001&period=5m&limit=320`);
    const isLive = (s: Awaited<ReturnType<typeof cellState>>) =>
      s.stream === 'sse' && s.source.includes('sse') && s.price !== '--';
    await page.goto(base);
    // On a loaded machine the client's 1.5 s probe can still miss once; a reload probes anew.
    const live = await waitForCell(isLive, 'live over the stream', 15_000).catch(async () => {
      await page.reload();
      return waitForCell(isLive, 'live over the stream');
    });
    // The last gateway answer may be a K-line or a quote (quotes poll alongside).
    expect(['kline', 'quote']).toContain(live.meta?.kind);
    await page.screenshot({ path: resolve(ARTIFACTS, 'terminal-gateway-sse.png') });

    await sim.control.clear();
    await gateway.stop('SIGKILL');
    const fallen = await waitForCell(
      (s) => s.stream === 'rest-fallback' && /^数据源 (东方财富|腾讯行情)$/.test(s.source),
      'fallback to direct polling',
    );
    expect(fallen.price).not.toBe('--');
    expect(fallen.meta?.kind).toBe('gateway-error');
    expect((await sim.control.counters()).routes['eastmoney.kline'] ?? 0).toBeGreaterThan(0);

    gateway = await startGateway(sim, ['--cors-origin', new URL(base).origin], gateway.port);
    // The client keeps the gateway down for a minute: move the page's clock past it.
    const pageNow = await page.evaluate(() => Date.now());
    await page.clock.setSystemTime(pageNow + 61_000);
    const back = await waitForCell(
      (s) =>
        ['kline', 'quote'].includes(s.meta?.kind ?? '') && (s.meta?.at ?? 0) >= pageNow + 61_000,
      'gateway used again',
    );
    expect(back.price).not.toBe('--');
    const health = (await (await fetch(`${gateway.url}/health`)).json()) as {
      upstream: { requests: number };
    };
    expect(health.upstream.requests).toBeGreaterThan(0);
  });
});
