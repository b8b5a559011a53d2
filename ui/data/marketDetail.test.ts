import { describe, expect, it, vi } from 'vitest';
import type { IntradayDay } from './intraday';
import { directDetailSources, type DetailSource } from './marketDetail';
import type { SourceGateway } from './marketGateway';
import { emptyBook } from './orderBook';
import { finalError, httpError, passFailedError } from './requestErrors';
import { createSourceSelection, type SourceKey } from './source';

const day = (date: string): IntradayDay => ({ date, previousClose: 10, points: [] });
const networkError = () => finalError('分时', passFailedError('分时', []));

type Outcome = 'ok' | 'network' | 'http404' | 'http502';

function fakeDetails(outcome: Outcome, date: string): DetailSource & { calls: string[] } {
  const calls: string[] = [];
  const answer = async <T>(what: string, value: T): Promise<T> => {
    calls.push(what);
    if (outcome === 'network') throw networkError();
    if (outcome === 'http404') throw httpError('分时', 404);
    if (outcome === 'http502') throw finalError('分时', httpError('分时', 502));
    return value;
  };
  return {
    calls,
    intraday: (_secid, days) => answer(`intraday:${days}`, [day(date)]),
    orderBook: (secid) => answer('book', emptyBook(secid)),
    trades: (_secid, count) =>
      answer(`trades:${count}`, [
        { time: '09:30:00', price: 1, volume: 1, direction: 'buy' as const },
      ]),
  };
}

function gatewayFake(answers: boolean): SourceGateway & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    configured: () => true,
    klines: async () => undefined,
    quote: async () => undefined,
    snapshot: async () => [],
    recordMeta: () => {},
    intraday: async (secid, days) => {
      calls.push(`intraday:${secid}:${days}`);
      return answers
        ? { secid, days: [day('20260101')], source: 'eastmoney', stale: false }
        : undefined;
    },
    orderBook: async (secid) => {
      calls.push(`book:${secid}`);
      return answers ? { ...emptyBook(secid), source: 'eastmoney' } : undefined;
    },
    trades: async (secid, count) => {
      calls.push(`trades:${secid}:${count}`);
      return answers ? { secid, trades: [], source: 'eastmoney' } : undefined;
    },
  };
}

describe('source selection of the intraday line, book and trades', () => {
  it.each<[string, Outcome, Outcome, string | null, string[]]>([
    ['Eastmoney answers', 'ok', 'ok', '东方财富', []],
    ['Eastmoney unreachable', 'network', 'ok', '腾讯行情', ['intraday:5']],
    ['Eastmoney 502', 'http502', 'ok', '腾讯行情', ['intraday:5']],
    ['Eastmoney refuses (404): no failover', 'http404', 'ok', null, []],
    ['both unreachable', 'network', 'network', null, ['intraday:5']],
  ])('%s', async (_name, em, tx, source, tencentCalls) => {
    const details: Record<SourceKey, ReturnType<typeof fakeDetails>> = {
      eastmoney: fakeDetails(em, '20260710'),
      tencent: fakeDetails(tx, '20260709'),
    };
    const selection = createSourceSelection({ details });
    const result = selection.fetchIntraday('1.600519', 5);
    if (source === null) await expect(result).rejects.toBeTruthy();
    else await expect(result).resolves.toMatchObject({ secid: '1.600519', source });
    expect(details.eastmoney.calls).toEqual(['intraday:5']);
    expect(details.tencent.calls).toEqual(tencentCalls);
  });

  it('the source that answered goes first next time, for every kind of fetch', async () => {
    const details = { eastmoney: fakeDetails('network', ''), tencent: fakeDetails('ok', '') };
    const selection = createSourceSelection({ details });
    await selection.fetchOrderBook('0.000001');
    await selection.fetchTrades('0.000001', 20);
    expect(details.eastmoney.calls).toEqual(['book']);
    expect(details.tencent.calls).toEqual(['book', 'trades:20']);
  });

  it('asks a configured gateway first and turns to the direct sources when it gives nothing', async () => {
    for (const answers of [true, false]) {
      const details = { eastmoney: fakeDetails('ok', '20260710'), tencent: fakeDetails('ok', '') };
      const gateway = gatewayFake(answers);
      const selection = createSourceSelection({ details, gateway });
      const intraday = await selection.fetchIntraday('1.600519', 1);
      const book = await selection.fetchOrderBook('1.600519');
      const trades = await selection.fetchTrades('1.600519', 20);
      expect(gateway.calls).toEqual(['intraday:1.600519:1', 'book:1.600519', 'trades:1.600519:20']);
      expect(details.eastmoney.calls).toEqual(answers ? [] : ['intraday:1', 'book', 'trades:20']);
      const expected = answers ? 'eastmoney' : '东方财富';
      expect([intraday.source, book.source, trades.source]).toEqual([expected, expected, expected]);
    }
  });

  it('days and counts are bounded; other markets skip the gateway', async () => {
    const details = { eastmoney: fakeDetails('ok', ''), tencent: fakeDetails('ok', '') };
    const gateway = gatewayFake(true);
    const selection = createSourceSelection({ details, gateway });
    await selection.fetchIntraday('100.HSI', 9);
    await selection.fetchTrades('100.HSI', 0);
    expect(gateway.calls).toEqual([]);
    expect(details.eastmoney.calls).toEqual(['intraday:1', 'trades:20']);
  });
});

describe('direct requests', () => {
  function recording(answer: (url: string) => unknown) {
    const urls: string[] = [];
    const requestJson = vi.fn(async (url: string, options?: { label?: string }) => {
      urls.push(`${options?.label} ${url}`);
      return answer(url);
    });
    return { urls, sources: directDetailSources(requestJson) };
  }

  it('Eastmoney: trends2 with all eight columns, the book fields without fltt, the last N details', async () => {
    const { urls, sources } = recording(() => ({ data: null }));
    await sources.eastmoney.intraday('1.600519', 5);
    await sources.eastmoney.orderBook('1.600519');
    await sources.eastmoney.trades('1.600519', 20);
    expect(urls[0]).toBe(
      '分时 https://push2his.eastmoney.com/api/qt/stock/trends2/get?secid=1.600519&fields1=f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f17&fields2=f51,f52,f53,f54,f55,f56,f57,f58&iscr=0&iscca=0&ndays=5',
    );
    expect(urls[1]).toMatch(
      /^五档盘口 https:\/\/push2\.eastmoney\.com\/api\/qt\/stock\/get\?secid=1\.600519&fields=f19,f20,/,
    );
    expect(urls[1]).not.toContain('fltt');
    expect(urls[2]).toBe(
      '逐笔成交 https://push2.eastmoney.com/api/qt/stock/details/get?secid=1.600519&fields1=f1,f2,f3,f4&fields2=f51,f52,f53,f54,f55&pos=-20',
    );
  });

  it('Tencent: minute/query on the proxy first; five days also read the daily close before the oldest day', async () => {
    const fiveDays = {
      data: {
        sh600519: {
          data: [
            { date: '20260710', data: ['0930 12.00 1 1200'] },
            { date: '20260709', data: ['0930 11.00 1 1100'] },
          ],
        },
      },
    };
    const daily = {
      data: { sh600519: { day: [['2026-07-08', '10', '10.50', '11', '9', '100']] } },
    };
    const { urls, sources } = recording((url) => (url.includes('fqkline') ? daily : fiveDays));
    const days = await sources.tencent.intraday('1.600519', 5);
    expect(urls[0]).toBe(
      '腾讯分时 https://proxy.finance.qq.com/ifzqgtimg/appstock/app/day/query?code=sh600519',
    );
    expect(urls[1]).toContain('param=sh600519,day,,,1024,');
    expect(days.map((d) => [d.date, d.previousClose])).toEqual([
      ['20260709', 10.5],
      ['20260710', 11],
    ]);
    await expect(sources.tencent.orderBook('100.HSI')).rejects.toMatchObject({
      isSourceUnsupported: true,
    });
  });
});
