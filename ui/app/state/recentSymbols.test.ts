import { describe, expect, it } from 'vitest';
import type { Security } from '../../data/types';
import { createMemoryStore, readRecord } from './keyValueStore';
import {
  createRecentSymbols,
  listRecentSymbols,
  normalizeSecurity,
  readRecentSymbols,
} from './recentSymbols';
import { createThrowingStore } from './testStores';

const KEY = 'korvane.recentSymbols.v1';

function security(ticker: string, secid: string, name = ticker): Security {
  return normalizeSecurity({ ticker, secid, name }) as Security;
}

describe('normalizeSecurity', () => {
  it.each([
    [
      'a full search record',
      {
        ticker: '510300',
        secid: '1.510300',
        name: '沪深300ETF',
        pinyin: 'HS300ETF',
        kind: 'ETF',
        exchange: 'SZ',
      },
      {
        ticker: '510300',
        secid: '1.510300',
        name: '沪深300ETF',
        pinyin: 'HS300ETF',
        kind: 'ETF',
        exchange: 'SH',
      },
    ],
    [
      'a bare ticker record: secid derived, name the ticker, kind 股票',
      { ticker: ' 600000 ' },
      {
        ticker: '600000',
        secid: '1.600000',
        name: '600000',
        pinyin: '',
        kind: '股票',
        exchange: 'SH',
      },
    ],
    [
      'an index with its explicit secid',
      { ticker: '000001', secid: ' 1.000001 ', name: '上证指数', kind: '指数' },
      {
        ticker: '000001',
        secid: '1.000001',
        name: '上证指数',
        pinyin: '',
        kind: '指数',
        exchange: 'SH',
      },
    ],
    [
      'an invalid secid, an empty kind and "etf" in the name',
      { ticker: '159915', secid: '2.159915', name: '创业板etf', kind: '' },
      {
        ticker: '159915',
        secid: '0.159915',
        name: '创业板etf',
        pinyin: '',
        kind: 'ETF',
        exchange: 'SZ',
      },
    ],
    [
      'a kind outside the three and a blank name',
      { ticker: '000002', name: '  ', kind: '债券', pinyin: 7 },
      {
        ticker: '000002',
        secid: '0.000002',
        name: '000002',
        pinyin: '',
        kind: '股票',
        exchange: 'SZ',
      },
    ],
  ])('completes %s', (_, input, expected) => {
    expect(normalizeSecurity(input)).toEqual(expected);
  });

  it.each([[{ ticker: '12345' }], [{ secid: '1.600000' }], ['600000'], [null]])(
    'refuses %j',
    (input) => {
      expect(normalizeSecurity(input)).toBeUndefined();
    },
  );
});

describe('readRecentSymbols', () => {
  it.each([
    ['absent', undefined, []],
    ['not JSON', '[', []],
    ['not a list', '{"ticker":"600000"}', []],
    [
      'a list with invalid elements',
      JSON.stringify([{ ticker: '600000' }, '600036', { ticker: 'x' }]),
      [security('600000', '')],
    ],
  ])('reads a stored value that is %s', (_, stored, expected) => {
    expect(
      readRecentSymbols(createMemoryStore(stored === undefined ? {} : { [KEY]: stored })),
    ).toEqual(expected);
  });
});

describe('createRecentSymbols', () => {
  it('puts a remembered security first, once by secid, keeping eight', () => {
    const kv = createMemoryStore();
    const recent = createRecentSymbols(kv);
    const tickers = [
      '600000',
      '600001',
      '600002',
      '600003',
      '600004',
      '600005',
      '600006',
      '600007',
      '600008',
    ];
    for (const ticker of tickers) recent.remember({ ticker });
    recent.remember({ ticker: '600004', name: '新名称' });
    expect(recent.list().map((s) => s.ticker)).toEqual([
      '600004',
      '600008',
      '600007',
      '600006',
      '600005',
      '600003',
      '600002',
      '600001',
    ]);
    expect(recent.list()[0]?.name).toBe('新名称');
    expect(readRecentSymbols(kv)).toEqual(recent.list());
  });

  it('tells two securities apart by secid, not ticker', () => {
    const recent = createRecentSymbols(createMemoryStore());
    recent.remember({ ticker: '000001', secid: '1.000001', name: '上证指数' });
    recent.remember({ ticker: '000001', name: '平安银行' });
    expect(recent.list().map((s) => s.secid)).toEqual(['0.000001', '1.000001']);
  });

  it('ignores an invalid record without writing', () => {
    const kv = createMemoryStore();
    createRecentSymbols(kv).remember({ ticker: '1234' });
    expect(readRecord(kv, KEY, 'nothing written')).toBe('nothing written');
  });

  it('round-trips: a new start reads back what was remembered', () => {
    const kv = createMemoryStore();
    const first = createRecentSymbols(kv);
    first.remember({
      ticker: '510300',
      secid: '1.510300',
      name: '沪深300ETF',
      pinyin: 'HS300ETF',
      kind: 'ETF',
    });
    first.remember({ ticker: '399006', secid: '0.399006', name: '创业板指', kind: '指数' });
    expect(createRecentSymbols(kv).list()).toEqual(first.list());
  });

  it('keeps working in memory when the store is unavailable', () => {
    const recent = createRecentSymbols(createThrowingStore());
    recent.remember({ ticker: '600519' });
    expect(recent.list().map((s) => s.ticker)).toEqual(['600519']);
  });
});

describe('listRecentSymbols', () => {
  it('gives the recent ones, then the default indices, then the watchlist, once each by secid', () => {
    const recent = [
      security('600519', '1.600519', '贵州茅台'),
      security('399001', '0.399001', '深证成指'),
    ];
    const watchlist = [
      { ticker: '000300', name: '沪深300', secid: '1.000300' },
      { ticker: '159915', name: '' },
    ];
    const listed = listRecentSymbols(recent, watchlist, 12);
    expect(listed.map((s) => s.secid)).toEqual([
      '1.600519',
      '0.399001',
      '1.000001',
      '0.399006',
      '1.000688',
      '1.000300',
      '1.000016',
      '1.000905',
      '1.000852',
      '0.159915',
    ]);
    expect(listed[2]).toMatchObject({ name: '上证指数', kind: '指数', exchange: 'SH' });
    expect(listed[9]).toMatchObject({ name: '159915', kind: '股票' });
  });

  it('cuts the list at the limit, ten by default', () => {
    const watchlist = ['600000', '600001', '600002'].map((ticker) => ({ ticker, name: '' }));
    expect(listRecentSymbols([], watchlist)).toHaveLength(10);
    expect(listRecentSymbols([], watchlist, 3).map((s) => s.ticker)).toEqual([
      '000001',
      '399001',
      '399006',
    ]);
  });
});
