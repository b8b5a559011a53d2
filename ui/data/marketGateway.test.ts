import { describe, expect, it, vi } from 'vitest';
import {
  createMarketGateway,
  GATEWAY_RETRY_MS,
  type MarketGatewayDeps,
  type MarketMeta,
} from './marketGateway';
import type { FetchLike } from './request';

type Answer = { status: number; body: unknown } | 'hang' | Error;

/** A gateway on a fake fetch: answers by path, a clock and timers the test moves by hand. */
function setup(
  routes: Record<string, Answer | (() => Answer)>,
  overrides: Partial<MarketGatewayDeps> = {},
) {
  let clock = 1_000_000;
  const timers = new Map<number, { at: number; run: () => void }>();
  let seq = 0;
  const calls: string[] = [];
  const metas: MarketMeta[] = [];
  const fetch: FetchLike = (url) => {
    const { pathname, search } = new URL(url);
    calls.push(`${pathname}${search}`);
    const route = routes[pathname] ?? { status: 404, body: { error: { code: 'NOT_FOUND' } } };
    const answer = typeof route === 'function' ? route() : route;
    if (answer === 'hang') return new Promise(() => {});
    if (answer instanceof Error) return Promise.reject(answer);
    const text = typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body);
    return Promise.resolve({ status: answer.status, text: async () => text });
  };
  const gateway = createMarketGateway({
    baseUrl: 'http://gw.test/api//',
    fetch,
    now: () => clock,
    setTimer: (run, ms) => {
      seq += 1;
      timers.set(seq, { at: clock + ms, run });
      return seq;
    },
    clearTimer: (handle) => void timers.delete(handle as number),
    recordMeta: (meta) => void metas.push(meta),
    ...overrides,
  });
  const advance = async (ms: number) => {
    clock += ms;
    for (const [id, timer] of [...timers]) {
      if (timer.at > clock) continue;
      timers.delete(id);
      timer.run();
    }
    await new Promise((done) => setTimeout(done, 0));
  };
  return { gateway, calls, metas, advance };
}

const up = { status: 200, body: { ok: true, capabilities: { stream: true } } };
const quote = {
  secid: '1.600000',
  ticker: '600000',
  name: '浦发银行',
  price: 10.5,
  source: 'eastmoney',
  stale: false,
  cacheAge: 1,
  updatedAt: 5,
};

describe('market gateway client', () => {
  it.each(['', '  ', 'off', 'OFF', ' Off '])(
    'base URL %j means no gateway and no request',
    async (baseUrl) => {
      const { gateway, calls } = setup({ '/api/ping': up }, { baseUrl });
      expect(gateway.health()).toBe('disabled');
      expect(gateway.configured()).toBe(false);
      expect(await gateway.ensureGateway()).toBe(false);
      expect(await gateway.quote('1.600000')).toBeUndefined();
      expect(await gateway.gatewayStreamUrl({ secid: '1.600000', period: '5m' })).toBeUndefined();
      expect(calls).toEqual([]);
    },
  );

  it('resolves a relative base URL against the page and builds queries of the present values', async () => {
    const fetch = vi.fn<FetchLike>(async () => ({
      status: 200,
      text: async () => JSON.stringify({ bars: [] }),
    }));
    const gateway = createMarketGateway({
      baseUrl: 'gw/',
      pageUrl: 'http://127.0.0.1:5173/app/index.html',
      fetch,
    });
    expect(gateway.streamUrl({ secid: '0.000001', period: 'day' })).toBe(
      'http://127.0.0.1:5173/app/gw/v2/stream?secid=0.000001&period=day&adjust=qfq&intervalMs=3000',
    );
    await gateway.requestKline({ secid: '1.600000', period: '5m' });
    expect(fetch.mock.calls[0]?.[0]).toBe(
      'http://127.0.0.1:5173/app/gw/kline?secid=1.600000&period=5m&limit=320&adjust=qfq',
    );
    expect(fetch.mock.calls[0]?.[1].headers).toEqual({ accept: 'application/json' });
  });

  it('a ping answering 404 is followed by health, whose capabilities count', async () => {
    const { gateway, calls } = setup({
      '/api/health': { status: 200, body: { capabilities: { stream: true, search: 1 } } },
    });
    expect(await gateway.ensureGateway()).toBe(true);
    expect(gateway.health()).toBe('up');
    expect(gateway.capabilities()).toEqual({ stream: true, search: 1 });
    expect(calls).toEqual(['/api/ping', '/api/health']);
  });

  it('callers during a probe share it; an up gateway is not probed again', async () => {
    const { gateway, calls } = setup({ '/api/ping': up });
    const [a, b] = await Promise.all([gateway.ensureGateway(), gateway.ensureGateway()]);
    expect([a, b]).toEqual([true, true]);
    await gateway.ensureGateway();
    expect(calls).toEqual(['/api/ping']);
  });

  it('a ping that times out keeps the gateway down for 60 s, then the first use probes again', async () => {
    let pingAnswer: Answer = 'hang';
    const { gateway, calls, advance } = setup({
      '/api/ping': () => pingAnswer,
      '/api/quote': { status: 200, body: quote },
    });
    const first = gateway.quote('1.600000');
    await advance(1500);
    expect(await first).toBeUndefined();
    expect(gateway.health()).toBe('down');
    await advance(GATEWAY_RETRY_MS - 1);
    expect(await gateway.quote('1.600000')).toBeUndefined();
    expect(calls).toEqual(['/api/ping']);
    pingAnswer = up;
    await advance(1);
    expect(await gateway.quote('1.600000')).toMatchObject({ ticker: '600000', price: 10.5 });
    expect(calls).toEqual(['/api/ping', '/api/ping', '/api/quote?secid=1.600000']);
  });

  it.each([
    [
      'HTTP 400 leaves it up',
      { status: 400, body: { error: { code: 'BAD_SECID', message: 'no' }, attempts: [] } },
      'up',
      'BAD_SECID',
    ],
    [
      'HTTP 503 downs it',
      { status: 503, body: { error: { code: 'UPSTREAM_DOWN', message: 'x' } } },
      'down',
      'UPSTREAM_DOWN',
    ],
    [
      'an error answer without error member',
      { status: 502, body: {} },
      'down',
      'GATEWAY_HTTP_ERROR',
    ],
    ['a non-JSON 404', { status: 404, body: '<html>' }, 'up', 'BAD_RESPONSE'],
    ['a non-JSON 200', { status: 200, body: 'oops' }, 'down', 'BAD_RESPONSE'],
    ['bars that are not a list', { status: 200, body: { bars: 'none' } }, 'down', 'BAD_RESPONSE'],
    ['a network failure', new TypeError('Failed to fetch'), 'down', 'GATEWAY_NETWORK_ERROR'],
  ] as const)(
    'a kline call answered with %s: health %s, metadata %s, caller told to go direct',
    async (_name, answer, health, code) => {
      const { gateway, metas } = setup({ '/api/ping': up, '/api/kline': answer as Answer });
      expect(await gateway.klines({ secid: '1.600000', klt: 5, fqt: 1 })).toBeUndefined();
      expect(gateway.health()).toBe(health);
      expect(metas.at(-1)).toMatchObject({ kind: 'gateway-error', gateway: true, error: code });
      if (health === 'down') expect(gateway.capabilities()).toEqual({});
    },
  );

  it('a kline payload keeps its metadata; period and adjustment use the gateway names', async () => {
    const bars = [{ timestamp: 1, open: 1, high: 1, low: 1, close: 1, volume: 1 }];
    const { gateway, calls } = setup({
      '/api/ping': up,
      '/api/kline': {
        status: 200,
        body: { bars, source: 'tencent', stale: true, cacheAge: 42, updatedAt: 7 },
      },
    });
    expect(
      await gateway.klines({ secid: '0.000001', klt: 102, fqt: 2, limit: 3, end: '20260101' }),
    ).toEqual({
      bars,
      source: 'tencent',
      stale: true,
      cacheAge: 42,
      updatedAt: 7,
    });
    expect(calls.at(-1)).toBe(
      '/api/kline?secid=0.000001&period=week&limit=3&adjust=hfq&end=20260101',
    );
    expect(await gateway.klines({ secid: '0.000001', klt: 1 as never, fqt: 0 })).toBeUndefined();
    expect(calls).toHaveLength(2);
  });

  it.each([
    ['without ticker', { ...quote, ticker: undefined }],
    ['with price "abc"', { ...quote, price: 'abc' }],
  ])('a quote %s is incomplete and downs the gateway', async (_name, body) => {
    const { gateway, metas } = setup({ '/api/ping': up, '/api/quote': { status: 200, body } });
    expect(await gateway.quote('1.600000')).toBeUndefined();
    expect(gateway.health()).toBe('down');
    expect(metas.at(-1)).toMatchObject({ kind: 'gateway-error', error: 'BAD_RESPONSE' });
    await expect(gateway.requestQuote('1.600000')).rejects.toMatchObject({
      message: 'gateway quote payload is incomplete',
    });
  });

  it('the error of an error answer carries its code, message, status and attempts', async () => {
    const attempts = [{ source: 'eastmoney', ok: false }];
    const { gateway } = setup({
      '/api/quote': {
        status: 502,
        body: { error: { code: 'UPSTREAM', message: 'both failed' }, attempts },
      },
    });
    await expect(gateway.requestQuote('1.600000')).rejects.toMatchObject({
      code: 'UPSTREAM',
      message: 'both failed',
      status: 502,
      attempts,
    });
  });

  it('the batch snapshot neither consults nor changes health, and rejects on failure', async () => {
    const { gateway, calls } = setup({
      '/api/v2/snapshot': { status: 200, body: { quotes: [quote, null, 3] } },
    });
    expect(await gateway.snapshot(['1.600000', '0.000001', '1.600000'])).toEqual([quote]);
    expect(calls).toEqual(['/api/v2/snapshot?secids=1.600000%2C0.000001']);
    expect(gateway.health()).toBe('unknown');
    const broken = setup({ '/api/v2/snapshot': { status: 200, body: { quote: [] } } });
    await expect(broken.gateway.snapshot(['1.600000', '0.000001'])).rejects.toMatchObject({
      message: 'gateway snapshot payload is incomplete',
    });
    expect(broken.gateway.health()).toBe('unknown');
  });

  it('search trims its text and needs a result list', async () => {
    const results = [{ ticker: '600000', secid: '1.600000', name: '浦发银行' }];
    const { gateway, calls } = setup({
      '/api/ping': up,
      '/api/v2/search': { status: 200, body: { results } },
    });
    expect(await gateway.searchFirst('  pf ', 5)).toEqual(results);
    expect(calls.at(-1)).toBe('/api/v2/search?q=pf&limit=5');
  });

  it.each([
    [{ stream: true }, true],
    [{ stream: 'true' }, false],
    [{}, false],
  ])('capabilities %j give a stream URL: %s', async (caps, given) => {
    const { gateway } = setup({ '/api/ping': { status: 200, body: { capabilities: caps } } });
    const url = await gateway.gatewayStreamUrl({
      secid: '1.600000',
      period: '5m',
      adjust: 'none',
      intervalMs: 5000,
    });
    expect(url).toBe(
      given
        ? 'http://gw.test/api/v2/stream?secid=1.600000&period=5m&adjust=none&intervalMs=5000'
        : undefined,
    );
    expect(await gateway.gatewayStreamUrl({ secid: '100.HSI', period: '5m' })).toBeUndefined();
    expect(await gateway.gatewayStreamUrl({ secid: '1.600000', period: '' })).toBeUndefined();
  });

  it('records kline and quote metadata with the time', () => {
    const { gateway, metas } = setup({});
    gateway.recordMeta('kline', { source: 'eastmoney', stale: false, cacheAge: 0, updatedAt: 9 });
    expect(metas).toEqual([
      {
        kind: 'kline',
        gateway: true,
        source: 'eastmoney',
        stale: false,
        cacheAge: 0,
        updatedAt: 9,
        at: 1_000_000,
      },
    ]);
  });

  describe('through the request pipeline (desktop host, mobile shells)', () => {
    const viaPipeline = (requestJson: (url: string, options?: object) => Promise<unknown>) =>
      setup({}, { pipeline: () => requestJson });

    it('sends with the gateway label and no retry; a JSON answer counts as 200', async () => {
      const requestJson = vi.fn(async () => quote);
      const { gateway, calls } = viaPipeline(requestJson);
      expect(await gateway.requestQuote('1.600000')).toEqual(quote);
      expect(requestJson).toHaveBeenCalledWith('http://gw.test/api/quote?secid=1.600000', {
        timeout: 5000,
        retries: 0,
        label: '行情网关',
      });
      expect(calls).toEqual([]);
    });

    it.each([
      [
        { isHttpError: true, status: 404, message: '行情网关接口 HTTP 404' },
        404,
        'GATEWAY_HTTP_ERROR',
        '行情网关接口 HTTP 404',
      ],
      [{ isHttpError: true, message: '' }, 502, 'GATEWAY_HTTP_ERROR', 'HTTP 502'],
      [
        { isNetworkError: true, message: '行情网关连接失败' },
        0,
        'GATEWAY_NETWORK_ERROR',
        '行情网关连接失败',
      ],
    ])('a pipeline error %j becomes status %i, %s', async (failure, status, code, message) => {
      const { gateway } = viaPipeline(async () =>
        Promise.reject(Object.assign(new Error(failure.message), failure)),
      );
      await expect(gateway.requestQuote('1.600000')).rejects.toMatchObject({
        status,
        code,
        message,
      });
    });

    it('a pipeline 404 on ping turns to health', async () => {
      const requestJson = vi.fn(async (url: string) => {
        if (url.endsWith('/ping'))
          throw Object.assign(new Error('x'), { isHttpError: true, status: 404 });
        return { capabilities: { stream: true } };
      });
      const { gateway } = viaPipeline(requestJson);
      expect(await gateway.ensureGateway()).toBe(true);
      expect(requestJson).toHaveBeenCalledTimes(2);
    });
  });
});
