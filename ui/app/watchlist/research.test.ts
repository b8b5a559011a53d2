import { describe, expect, it } from 'vitest';
import type { NewsResult } from '../../data/news';
import type { QuoteSnapshot, Security } from '../../data/types';
import type { GridCell } from '../cellContract';
import { nearestBar } from './dataWindow';
import type { Grid } from '../grid';
import { createTickerRenderer, type Tick } from '../marketTicker/marketTicker';
import { quotePanelTexts } from './quotePanel';
import { createResearch, type ResearchDeps, type ResearchView } from './research';
import { createMemoryStore } from '../state/keyValueStore';
import { createWatchlistStore } from '../state/watchlistStore';

const quote = (secid: string, name: string, price = 10): QuoteSnapshot => ({
  secid,
  ticker: secid.slice(2),
  name,
  decimal: 2,
  price,
  open: 9.8,
  high: 10.2,
  low: 9.7,
  lastClose: 9.9,
  changeAmount: 0.1,
  changePct: 0.0101,
  turnoverRate: 0.012,
  amplitude: 0.05,
  volume: 702_300,
  turnover: 124_246_000_000,
});

function fakeCell(ticker: string, secid: string) {
  const log: string[] = [];
  const cell = {
    state: { ticker, secid, name: '', decimal: 2, period: 'day' },
    log,
    fail: false,
    async setSymbol(next: string, id?: string) {
      log.push(`setSymbol ${next} ${id ?? ''}`);
      if (cell.fail) throw new Error('找不到标的');
      cell.state.ticker = next;
      cell.state.secid = id ?? '';
    },
  };
  return cell;
}

function setup(list: unknown[] = [], overrides: Partial<ResearchDeps> = {}) {
  const log: string[] = [];
  const rendered: { rows: string[][]; tips: string[]; news: (NewsResult | 'empty')[] } = {
    rows: [],
    tips: [],
    news: [],
  };
  const view: ResearchView = {
    renderWatchlist: (rows) =>
      void rendered.rows.push(
        rows.map((r) => `${r.secid} ${r.name} ${r.price} ${r.shown ? 'shown' : ''}`.trim()),
      ),
    setCount: () => undefined,
    setTip: (text) => void rendered.tips.push(text),
    clearInput: () => void log.push('clear'),
    renderSuggestions: () => undefined,
    resetQuoteHeader: (header) => void log.push(`header ${header.code}`),
    renderQuote: () => undefined,
    showNewsEmpty: () => void rendered.news.push('empty'),
    renderNews: (result) => void rendered.news.push(result),
    renderDataWindow: () => undefined,
    cellLabels: () => ({ source: '', updated: '' }),
  };
  const store = createWatchlistStore(
    createMemoryStore({ 'korvane.watchlist.v1': JSON.stringify(list) }),
  );
  const cells = [fakeCell('600519', '1.600519')];
  let time = 0;
  const grid = {
    activeCell: () => cells[0] as unknown as GridCell,
    activeSlot: () => 0,
    slots: () => cells.map((_, i) => i),
    cellAt: (slot: number) => cells[slot] as unknown as GridCell,
    assignSymbol: (slot: number, ticker: string, secid?: string) =>
      void log.push(`assign ${slot} ${ticker} ${secid ?? ''}`),
  } as unknown as Grid;
  const quoteCalls: { secids: readonly string[]; freshness: number; options: unknown }[] = [];
  let quotesAnswer: (secids: readonly string[]) => QuoteSnapshot[] = (secids) =>
    secids.map((id) => quote(id, `名${id}`));
  const newsCalls: string[] = [];
  const research = createResearch({
    view,
    store: () => store,
    grid: () => grid,
    pollMs: () => 3000,
    getQuotes: async (secids, freshness, options) => {
      quoteCalls.push({ secids, freshness, options });
      return quotesAnswer(secids);
    },
    resolveSecurity: async (ticker) => ({
      ticker,
      secid: `1.${ticker}`,
      name: '贵州茅台',
      decimal: 2,
    }),
    fetchNews: async (secid) => {
      newsCalls.push(secid);
      return { source: '腾讯', items: [{ title: secid, time: '', date: '', url: '', tag: '' }] };
    },
    lookupSecurities: () => () => undefined,
    rememberSecurities: (securities: readonly Partial<Security>[]) =>
      void log.push(`remember ${securities.length}`),
    refreshActiveQuote: async (force) => void log.push(`activeQuote ${force}`),
    isMobile: () => false,
    closeMobileSheet: () => void log.push('closeSheet'),
    now: () => time,
    random: () => 0,
    ...overrides,
  });
  return {
    research,
    store,
    cells,
    log,
    rendered,
    quoteCalls,
    newsCalls,
    advance: (ms: number) => void (time += ms),
    answerQuotes: (fn: typeof quotesAnswer) => void (quotesAnswer = fn),
  };
}

describe('watchlist quotes', () => {
  it('asks once per secid in one batch, stores and renames, and marks rows shown in a cell', async () => {
    const t = setup([
      { ticker: '600519', name: '' },
      { ticker: '000001', name: '上证', secid: '1.000001' },
      { ticker: '600519', name: '茅台', secid: '1.600519' },
    ]);
    await t.research.refreshWatchlistQuotes();
    expect(t.quoteCalls).toEqual([
      { secids: ['1.000001', '1.600519'], freshness: 2750, options: { timeout: 6000, retries: 1 } },
    ]);
    // The first entry that matches ticker and secid takes the name.
    expect(t.store.listWatchlist().map((e) => e.name)).toEqual([
      '名1.600519',
      '名1.000001',
      '茅台',
    ]);
    expect(t.rendered.rows.at(-1)).toEqual([
      '1.600519 名1.600519 10.00 shown',
      '1.000001 名1.000001 10.00',
      '1.600519 名1.600519 10.00 shown',
    ]);
  });

  it('keeps the last values after a failed cycle and pauses the polls, not the forced refreshes', async () => {
    const t = setup([{ ticker: '600519', secid: '1.600519' }]);
    await t.research.refreshWatchlistQuotes();
    t.answerQuotes(() => []);
    await t.research.refreshWatchlistQuotes();
    expect(t.rendered.rows.at(-1)).toEqual(['1.600519 名1.600519 10.00 shown']);
    const asked = t.quoteCalls.length;
    t.advance(4999);
    await t.research.refreshWatchlistQuotes();
    expect(t.quoteCalls).toHaveLength(asked);
    await t.research.refreshWatchlistQuotes(true);
    expect(t.quoteCalls).toHaveLength(asked + 1);
    t.answerQuotes((ids) => ids.map((id) => quote(id, '贵州茅台', 11)));
    t.advance(10_001);
    await t.research.refreshWatchlistQuotes();
    expect(t.rendered.rows.at(-1)).toEqual(['1.600519 贵州茅台 11.00 shown']);
  });
});

describe('news refresh', () => {
  it('loads a security once per five minutes, anew on every switch, and drops late answers', async () => {
    const t = setup();
    await t.research.refreshNews();
    await t.research.refreshNews();
    expect(t.newsCalls).toEqual(['1.600519']);
    t.cells[0]!.state.secid = '0.000001';
    await t.research.refreshNews();
    t.cells[0]!.state.secid = '1.600519';
    await t.research.refreshNews();
    expect(t.newsCalls).toEqual(['1.600519', '0.000001', '1.600519']);
    t.advance(300_000);
    await t.research.refreshNews();
    expect(t.newsCalls).toHaveLength(4);
    expect(t.rendered.news.filter((n) => n === 'empty')).toHaveLength(3);
  });

  it('shows the empty state when the news load fails or arrives late', async () => {
    let release: (value: NewsResult) => void = () => undefined;
    const t = setup([], {
      fetchNews: (secid) =>
        secid === '1.600519'
          ? new Promise((resolve) => (release = resolve))
          : Promise.reject(new Error('x')),
    });
    const late = t.research.refreshNews();
    t.cells[0]!.state.secid = '0.000001';
    await t.research.refreshNews();
    release({ source: '腾讯', items: [] });
    await late;
    expect(t.rendered.news).toEqual(['empty', 'empty', { source: '', items: [] }]);
  });
});

describe('showing a security and adding', () => {
  it('records the slot, loads the cell, forces the quote and re-renders; bad codes are ignored', async () => {
    const t = setup();
    await t.research.switchActiveSymbol('60051');
    expect(t.log).toEqual([]);
    t.cells[0]!.fail = true;
    await t.research.switchActiveSymbol(' 000001 ', '0.000001');
    expect(t.log).toEqual(['assign 0 000001 0.000001', 'activeQuote true']);
    expect(t.cells[0]!.log).toEqual(['setSymbol 000001 0.000001']);
    expect(t.rendered.rows).toHaveLength(1);
  });

  it('adds by code with the form messages', async () => {
    const t = setup([{ ticker: '600519', name: '', secid: '1.600519' }]);
    t.answerQuotes(() => []);
    await t.research.addByCode('60051');
    await t.research.addByCode('600036 ');
    await t.research.addByCode('600519');
    expect(t.rendered.tips).toEqual([
      '请输入 6 位代码',
      '查询中…',
      '已添加 贵州茅台',
      '查询中…',
      '已在自选中',
    ]);
    expect(t.store.listWatchlist().map((e) => e.name)).toEqual(['贵州茅台', '贵州茅台']);
    const failing = setup([], {
      resolveSecurity: () => Promise.reject(new Error('找不到标的 600000')),
    });
    await failing.research.addByCode('600000');
    expect(failing.rendered.tips.at(-1)).toBe('找不到标的 600000');
  });
});

describe('panel texts', () => {
  it('formats the quote panel', () => {
    const texts = quotePanelTexts(quote('0.000001', '平安银行'));
    expect([texts.code, texts.market, texts.name, texts.change]).toEqual([
      '000001',
      'SZ',
      '平安银行',
      'up',
    ]);
    expect(texts.fields).toMatchObject({
      'q-price': '10.00',
      'q-change': '+0.10',
      'q-pct': '+1.01%',
      'q-volume': '70.23万手',
      'q-amount': '1242.46亿',
      'q-turnover': '1.20%',
    });
  });

  it('picks the earlier bar when the crosshair is exactly between two', () => {
    const bars = [0, 10, 20].map((timestamp) => ({
      timestamp,
      open: 1,
      high: 1,
      low: 1,
      close: timestamp,
      volume: 1,
    }));
    expect([
      nearestBar(bars, 5)?.timestamp,
      nearestBar(bars, 6)?.timestamp,
      nearestBar(bars)?.timestamp,
    ]).toEqual([0, 10, 20]);
    expect(nearestBar([], 5)).toBeUndefined();
  });

  it('rebuilds the ticker strip only when the order of instruments changes', () => {
    const calls: string[] = [];
    const render = createTickerRenderer({
      hasTrack: () => true,
      rebuild: (ticks: readonly Tick[]) =>
        void calls.push(`rebuild ${ticks.map((t) => t.key).join()}`),
      update: (ticks: readonly Tick[]) =>
        void calls.push(`update ${ticks.map((t) => t.price).join()}`),
    });
    const entry = (key: string, price: number | null, open: boolean) => ({
      key,
      label: key,
      name: key,
      secid: '1.000001',
      group: 'A股',
      session: { open, label: open ? ('盘中' as const) : ('休市' as const) },
      quote: price === null ? null : quote('1.000001', 'x', price),
    });
    render([]);
    render([entry('sh', 1, true), entry('hk', null, false)]);
    render([entry('sh', 2, true), entry('hk', 3, false)]);
    render([entry('hk', 3, true), entry('sh', 2, false)]);
    expect(calls).toEqual([
      'rebuild sh,hk',
      'update 1.00,--',
      'update 2.00,3.00',
      'rebuild hk,sh',
      'update 3.00,2.00',
    ]);
  });
});
