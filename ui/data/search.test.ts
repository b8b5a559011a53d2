import { describe, expect, it } from 'vitest';
import {
  clampSearchLimit,
  createSecuritySearch,
  parseSuggestions,
  rankSecurities,
  suggestionUrl,
} from './search';
import type { Security } from './types';

const entry = (fields: Record<string, string>) => ({
  Code: '600519',
  Name: '贵州茅台',
  PinYin: 'GZMT',
  QuoteID: '1.600519',
  SecurityTypeName: '沪A',
  Classify: 'AStock',
  ...fields,
});

const sec = (ticker: string, name: string, pinyin = ''): Security => ({
  ticker,
  secid: `1.${ticker}`,
  name,
  pinyin,
  kind: '股票',
  exchange: 'SH',
});

describe('suggestion answers', () => {
  it.each([
    ['JSONP text', 'jQuery1(...)', []],
    ['no table', { Other: 1 }, []],
    ['empty table', { QuotationCodeTable: {} }, []],
    ['Data null', { QuotationCodeTable: { Data: null } }, []],
    ['Data not a list', { QuotationCodeTable: { Data: { 0: entry({}) } } }, []],
    ['null answer', null, []],
  ])('%s gives no results', (_name, answer, expected) => {
    expect(parseSuggestions(answer, 20)).toEqual(expected);
  });

  it('skips foreign ids, odd codes, empty names and repeats; trims; stops at the limit', () => {
    const answer = {
      QuotationCodeTable: {
        Data: [
          entry({ QuoteID: '116.00700', Code: '00700', Name: '腾讯控股' }),
          entry({ Code: '60051', QuoteID: '1.60051' }),
          entry({ Name: '  ' }),
          entry({ Code: ' 600519 ', Name: ' 贵州茅台 ', PinYin: ' GZMT ' }),
          entry({ Name: '贵州茅台重复' }),
          entry({
            Code: '510300',
            QuoteID: '1.510300',
            Name: '沪深300ETF',
            SecurityTypeName: '基金',
            PinYin: 'HS300ETF',
          }),
          entry({ Code: '000001', QuoteID: '0.000001', Name: '平安银行', SecurityTypeName: '深A' }),
        ],
      },
    };
    const parsed = parseSuggestions(answer, 20);
    expect(parsed.map((s) => [s.ticker, s.secid, s.name, s.pinyin, s.kind, s.exchange])).toEqual([
      ['600519', '1.600519', '贵州茅台', 'GZMT', '股票', 'SH'],
      ['510300', '1.510300', '沪深300ETF', 'HS300ETF', 'ETF', 'SH'],
      ['000001', '0.000001', '平安银行', 'GZMT', '股票', 'SZ'],
    ]);
    expect(parseSuggestions(answer, 2)).toHaveLength(2);
  });

  it.each([
    [{ Name: '黄金ETF', SecurityTypeName: '基金', Classify: 'Fund' }, 'ETF'],
    [{ Name: '上证指数', SecurityTypeName: '指数', Classify: 'Index' }, '指数'],
    [{ Name: '沪深300', SecurityTypeName: '', Classify: 'INDEX' }, '指数'],
    [{ SecurityTypeName: '', Classify: 'AStock' }, '股票'],
    [{ SecurityTypeName: '债券', Classify: 'Bond' }, '债券'],
    [{ SecurityTypeName: '', Classify: 'Bond' }, '其他'],
  ])('kind of %o is %s', (fields, kind) => {
    expect(parseSuggestions({ QuotationCodeTable: { Data: [entry(fields)] } }, 5)[0]?.kind).toBe(
      kind,
    );
  });
});

describe('ranking', () => {
  const list = [
    sec('000600', '建投能源', 'JTNY'),
    sec('600600', '青岛啤酒', 'QDPJ'),
    sec('600519', '贵州茅台', 'GZMT'),
    sec('601600', '中国铝业600', 'ZGLY'),
    sec('600000', '浦发银行', 'PFYH'),
  ];
  it.each([
    ['600', ['600600', '600519', '600000', '000600', '601600']],
    ['600519', ['600519']],
    ['gzmt', ['600519']],
    ['G Z', ['600519']],
    ['zm', ['600519']],
    ['茅台', ['600519']],
    ['青岛啤酒', ['600600']],
    ['nothing', []],
  ])('%s ranks %o', (text, tickers) => {
    expect(rankSecurities(list, text).map((s) => s.ticker)).toEqual(tickers);
  });

  it('keeps the answer order for an empty query and equal scores', () => {
    expect(rankSecurities(list, '  ')).toEqual(list);
    const same = [sec('600001', 'A'), sec('600002', 'B')];
    expect(rankSecurities(same, '600').map((s) => s.ticker)).toEqual(['600001', '600002']);
  });
});

describe('searchSecurities', () => {
  function setup(answer: unknown = { QuotationCodeTable: { Data: [entry({})] } }) {
    const urls: string[] = [];
    let time = 1_000;
    let fail = false;
    const search = createSecuritySearch({
      now: () => time,
      requestJson: async (url) => {
        urls.push(url);
        if (fail) throw Object.assign(new Error('证券搜索请求失败'), { isNetworkError: true });
        return answer;
      },
    });
    return {
      search,
      urls,
      advance: (ms: number) => void (time += ms),
      failNext: () => void (fail = true),
    };
  }

  it('asks nothing for empty or 41-character texts', async () => {
    const t = setup();
    expect(await t.search.searchSecurities('   ')).toEqual([]);
    expect(await t.search.searchSecurities('a'.repeat(41))).toEqual([]);
    expect(t.urls).toEqual([]);
  });

  it('builds the form query and caches per lower-cased text and limit for a minute', async () => {
    const t = setup();
    await Promise.all([
      t.search.searchSecurities(' GZMT ', 10),
      t.search.searchSecurities('gzmt', 10),
    ]);
    expect(t.urls).toEqual([suggestionUrl('GZMT', 10)]);
    expect(t.urls[0]).toBe(
      'https://searchapi.eastmoney.com/api/suggest/get?input=GZMT&type=14&token=5A0C7E19B24F6D83A1E0C95B7F3D2468&count=10',
    );
    expect(suggestionUrl('a b', 20)).toContain('input=a+b&');
    await t.search.searchSecurities('gzmt', 20);
    expect(t.urls).toHaveLength(2);
    t.advance(59_999);
    await t.search.searchSecurities('Gzmt', 10);
    expect(t.urls).toHaveLength(2);
    t.advance(1);
    expect((await t.search.searchSecurities('gzmt', 10))[0]?.name).toBe('贵州茅台');
    expect(t.urls).toHaveLength(3);
  });

  it('passes a failure to the caller without caching it', async () => {
    const t = setup();
    t.failNext();
    await expect(t.search.searchSecurities('gzmt')).rejects.toThrow('证券搜索');
    expect(t.urls).toHaveLength(1);
  });

  it('caches an unusable answer as an empty result', async () => {
    const t = setup('callback({})');
    expect(await t.search.searchSecurities('gzmt')).toEqual([]);
    expect(await t.search.searchSecurities('gzmt')).toEqual([]);
    expect(t.urls).toHaveLength(1);
  });

  it('takes a gateway answer ranked, and any gateway failure as no answer', async () => {
    const urls: string[] = [];
    let gatewayFails = false;
    const search = createSecuritySearch({
      requestJson: async (url) => (urls.push(url), { QuotationCodeTable: { Data: [entry({})] } }),
      gatewaySearch: async () => {
        if (gatewayFails) throw new Error('down');
        return [sec('000600', '建投能源'), sec('600600', '青岛啤酒')];
      },
    });
    expect((await search.searchSecurities('600600', 1)).map((s) => s.ticker)).toEqual(['600600']);
    gatewayFails = true;
    expect((await search.searchSecurities('gzmt')).map((s) => s.ticker)).toEqual(['600519']);
    expect(urls).toHaveLength(1);
  });

  it.each([
    [0, 20],
    [Number.NaN, 20],
    [-3, 1],
    [99, 30],
    [7.8, 7],
  ])('clamps the limit %s to %s', (limit, clamped) => {
    expect(clampSearchLimit(limit)).toBe(clamped);
  });
});
