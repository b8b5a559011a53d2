import { describe, expect, it } from 'vitest';
import { httpError, finalError, unparsableError, passFailedError } from './requestErrors';
import { createTencentProvider, isFailover, toTencentCode } from './tencent';
import type { KlineRequest } from './types';

const hosts = { proxy: 'https://p.test', quote: 'https://q.test', web: 'https://w.test' };

type Reply = unknown | ((url: string) => unknown);

/** A provider whose pipeline answers from a list of replies, one per request; errors are thrown. */
function setup(replies: Reply[] = []) {
  const calls: { url: string; options: object }[] = [];
  let clock = 1_000_000;
  const provider = createTencentProvider({
    hosts,
    now: () => clock,
    requestJson: async (url, options) => {
      calls.push({ url, options: options ?? {} });
      const reply = replies.length > 1 ? replies.shift() : replies[0];
      const value = typeof reply === 'function' ? (reply as (u: string) => unknown)(url) : reply;
      if (value instanceof Error) throw value;
      return value;
    },
  });
  return { provider, calls, advance: (ms: number) => (clock += ms) };
}

const seriesAnswer = (code: string, node: Record<string, unknown>) => ({
  code: 0,
  data: { [code]: node },
});
const dayRow = (date: string, close = '9.48') => [
  date,
  '9.22',
  close,
  '9.49',
  '9.16',
  '1474848.00',
];
const localDay = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();
const day = (secid: string, extra: Partial<KlineRequest> = {}): KlineRequest => ({
  secid,
  klt: 101,
  ...extra,
});
const networkFailure = () => finalError('腾讯K线', passFailedError('腾讯K线', []));

describe('codes and periods', () => {
  it.each([
    ['1.600000', 'sh600000'],
    ['0.399001', 'sz399001'],
    ['1.000001', 'sh000001'],
    [' 0.000001 ', 'sz000001'],
    ['100.HSI', null],
    ['600000', null],
    ['2.600000', null],
  ])('%s → %s', (secid, code) => {
    expect(toTencentCode(secid)).toBe(code);
  });

  it.each([
    [day('100.HSI'), '腾讯数据源只支持 A 股代码'],
    [day('600000'), '腾讯数据源只支持 A 股代码'],
    [{ secid: '1.600000', klt: 1 } as unknown as KlineRequest, '腾讯数据源不支持该周期：1'],
  ])('refuses %o before any request', async (request, message) => {
    const { provider, calls } = setup();
    await expect(provider.fetchTencentKlines(request)).rejects.toMatchObject({
      message,
      isSourceUnsupported: true,
    });
    await expect(provider.fetchTencentQuote('100.HSI')).rejects.toMatchObject({
      isSourceUnsupported: true,
    });
    expect(calls).toHaveLength(0);
  });

  it.each([
    [
      { klt: 5, fqt: 2 },
      'https://p.test/ifzqgtimg/appstock/app/kline/mkline?param=sh600000,m5,,1024',
    ],
    [
      { klt: 60, fqt: 0 },
      'https://p.test/ifzqgtimg/appstock/app/kline/mkline?param=sh600000,m60,,1024',
    ],
    [
      { klt: 101, fqt: 0 },
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,1024,',
    ],
    [
      { klt: 101, fqt: 1 },
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,1024,qfq',
    ],
    [
      { klt: 102, fqt: 2 },
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,week,,,1024,hfq',
    ],
    [
      { klt: 103, fqt: 9 },
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,month,,,1024,qfq',
    ],
    [
      { klt: 101 },
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,1024,qfq',
    ],
  ])('request %o asks %s with the caller options and label', async (fields, url) => {
    const { provider, calls } = setup([seriesAnswer('sh600000', {})]);
    await provider.fetchTencentKlines({ secid: '1.600000', ...fields } as KlineRequest, {
      priority: 'high',
      retries: 1,
    });
    expect(calls).toEqual([{ url, options: { priority: 'high', retries: 1, label: '腾讯K线' } }]);
  });
});

describe('trying the endpoints', () => {
  it('asks the hosts in order and fails with the last error when each moves on', async () => {
    const last = httpError('腾讯K线', 501);
    const { provider, calls } = setup([
      networkFailure(),
      finalError('腾讯K线', unparsableError('腾讯K线', 'x')),
      last,
    ]);
    await expect(provider.fetchTencentKlines(day('1.600000'))).rejects.toBe(last);
    expect(calls.map((c) => c.url.split('?')[0])).toEqual([
      'https://p.test/ifzqgtimg/appstock/app/fqkline/get',
      'https://q.test/appstock/app/fqkline/get',
      'https://w.test/appstock/app/fqkline/get',
    ]);
  });

  it('minute series use the two minute endpoints', async () => {
    const { provider, calls } = setup([networkFailure()]);
    await expect(provider.fetchTencentKlines({ secid: '1.600000', klt: 15 })).rejects.toMatchObject(
      { isNetworkError: true },
    );
    expect(calls.map((c) => c.url.split('?')[0])).toEqual([
      'https://p.test/ifzqgtimg/appstock/app/kline/mkline',
      'https://q.test/appstock/app/kline/mkline',
    ]);
  });

  it.each([
    ['HTTP 404', httpError('腾讯K线', 404)],
    ['an error of no known kind', new Error('boom')],
  ])('%s from the first host ends the request at once', async (_name, error) => {
    const { provider, calls } = setup([error, seriesAnswer('sh600000', {})]);
    await expect(provider.fetchTencentKlines(day('1.600000'))).rejects.toBe(error);
    expect(calls).toHaveLength(1);
  });

  it.each([
    ['HTTP 501', httpError('腾讯K线', 501)],
    ['a connection failure', networkFailure()],
    ['repeated unparsable answers', finalError('腾讯K线', unparsableError('腾讯K线', 'x'))],
    ['an answer without the code', seriesAnswer('sz000001', {})],
  ])('%s from the first host passes on to the second', async (_name, first) => {
    const { provider, calls } = setup([
      first,
      seriesAnswer('sh600000', { qfqday: [dayRow('2024-01-02')] }),
    ]);
    const bars = await provider.fetchTencentKlines(day('1.600000'));
    expect(bars).toHaveLength(1);
    expect(calls).toHaveLength(2);
  });

  it('three answers without the code end in the data error', async () => {
    const { provider, calls } = setup([{ code: 0, data: {} }]);
    const error = await provider.fetchTencentKlines(day('1.600000')).catch((e: unknown) => e);
    expect(error).toMatchObject({
      message: '腾讯K线返回值缺少行情数据',
      isDataError: true,
      cause: { code: 0, data: {} },
    });
    expect(calls).toHaveLength(3);
  });
});

describe('series rows', () => {
  it.each([
    [
      'adjusted stock',
      1,
      { qfqday: [dayRow('2024-01-02', '1')], day: [dayRow('2024-01-02', '2')] },
      1,
    ],
    ['backward-adjusted stock', 2, { hfqday: [dayRow('2024-01-02', '3')] }, 3],
    [
      'index answering the plain name to an adjusted request',
      1,
      { day: [dayRow('2024-01-02', '4')] },
      4,
    ],
    [
      'unadjusted request',
      0,
      { day: [dayRow('2024-01-02', '5')], qfqday: [dayRow('2024-01-02', '6')] },
      5,
    ],
  ])('%s', async (_name, fqt, node, close) => {
    const { provider } = setup([seriesAnswer('sh600000', node)]);
    const bars = await provider.fetchTencentKlines(day('1.600000', { fqt: fqt as 0 | 1 | 2 }));
    expect(bars.map((b) => b.close)).toEqual([close]);
  });

  it('reads, cleans, de-duplicates and sorts daily rows', async () => {
    const dividend = { nd: '2026', FHcontent: '10派1.3元' };
    const node = {
      qfqweek: [
        ['2024-01-05', '9.30', '9.40', '9.50', '9.20', '1000', dividend],
        dayRow('2024-01-02', '9.10'),
        dayRow('2024-01-02', '7.77'),
        ['2024-01-03', '-', '9.0', '9.1', '8.9', '10'],
        ['2024-01-04', '9.0', '9.1', '9.2', '8.8'],
        ['20240108', '9.0', '9.1', '9.2', '8.8', '10'],
        'not a row',
      ],
    };
    const { provider } = setup([seriesAnswer('sh600000', node)]);
    const bars = await provider.fetchTencentKlines({ secid: '1.600000', klt: 102, fqt: 1 });
    expect(bars).toEqual([
      {
        timestamp: localDay(2024, 1, 2),
        open: 9.22,
        high: 9.49,
        low: 9.16,
        close: 9.1,
        volume: 1474848,
      },
      { timestamp: localDay(2024, 1, 5), open: 9.3, high: 9.5, low: 9.2, close: 9.4, volume: 1000 },
    ]);
    expect(bars[0]).not.toHaveProperty('turnover');
  });

  it('reads minute rows as local wall-clock minutes and drops other time shapes', async () => {
    const node = {
      qfqm5: [['202401020940', '1', '1', '1', '1', '1']],
      m5: [
        ['202401020940', '10.1', '10.2', '10.3', '10.0', '2041.00', {}, '1.63'],
        ['202401020935', '10.0', '10.1', '10.2', '9.9', '100'],
        ['2024-01-02 09:45', '10.0', '10.1', '10.2', '9.9', '100'],
      ],
    };
    const { provider } = setup([seriesAnswer('sh600000', node)]);
    const bars = await provider.fetchTencentKlines({ secid: '1.600000', klt: 5, fqt: 1 });
    expect(bars.map((b) => [b.timestamp, b.close])).toEqual([
      [new Date(2024, 0, 2, 9, 35).getTime(), 10.1],
      [new Date(2024, 0, 2, 9, 40).getTime(), 10.2],
    ]);
  });

  it('an accepted answer without usable rows is an empty, cached series', async () => {
    const { provider, calls } = setup([seriesAnswer('sh600000', { qt: {} })]);
    expect(await provider.fetchTencentKlines(day('1.600000'))).toEqual([]);
    expect(await provider.fetchTencentKlines(day('1.600000'))).toEqual([]);
    expect(calls).toHaveLength(1);
  });
});

describe('series cache, end and limit', () => {
  const jan = Array.from({ length: 9 }, (_, i) => dayRow(`2024-01-0${i + 1}`, String(i + 1)));
  const closes = (bars: { close: number }[]) => bars.map((b) => b.close);

  it('serves a key for 29 s and fetches again at 30 s; other keys are separate', async () => {
    const { provider, calls, advance } = setup([
      seriesAnswer('sh600000', { qfqday: jan, day: jan }),
    ]);
    await provider.fetchTencentKlines(day('1.600000'));
    advance(29_000);
    await provider.fetchTencentKlines(day('1.600000', { limit: 3 }));
    expect(calls).toHaveLength(1);
    await provider.fetchTencentKlines(day('1.600000', { fqt: 0 }));
    expect(calls).toHaveLength(2);
    advance(1_000);
    await provider.fetchTencentKlines(day('1.600000'));
    expect(calls).toHaveLength(3);
  });

  it.each([
    [{ end: '2024-01-05' }, [1, 2, 3, 4, 5]],
    [{ end: '20240105' }, [1, 2, 3, 4, 5]],
    [{ end: '2024/01/05' }, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [{ end: '20231231' }, []],
    [{ end: '20240105', limit: 2 }, [4, 5]],
    [{ limit: 3 }, [7, 8, 9]],
    [{ limit: 0 }, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [{ limit: -4 }, [9]],
  ])('%o keeps closes %o', async (extra, expected) => {
    const { provider } = setup([seriesAnswer('sh600000', { qfqday: jan })]);
    expect(closes(await provider.fetchTencentKlines(day('1.600000', extra)))).toEqual(expected);
  });

  it('end keeps a minute bar of the last moment of the day', async () => {
    const m60 = [
      ['202401051500', '1', '1', '1', '1', '1'],
      ['202401060000', '1', '2', '1', '1', '1'],
    ];
    const { provider } = setup([seriesAnswer('sh600000', { m60 })]);
    const bars = await provider.fetchTencentKlines({ secid: '1.600000', klt: 60, end: '20240105' });
    expect(bars.map((b) => b.timestamp)).toEqual([new Date(2024, 0, 5, 15, 0).getTime()]);
  });

  it('a limit of 320 by default trims a long series to its last 320 bars', async () => {
    const rows = Array.from({ length: 400 }, (_, i) =>
      dayRow(new Date(Date.UTC(2020, 0, 1 + i)).toISOString().slice(0, 10), String(i)),
    );
    const { provider } = setup([seriesAnswer('sh600000', { qfqday: rows })]);
    const bars = await provider.fetchTencentKlines(day('1.600000'));
    expect(bars).toHaveLength(320);
    expect(bars[319]!.close).toBe(399);
  });
});

describe('quote snapshot', () => {
  function quoteList(overrides: Record<number, unknown> = {}, length = 50): unknown[] {
    const list: unknown[] = Array.from({ length }, () => '');
    Object.assign(list, {
      1: ' 浦发银行 ',
      2: '600000',
      3: '9.48',
      4: '9.18',
      5: '9.22',
      6: '1474848',
      31: '0.30',
      32: '3.27',
      33: '9.49',
      34: '9.16',
      37: '52.5',
      38: '0.50',
      43: '3.59',
    });
    Object.assign(list, overrides);
    list.length = length;
    return list;
  }
  const quoteAnswer = (list: unknown[]) => seriesAnswer('sh600000', { qt: { sh600000: list } });

  it('maps the list positions and asks a one-bar daily series', async () => {
    const { provider, calls } = setup([quoteAnswer(quoteList())]);
    expect(await provider.fetchTencentQuote('1.600000', { priority: 'low' })).toEqual({
      secid: '1.600000',
      ticker: '600000',
      name: '浦发银行',
      decimal: 2,
      price: 9.48,
      open: 9.22,
      high: 9.49,
      low: 9.16,
      lastClose: 9.18,
      changeAmount: 0.3,
      changePct: 0.0327,
      turnoverRate: 0.005,
      amplitude: 0.0359,
      volume: 1474848,
      turnover: 525000,
    });
    expect(calls).toEqual([
      {
        url: 'https://p.test/ifzqgtimg/appstock/app/fqkline/get?param=sh600000,day,,,1,qfq',
        options: { priority: 'low', label: '腾讯快照' },
      },
    ]);
  });

  it.each([
    ['12.345', 3],
    ['12', 2],
    ['12.', 2],
    ['12.5', 1],
  ])('price text %s has %i decimals', async (price, decimal) => {
    const { provider } = setup([quoteAnswer(quoteList({ 3: price }))]);
    expect((await provider.fetchTencentQuote('1.600000')).decimal).toBe(decimal);
  });

  it('treats missing and non-numeric entries as null, volume and amount as 0', async () => {
    const list = quoteList({ 6: '-', 31: '', 32: 'x' }, 36);
    const quote = await setup([quoteAnswer(list)]).provider.fetchTencentQuote('1.600000');
    expect(quote).toMatchObject({
      volume: 0,
      turnover: 0,
      changeAmount: null,
      changePct: null,
      turnoverRate: null,
      amplitude: null,
    });
  });

  it('fails on a list that is too short, and moves on from answers without the list', async () => {
    const short = setup([quoteAnswer(quoteList({}, 34))]);
    await expect(short.provider.fetchTencentQuote('1.600000')).rejects.toMatchObject({
      message: '腾讯行情快照暂无数据',
      isDataError: true,
    });
    const missing = setup([
      seriesAnswer('sh600000', { qt: { sh600000: 'no' } }),
      quoteAnswer(quoteList()),
    ]);
    expect((await missing.provider.fetchTencentQuote('1.600000')).price).toBe(9.48);
    expect(missing.calls).toHaveLength(2);
  });
});

describe('isFailover', () => {
  it.each([
    [{ isSourceUnsupported: true }, true],
    [{ isNetworkError: true }, true],
    [{ isDataError: true }, true],
    [{ isHttpError: true, status: 502 }, true],
    [{ isHttpError: true, status: 404 }, false],
    [{ isNetworkError: false, cause: { isDataError: true } }, true],
    [{ cause: { cause: { isHttpError: true, status: 500 } } }, true],
    [{ cause: { message: 'x' } }, false],
    [new Error('行情快照暂无数据'), false],
    ['text', false],
    [null, false],
  ])('%o → %s', (error, expected) => {
    expect(isFailover(error)).toBe(expected);
  });

  it('stops on a cause that points back at itself', () => {
    const error: Record<string, unknown> = { message: 'loop' };
    error.cause = error;
    expect(isFailover(error)).toBe(false);
  });
});
