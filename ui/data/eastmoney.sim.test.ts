// The pipeline and the Eastmoney provider against the market simulator over real HTTPS:
// production URLs, with only name resolution and trust redirected by the test kit's fetch.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { marketSimBinary, startMarketSim, type MarketSim } from '../../tools/testkit/sim';
import { fetchEastmoneyKlines, fetchEastmoneyQuote } from './eastmoney';
import { createRequestPipeline, type RequestError, type RequestPipeline } from './request';

const simBuilt = (() => {
  try {
    return marketSimBinary() !== '';
  } catch {
    return false;
  }
})();

const quoteRoute = {
  kind: 'status',
  host: 'push2.eastmoney.com',
  path: '/api/qt/stock/get',
  times: 1,
} as const;

describe.skipIf(!simBuilt)('Eastmoney through the pipeline against the simulator', () => {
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

  beforeEach(async () => {
    await sim.control.clear();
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
    await sim.control.fault({ ...quoteRoute, status: 503 });
    const retriedBefore = pipeline.getRequestStats().retried;
    const quote = await fetchEastmoneyQuote('1.600000', {}, pipeline.requestJson);
    expect(quote.ticker).toBe('600000');
    expect(pipeline.getRequestStats().retried).toBe(retriedBefore + 1);
    expect((await sim.control.counters()).total).toBe(2);
  });

  it('reports a 404 at once with its status', async () => {
    await sim.control.fault({ ...quoteRoute, status: 404 });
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
