import { describe, expect, it, vi } from 'vitest';
import { createMemoryStore } from '../app/state/keyValueStore';
import type { SourceGateway } from './marketGateway';
import { finalError, httpError, passFailedError, unparsableError } from './requestErrors';
import {
  createSourceSelection,
  SOURCE_DOWN_MS,
  SOURCE_STORE_KEY,
  type DirectSource,
  type KeyValueStore,
  type SourceKey,
} from './source';
import { createTencentProvider } from './tencent';
import type { QuoteSnapshot } from './types';

const bar = { timestamp: 1, open: 1, high: 1, low: 1, close: 1, volume: 1 };

function quoteOf(secid: string, fields: Partial<QuoteSnapshot> = {}): QuoteSnapshot {
  return {
    secid,
    ticker: secid.slice(2),
    name: '名称',
    decimal: 2,
    price: 10,
    open: 10,
    high: 10,
    low: 10,
    lastClose: 10,
    changeAmount: 0,
    changePct: 0,
    turnoverRate: 0,
    amplitude: 0,
    volume: 0,
    turnover: 0,
    ...fields,
  };
}

function memoryStore(initial: Record<string, string> = {}) {
  const store = createMemoryStore(initial);
  const setItem = vi.spyOn(store, 'setItem');
  return { store, writes: setItem.mock.calls };
}

const brokenStore: KeyValueStore = {
  getItem: () => {
    throw new Error('storage unavailable');
  },
  setItem: () => {
    throw new Error('storage unavailable');
  },
  removeItem: () => {},
};

const networkError = () => finalError('K线', passFailedError('K线', []));

function fakeSource(): DirectSource & {
  klines: ReturnType<typeof vi.fn>;
  quote: ReturnType<typeof vi.fn>;
} {
  return {
    klines: vi.fn(async () => [bar]),
    quote: vi.fn(async (secid: string) => quoteOf(secid)),
  };
}

/** Selection over fake sources; `tencentRequests` counts what a real Tencent provider would ask. */
function setup(
  options: {
    store?: KeyValueStore | null;
    gateway?: SourceGateway;
    realTencent?: boolean;
    downSourceMs?: number;
  } = {},
) {
  let clock = 1_000_000;
  const eastmoney = fakeSource();
  const tencent = fakeSource();
  const tencentRequests: string[] = [];
  const sources: Record<SourceKey, DirectSource> = { eastmoney, tencent };
  if (options.realTencent) {
    const real = createTencentProvider({
      requestJson: async (url) => {
        tencentRequests.push(url);
        throw networkError();
      },
    });
    sources.tencent = { klines: real.fetchTencentKlines, quote: real.fetchTencentQuote };
  }
  const selection = createSourceSelection({
    store: options.store === undefined ? memoryStore().store : options.store,
    now: () => clock,
    sources,
    ...(options.downSourceMs ? { downSourceMs: options.downSourceMs } : {}),
    ...(options.gateway ? { gateway: options.gateway } : {}),
  });
  const order: string[] = [];
  const run = (key: SourceKey) => {
    order.push(key);
    return sources[key].klines({ secid: '1.600000', klt: 101 });
  };
  return {
    selection,
    eastmoney,
    tencent,
    tencentRequests,
    order,
    run,
    advance: (ms: number) => (clock += ms),
  };
}

describe('source selection', () => {
  it('goes to Eastmoney first, and after a network failure remembers and writes Tencent', async () => {
    const { store, writes } = memoryStore();
    const { selection, eastmoney, order, run } = setup({ store });
    eastmoney.klines.mockRejectedValueOnce(networkError());
    await selection.withSource(run);
    expect(order).toEqual(['eastmoney', 'tencent']);
    expect(writes).toEqual([[SOURCE_STORE_KEY, 'tencent']]);
    expect(selection.currentSource()).toEqual({ key: 'tencent', label: '腾讯行情' });
    await selection.withSource(run);
    expect(order).toEqual(['eastmoney', 'tencent', 'tencent']);
    expect(writes).toHaveLength(1);
  });

  it.each([
    ['HTTP 502 after the retries', finalError('K线', httpError('K线', 502)), true],
    ['HTTP 503 thrown as such', httpError('K线', 503), true],
    ['a wrapped data error', finalError('K线', unparsableError('K线', 'x')), true],
    ['an unsupported source', Object.assign(new Error('x'), { isSourceUnsupported: true }), true],
    ['HTTP 404', httpError('K线', 404), false],
    ['an empty quote', new Error('行情快照暂无数据'), false],
  ])('%s moves on: %s', async (_name, error, movesOn) => {
    const { selection, eastmoney, order, run } = setup();
    eastmoney.klines.mockRejectedValueOnce(error);
    const outcome = selection.withSource(run);
    if (movesOn) await expect(outcome).resolves.toEqual([bar]);
    else await expect(outcome).rejects.toBe(error);
    expect(order).toEqual(movesOn ? ['eastmoney', 'tencent'] : ['eastmoney']);
  });

  it('fails with the last error when both sources fail', async () => {
    const { selection, eastmoney, tencent, run } = setup();
    const last = httpError('腾讯K线', 501);
    eastmoney.klines.mockRejectedValueOnce(networkError());
    tencent.klines.mockRejectedValueOnce(last);
    await expect(selection.withSource(run)).rejects.toBe(last);
    expect(selection.currentSource().key).toBe('eastmoney');
  });

  it('while both sources are unreachable, leaves the second out for SOURCE_DOWN_MS', async () => {
    const { selection, eastmoney, tencent, order, run, advance } = setup({
      downSourceMs: SOURCE_DOWN_MS,
    });
    eastmoney.klines.mockRejectedValue(networkError());
    tencent.klines.mockRejectedValue(networkError());
    await expect(selection.withSource(run)).rejects.toMatchObject({ isNetworkError: true });
    advance(SOURCE_DOWN_MS - 1);
    await expect(selection.withSource(run)).rejects.toMatchObject({ isNetworkError: true });
    expect(order).toEqual(['eastmoney', 'tencent', 'eastmoney']);
    // Tried again once the time is up, and found back.
    advance(1);
    tencent.klines.mockResolvedValue([bar]);
    await expect(selection.withSource(run)).resolves.toEqual([bar]);
    expect(order.slice(3)).toEqual(['eastmoney', 'tencent']);
  });

  it('a locked source never falls over, and Tencent refuses other markets without a request', async () => {
    const { selection, tencentRequests } = setup({ realTencent: true });
    selection.setSourceMode('tencent');
    expect(selection.getSourceMode()).toBe('tencent');
    await expect(selection.fetchQuote('100.HSI')).rejects.toMatchObject({
      message: '腾讯数据源只支持 A 股代码',
    });
    await expect(selection.fetchBars({ secid: '1.600000', klt: 101 })).rejects.toMatchObject({
      isNetworkError: true,
    });
    expect(tencentRequests).toHaveLength(3);
  });

  it('in auto mode with Tencent remembered, Eastmoney answers other markets and becomes remembered', async () => {
    const { store, writes } = memoryStore({ [SOURCE_STORE_KEY]: 'tencent' });
    const { selection, eastmoney, tencentRequests } = setup({ store, realTencent: true });
    expect(selection.currentSource().key).toBe('tencent');
    expect((await selection.fetchQuote('100.HSI')).secid).toBe('100.HSI');
    expect(eastmoney.quote).toHaveBeenCalledWith('100.HSI', {});
    expect(tencentRequests).toHaveLength(0);
    expect(writes).toEqual([[SOURCE_STORE_KEY, 'eastmoney']]);
  });

  it.each([
    [undefined, 'eastmoney'],
    ['tencent', 'tencent'],
    ['"tencent"', 'eastmoney'],
    ['yahoo', 'eastmoney'],
  ])('stored %s puts %s first, written only once a source answers', async (stored, first) => {
    const { store, writes } = memoryStore(
      stored === undefined ? {} : { [SOURCE_STORE_KEY]: stored },
    );
    const { selection, order, run } = setup({ store });
    expect(selection.currentSource().key).toBe(first);
    expect(writes).toEqual([]);
    await selection.withSource(run);
    expect(order).toEqual([first]);
    expect(writes).toEqual(stored === first ? [] : [[SOURCE_STORE_KEY, first]]);
  });

  it('locking writes the source; after a restart the mode is auto and that source goes first', async () => {
    const { store, writes } = memoryStore({ [SOURCE_STORE_KEY]: 'tencent' });
    const before = setup({ store }).selection;
    before.setSourceMode('eastmoney');
    expect(writes).toEqual([[SOURCE_STORE_KEY, 'eastmoney']]);
    before.setSourceMode('auto');
    expect(before.getSourceMode()).toBe('auto');
    before.setSourceMode('tencent');
    before.setSourceMode('nonsense');
    expect(before.getSourceMode()).toBe('auto');

    const after = setup({ store });
    expect(after.selection.getSourceMode()).toBe('auto');
    await after.selection.withSource(after.run);
    expect(after.order).toEqual(['tencent']);
  });

  it.each([
    ['a store that throws', brokenStore],
    ['no store', null],
  ])('works in memory with %s', async (_name, store) => {
    const { selection, eastmoney, order, run } = setup({ store });
    eastmoney.klines.mockRejectedValueOnce(networkError());
    await selection.withSource(run);
    await selection.withSource(run);
    expect(order).toEqual(['eastmoney', 'tencent', 'tencent']);
    selection.setSourceMode('eastmoney');
    expect(selection.currentSource()).toEqual({ key: 'eastmoney', label: '东方财富' });
  });
});

describe('dispatch', () => {
  function gateway(overrides: Partial<SourceGateway> = {}) {
    return {
      configured: () => true,
      klines: vi.fn(async () => ({
        bars: [bar],
        source: 'gw',
        stale: true,
        cacheAge: 5,
        updatedAt: 77,
      })),
      quote: vi.fn(async (secid: string) => ({ ...quoteOf(secid), source: 'gw' })),
      snapshot: vi.fn(async (secids: readonly string[]) =>
        secids.map((secid) => quoteOf(secid, { name: 'gw' })),
      ),
      recordMeta: vi.fn<SourceGateway['recordMeta']>(),
      ...overrides,
    };
  }

  it('direct sources give their bars under their label and receive the request options', async () => {
    const { selection, eastmoney } = setup();
    expect(await selection.fetchBars({ secid: '1.600000', klt: 5 }, { priority: 'high' })).toEqual({
      bars: [bar],
      source: '东方财富',
    });
    selection.setSourceMode('tencent');
    expect((await selection.fetchBars({ secid: '1.600000', klt: 5 })).source).toBe('腾讯行情');
    expect(eastmoney.klines).toHaveBeenCalledWith(
      { secid: '1.600000', klt: 5 },
      { priority: 'high' },
    );
  });

  it('asks a configured gateway first, with the adjustment defaulted, and records its metadata', async () => {
    const gw = gateway();
    const { selection, eastmoney } = setup({ gateway: gw });
    expect(await selection.fetchBars({ secid: '1.600000', klt: 101, limit: 3 })).toEqual({
      bars: [bar],
      source: 'gw',
      stale: true,
      cacheAge: 5,
      updatedAt: 77,
    });
    expect(gw.klines).toHaveBeenCalledWith({ secid: '1.600000', klt: 101, limit: 3, fqt: 1 });
    expect(gw.recordMeta).toHaveBeenCalledWith('kline', expect.objectContaining({ source: 'gw' }));
    expect((await selection.fetchQuote('1.600000')).name).toBe('名称');
    expect(gw.recordMeta).toHaveBeenLastCalledWith(
      'quote',
      expect.objectContaining({ source: 'gw' }),
    );
    expect(eastmoney.klines).not.toHaveBeenCalled();
    expect(eastmoney.quote).not.toHaveBeenCalled();
  });

  it.each([
    ['other markets', { secid: '100.HSI', klt: 101 }],
    ['unknown periods', { secid: '1.600000', klt: 1 }],
  ])('skips the gateway for %s', async (_name, request) => {
    const gw = gateway();
    const { selection, eastmoney } = setup({ gateway: gw });
    await selection.fetchBars(request as never);
    expect(gw.klines).not.toHaveBeenCalled();
    expect(eastmoney.klines).toHaveBeenCalled();
  });

  it('turns to the direct sources when the gateway yields nothing', async () => {
    const gw = gateway({ klines: async () => undefined, quote: async () => undefined });
    const { selection, eastmoney } = setup({ gateway: gw });
    expect(await selection.fetchBars({ secid: '1.600000', klt: 101 })).toEqual({
      bars: [bar],
      source: '东方财富',
    });
    await selection.fetchQuote('1.600000');
    expect(eastmoney.quote).toHaveBeenCalledTimes(1);
    expect(gw.recordMeta).not.toHaveBeenCalled();
  });

  describe('quotes', () => {
    it('joins a fetch in flight; the later caller’s options are not used', async () => {
      const { selection, eastmoney } = setup();
      const [a, b] = await Promise.all([
        selection.getQuote('1.600000', 4000, { priority: 'low' }),
        selection.getQuote('1.600000', 0, { priority: 'high' }),
      ]);
      expect(a).toBe(b);
      expect(eastmoney.quote.mock.calls).toEqual([['1.600000', { priority: 'low' }]]);
    });

    it.each([
      [3999, 4000, 1],
      [4000, 4000, 2],
      [59_999, 60_000, 1],
      [0, 0, 2],
    ])('a quote %i ms old at freshness %i costs %i requests', async (age, freshness, requests) => {
      const { selection, eastmoney, advance } = setup();
      await selection.getQuote('1.600000');
      advance(age);
      await selection.getQuote('1.600000', freshness);
      expect(eastmoney.quote).toHaveBeenCalledTimes(requests);
    });

    it('does not cache a failure; every waiter gets it', async () => {
      const { selection, eastmoney } = setup();
      const empty = new Error('行情快照暂无数据');
      eastmoney.quote.mockRejectedValueOnce(empty);
      const waits = [selection.getQuote('1.600000'), selection.getQuote('1.600000')];
      for (const wait of waits) await expect(wait).rejects.toBe(empty);
      await expect(selection.getQuote('1.600000')).resolves.toMatchObject({ secid: '1.600000' });
      expect(eastmoney.quote).toHaveBeenCalledTimes(2);
    });

    it('getQuotes asks each unique id once, keeps the order, and leaves out failures', async () => {
      const { selection, eastmoney } = setup();
      const quotes = await selection.getQuotes(['0.000001', ' 0.000001', '', '1.600000', null]);
      expect(quotes.map((q) => q.secid)).toEqual(['0.000001', '1.600000']);
      expect(eastmoney.quote.mock.calls.map((c) => c[0])).toEqual(['0.000001', '1.600000']);

      eastmoney.quote.mockRejectedValueOnce(new Error('行情快照暂无数据'));
      const later = await selection.getQuotes(['0.000002', '1.600000'], 0, {
        timeout: 6000,
        retries: 1,
      });
      expect(later.map((q) => q.secid)).toEqual(['1.600000']);
      expect(eastmoney.quote).toHaveBeenLastCalledWith('1.600000', { timeout: 6000, retries: 1 });
    });

    it('getQuotes waits for a fetch in flight and fetches anew when it failed', async () => {
      const { selection, eastmoney } = setup();
      eastmoney.quote.mockRejectedValueOnce(new Error('行情快照暂无数据'));
      const running = selection.getQuote('1.600000').catch(() => undefined);
      const quotes = await selection.getQuotes(['1.600000']);
      await running;
      expect(quotes.map((q) => q.secid)).toEqual(['1.600000']);
      expect(eastmoney.quote).toHaveBeenCalledTimes(2);
    });

    it('one gateway batch serves the ids the cache cannot; unusable entries are fetched one by one', async () => {
      const gw = gateway({
        snapshot: vi.fn(async () => [
          quoteOf('1.600000', { name: 'gw' }),
          quoteOf('0.000001', { price: null }),
          {} as QuoteSnapshot,
        ]),
        quote: async () => undefined,
      });
      const { selection, eastmoney } = setup({ gateway: gw });
      await selection.getQuote('1.510300');
      const quotes = await selection.getQuotes(['1.510300', '1.600000', '0.000001']);
      expect(gw.snapshot).toHaveBeenCalledWith(['1.600000', '0.000001']);
      expect(quotes.map((q) => [q.secid, q.name])).toEqual([
        ['1.510300', '名称'],
        ['1.600000', 'gw'],
        ['0.000001', '名称'],
      ]);
      expect(eastmoney.quote.mock.calls.map((c) => c[0])).toEqual(['1.510300', '0.000001']);
      await selection.getQuote('1.600000');
      expect(eastmoney.quote).toHaveBeenCalledTimes(2);
    });

    it.each([
      [
        'a failed batch',
        ['1.600000', '0.000001'],
        async () => Promise.reject(new Error('down')),
        1,
      ],
      ['a single id', ['1.600000'], undefined, 0],
      ['ids of other markets', ['1.600000', '100.HSI'], undefined, 0],
    ])('%s falls back to single quotes', async (_name, ids, snapshot, batches) => {
      const gw = gateway({
        quote: async () => undefined,
        ...(snapshot ? { snapshot: vi.fn(snapshot) } : {}),
      });
      const { selection, eastmoney } = setup({ gateway: gw });
      expect((await selection.getQuotes(ids)).map((q) => q.secid)).toEqual(ids);
      expect(gw.snapshot).toHaveBeenCalledTimes(batches);
      expect(eastmoney.quote).toHaveBeenCalledTimes(ids.length);
    });
  });

  describe('resolveSecurity', () => {
    it('trims the ticker, asks with high priority, and keeps the record for the run', async () => {
      const { selection, eastmoney, advance } = setup();
      expect(await selection.resolveSecurity(' 600000 ')).toEqual({
        ticker: '600000',
        secid: '1.600000',
        name: '名称',
        decimal: 2,
      });
      expect(eastmoney.quote).toHaveBeenCalledWith('1.600000', { priority: 'high' });
      advance(3_600_000);
      await selection.resolveSecurity('600000');
      expect(eastmoney.quote).toHaveBeenCalledTimes(1);
    });

    it('uses a quote up to a minute old and an index’s explicit secid', async () => {
      const { selection, eastmoney, advance } = setup();
      await selection.getQuote('1.000001');
      advance(59_000);
      expect((await selection.resolveSecurity('000001', ' 1.000001 ')).secid).toBe('1.000001');
      expect(eastmoney.quote).toHaveBeenCalledTimes(1);
    });

    it.each(['60000', '60000a', '6000001', ''])('refuses %j before any request', async (ticker) => {
      const { selection, eastmoney } = setup();
      await expect(selection.resolveSecurity(ticker)).rejects.toThrow('请输入 6 位代码');
      expect(eastmoney.quote).not.toHaveBeenCalled();
    });

    it.each([
      [{ name: '' }, { name: '600000', decimal: 2 }],
      [{ decimal: undefined }, { name: '名称', decimal: 3 }],
      [{ decimal: 0 }, { name: '名称', decimal: 0 }],
    ])('a quote with %o resolves to %o', async (fields, expected) => {
      const { selection, eastmoney } = setup();
      eastmoney.quote.mockResolvedValueOnce(quoteOf('1.600000', fields as Partial<QuoteSnapshot>));
      expect(await selection.resolveSecurity('600000')).toMatchObject(expected);
    });

    it('passes a failed quote to the caller and caches nothing', async () => {
      const { selection, eastmoney } = setup();
      eastmoney.quote.mockRejectedValueOnce(httpError('行情快照', 404));
      await expect(selection.resolveSecurity('600000')).rejects.toMatchObject({ status: 404 });
      await expect(selection.resolveSecurity('600000')).resolves.toMatchObject({
        secid: '1.600000',
      });
    });
  });
});
