// The pipeline and the Eastmoney provider against the market simulator over real HTTPS:
// production URLs, with only name resolution and trust redirected by the test kit's fetch.
import { existsSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { fetchEastmoneyKlines, fetchEastmoneyQuote } from './eastmoney';
import {
  createRequestPipeline,
  type FetchLike,
  type RequestError,
  type RequestPipeline,
} from './request';

const simBinary = [
  process.env.KORVANE_MARKET_SIM,
  'build/cmake/tools/market-sim/market-sim',
  'build/h-sim/tools/market-sim/market-sim',
].find((path) => path !== undefined && path !== '' && existsSync(path));

interface MarketSim {
  fetch: FetchLike;
  control: { fault(rule: unknown): Promise<unknown>; clear(): Promise<unknown> };
  stop(): Promise<void>;
}

// Loaded by path so that this file type-checks before the test kit exists.
async function startMarketSim(): Promise<MarketSim> {
  const testkit = '../../tools/testkit/sim';
  const kit = (await import(/* @vite-ignore */ testkit)) as {
    startMarketSim(): Promise<MarketSim>;
  };
  return kit.startMarketSim();
}

const quoteRoute = { host: 'push2.eastmoney.com', path: '/api/qt/stock/get' };

describe.skipIf(!simBinary)('Eastmoney through the pipeline against the simulator', () => {
  let sim: MarketSim;
  let pipeline: RequestPipeline;

  beforeAll(async () => {
    sim = await startMarketSim();
    pipeline = createRequestPipeline({
      fetch: sim.fetch,
      hostInvoke: () => null,
      isAndroidShell: () => false,
      random: () => 0,
    });
  }, 60_000);

  afterAll(async () => {
    await sim?.stop();
  });

  it('loads daily K-lines, ascending and complete', async () => {
    const bars = await fetchEastmoneyKlines(
      { secid: '1.600000', klt: 101, limit: 30 },
      {},
      pipeline.requestJson,
    );
    expect(bars.length).toBeGreaterThan(0);
    expect(bars.length).toBeLessThanOrEqual(30);
    for (const [i, bar] of bars.entries()) {
      expect([bar.open, bar.high, bar.low, bar.close, bar.volume].every(Number.isFinite)).toBe(
        true,
      );
      if (i > 0) expect(bar.timestamp).toBeGreaterThan((bars[i - 1] as typeof bar).timestamp);
    }
  });

  it('loads a quote snapshot with scaled prices', async () => {
    const quote = await fetchEastmoneyQuote('1.600000', {}, pipeline.requestJson);
    expect(quote).toMatchObject({ secid: '1.600000', ticker: '600000' });
    expect(quote.price).toBeGreaterThan(0);
    expect(quote.price).toBeLessThan(10_000);
  });

  it('retries a 503 and succeeds on the next pass', async () => {
    await sim.control.fault({ ...quoteRoute, status: 503, count: 1 });
    const retriedBefore = pipeline.getRequestStats().retried;
    const quote = await fetchEastmoneyQuote('1.600000', {}, pipeline.requestJson);
    expect(quote.ticker).toBe('600000');
    expect(pipeline.getRequestStats().retried).toBe(retriedBefore + 1);
    await sim.control.clear();
  });

  it('reports a 404 at once with its status', async () => {
    await sim.control.fault({ ...quoteRoute, status: 404, count: 1 });
    const error = (await fetchEastmoneyQuote('1.600000', {}, pipeline.requestJson).then(
      () => null,
      (e: unknown) => e,
    )) as RequestError | null;
    expect(error).toMatchObject({
      message: '行情快照接口 HTTP 404',
      status: 404,
      isHttpError: true,
    });
    await sim.control.clear();
  });
});
