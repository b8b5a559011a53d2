import { describe, expect, it, vi } from 'vitest';
import {
  dateKey,
  exchangeOf,
  fetchEastmoneyKlines,
  fetchEastmoneyQuote,
  isSecid,
  parseServiceDateTime,
  toSecid,
} from './eastmoney';
import type { RequestJson } from './request';

const answering = (answer: unknown) => vi.fn<RequestJson>(async () => answer);

describe('secid rules', () => {
  it.each([
    ['1.600000', true],
    ['0.000001', true],
    ['1.60000', false],
    ['3.600000', false],
    ['100.HSI', false],
    ['1.600000A', false],
    [' 1.600000', false],
    ['1.６00000', false],
    [600000, false],
  ])('isSecid(%j) is %s', (text, expected) => {
    expect(isSecid(text)).toBe(expected);
  });

  it.each([
    { ticker: '600000', secid: undefined, expected: '1.600000' },
    { ticker: '510300', secid: undefined, expected: '1.510300' },
    { ticker: '900901', secid: undefined, expected: '1.900901' },
    { ticker: '000001', secid: undefined, expected: '0.000001' },
    { ticker: '159920', secid: undefined, expected: '0.159920' },
    { ticker: ' 600000 ', secid: null, expected: '1.600000' },
    { ticker: '000001', secid: '1.000001', expected: '1.000001' },
    { ticker: '000001', secid: '  1.000001 ', expected: '1.000001' },
    { ticker: '000001', secid: '2.000001', expected: '0.000001' },
  ])('toSecid($ticker, $secid) is $expected', ({ ticker, secid, expected }) => {
    expect(toSecid(ticker, secid)).toBe(expected);
  });

  it.each([
    ['1.600000', 'SH'],
    ['0.000001', 'SZ'],
    ['100.HSI', 'SZ'],
  ])('exchangeOf(%s) is %s', (secid, expected) => {
    expect(exchangeOf(secid)).toBe(expected);
  });
});

describe('dates', () => {
  it.each([
    { date: [2024, 2, 1, 15, 0], offset: -1, key: '20240229' },
    { date: [2024, 2, 1, 0, 0], offset: 0, key: '20240301' },
    { date: [2023, 11, 31, 23, 59], offset: 1, key: '20240101' },
  ])('dateKey of $date with offset $offset is $key', ({ date, offset, key }) => {
    const [y, mo, d, h, mi] = date as [number, number, number, number, number];
    expect(dateKey(new Date(y, mo, d, h, mi).getTime(), offset)).toBe(key);
  });

  it.each([
    { text: '2024-01-02', expected: new Date(2024, 0, 2).getTime() },
    { text: '2024-01-02 09:35', expected: new Date(2024, 0, 2, 9, 35).getTime() },
    { text: '2024', expected: new Date(2024, 0, 1).getTime() },
    { text: 'not a date', expected: NaN },
  ])('reads "$text" as local time', ({ text, expected }) => {
    expect(parseServiceDateTime(text)).toBe(expected);
  });
});

describe('K-lines', () => {
  it('asks the history host with the columns, period, adjustment, end and limit', async () => {
    const requestJson = answering({ data: { klines: [] } });
    await fetchEastmoneyKlines({ secid: '1.600000', klt: 101 }, { priority: 'high' }, requestJson);
    await fetchEastmoneyKlines(
      { secid: '0.000001', klt: 5, fqt: 0, limit: 3, end: '20240102' },
      {},
      requestJson,
    );
    expect(requestJson.mock.calls).toEqual([
      [
        'https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61&klt=101&fqt=1&end=20500101&lmt=320',
        { priority: 'high', label: 'K线' },
      ],
      [
        'https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=0.000001&fields1=f1,f2,f3,f4,f5,f6&fields2=f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61&klt=5&fqt=0&end=20240102&lmt=3',
        { label: 'K线' },
      ],
    ]);
  });

  it('keeps the first of duplicate times, sorts ascending and drops lines without open or close', async () => {
    const lines = [
      '2024-01-03,6.11,6.18,6.28,6.10,842743,542829495.00,2.96,1.64,0.10,1.03',
      '2024-01-02 09:35,1,2,3,0.5,10,100,0,0,0,0',
      '2024-01-03,9,9,9,9,9,9,0,0,0,0',
      '2024-01-01,-,6,6,6,1,1,0,0,0,0',
      '2024-01-01,6,-,6,6,1,1,0,0,0,0',
      'garbage,1,1,1,1,1,1',
      42,
    ];
    const bars = await fetchEastmoneyKlines(
      { secid: '1.601872', klt: 101 },
      {},
      answering({ data: { klines: lines } }),
    );
    expect(bars).toEqual([
      {
        timestamp: new Date(2024, 0, 2, 9, 35).getTime(),
        open: 1,
        high: 3,
        low: 0.5,
        close: 2,
        volume: 10,
        turnover: 100,
      },
      {
        timestamp: new Date(2024, 0, 3).getTime(),
        open: 6.11,
        high: 6.28,
        low: 6.1,
        close: 6.18,
        volume: 842743,
        turnover: 542829495,
      },
    ]);
  });

  it.each([{ data: null }, { data: {} }, { rc: 102 }, null])(
    'gives no bars for %j',
    async (answer) => {
      await expect(
        fetchEastmoneyKlines({ secid: '1.999999', klt: 101 }, {}, answering(answer)),
      ).resolves.toEqual([]);
    },
  );

  it('passes pipeline errors through unchanged', async () => {
    const failure = Object.assign(new Error('K线接口 HTTP 404'), {
      isHttpError: true,
      status: 404,
    });
    const requestJson = vi.fn<RequestJson>(async () => Promise.reject(failure));
    await expect(
      fetchEastmoneyKlines({ secid: '1.600000', klt: 101 }, {}, requestJson),
    ).rejects.toBe(failure);
  });
});

describe('quote snapshot', () => {
  const full = {
    f43: 1234,
    f44: 1300,
    f45: 1200,
    f46: 1210,
    f47: 842743,
    f48: 542829495.0,
    f57: '510300',
    f58: '沪深300ETF',
    f59: 3,
    f60: 1220,
    f86: 1694577600,
    f168: 103,
    f169: 14,
    f170: -123,
    f171: 82,
  };

  it('asks the real-time host and scales prices by the decimals', async () => {
    const requestJson = answering({ rc: 0, data: full });
    const quote = await fetchEastmoneyQuote('1.510300', { retries: 1 }, requestJson);
    expect(requestJson).toHaveBeenCalledWith(
      'https://push2.eastmoney.com/api/qt/stock/get?secid=1.510300&fields=f43,f44,f45,f46,f47,f48,f57,f58,f59,f60,f86,f168,f169,f170,f171',
      { retries: 1, label: '行情快照' },
    );
    expect(quote).toEqual({
      secid: '1.510300',
      ticker: '510300',
      name: '沪深300ETF',
      decimal: 3,
      price: 1.234,
      high: 1.3,
      low: 1.2,
      open: 1.21,
      lastClose: 1.22,
      changeAmount: 0.014,
      changePct: -0.0123,
      turnoverRate: 0.0103,
      amplitude: 0.0082,
      volume: 842743,
      turnover: 542829495,
    });
  });

  it('gives null for "-" prices and rates, 0 for volume and amount, raw integers without decimals', async () => {
    const answer = {
      data: { ...full, f59: undefined, f43: '-', f168: '-', f47: '-', f48: null, f170: 21 },
    };
    const quote = await fetchEastmoneyQuote('100.HSI', {}, answering(answer));
    expect(quote).toMatchObject({
      secid: '100.HSI',
      decimal: 0,
      price: null,
      high: 1300,
      turnoverRate: null,
      volume: 0,
      turnover: 0,
      changePct: 0.0021,
    });
  });

  it.each([{ data: null }, { rc: 102 }, null])(
    'fails without data for %j, with no source flags',
    async (answer) => {
      const error: Error = await fetchEastmoneyQuote('1.999999', {}, answering(answer)).then(
        () => new Error('expected a failure'),
        (e: unknown) => e as Error,
      );
      expect(error).toBeInstanceOf(Error);
      expect(error.message).toBe('行情快照暂无数据');
      for (const flag of ['isNetworkError', 'isDataError', 'isHttpError', 'isSourceUnsupported']) {
        expect(flag in error).toBe(false);
      }
    },
  );
});
