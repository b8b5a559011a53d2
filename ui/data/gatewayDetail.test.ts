import { describe, expect, it } from 'vitest';
import { createMarketGateway, type MarketMeta } from './marketGateway';
import type { FetchLike } from './request';

/** A gateway whose probe works and whose other paths answer `body` with `status`. */
function gatewayAnswering(status: number, body: unknown) {
  const calls: string[] = [];
  const metas: MarketMeta[] = [];
  const fetch: FetchLike = (url) => {
    const { pathname, search } = new URL(url);
    calls.push(`${pathname}${search}`);
    const answer = pathname.endsWith('/ping') ? { ok: true, capabilities: {} } : body;
    return Promise.resolve({
      status: pathname.endsWith('/ping') ? 200 : status,
      text: async () => JSON.stringify(answer),
    });
  };
  const gateway = createMarketGateway({
    baseUrl: 'http://gw.test/api',
    fetch,
    recordMeta: (meta) => void metas.push(meta),
  });
  return { gateway, calls, metas };
}

describe('gateway intraday, book and trades', () => {
  it('asks its paths with their queries and hands the payload on', async () => {
    const { gateway, calls } = gatewayAnswering(200, {
      secid: '1.600519',
      days: [{ date: '20261215', previousClose: 10, points: [] }],
      bids: [],
      asks: [],
      trades: [],
      source: 'eastmoney',
      stale: false,
      cacheAge: 1,
      updatedAt: 5,
    });
    expect(await gateway.intraday!('1.600519', 5)).toMatchObject({
      secid: '1.600519',
      days: [{ date: '20261215' }],
      source: 'eastmoney',
      cacheAge: 1,
    });
    expect(await gateway.orderBook!('1.600519')).toMatchObject({ bids: [], source: 'eastmoney' });
    expect(await gateway.trades!('1.600519', 20)).toMatchObject({ secid: '1.600519', trades: [] });
    expect(calls).toEqual([
      '/api/ping',
      '/api/v2/intraday?secid=1.600519&days=5',
      '/api/v2/book?secid=1.600519',
      '/api/v2/trades?secid=1.600519&count=20',
    ]);
  });

  it.each([
    ['intraday', (g: ReturnType<typeof createMarketGateway>) => g.intraday!('1.600519', 1)],
    ['book', (g: ReturnType<typeof createMarketGateway>) => g.orderBook!('1.600519')],
    ['trades', (g: ReturnType<typeof createMarketGateway>) => g.trades!('1.600519', 20)],
  ])(
    'an incomplete %s payload sends the caller to the direct sources and marks the gateway down',
    async (_what, call) => {
      const { gateway, metas } = gatewayAnswering(200, { secid: '1.600519' });
      expect(await call(gateway)).toBeUndefined();
      expect(gateway.health()).toBe('down');
      expect(metas.at(-1)).toMatchObject({ kind: 'gateway-error', error: 'BAD_RESPONSE' });
    },
  );

  it('a refusal (4xx) leaves the gateway up', async () => {
    const { gateway } = gatewayAnswering(400, { error: { code: 'BAD_SECID', message: 'x' } });
    expect(await gateway.orderBook!('1.600519')).toBeUndefined();
    expect(gateway.health()).toBe('up');
  });
});
