import { describe, expect, it, vi } from 'vitest';
import type { OrderBookPayload, TradesPayload } from '../../data/gatewayRequests';
import { completeBook, emptyBook, type Trade } from '../../data/orderBook';
import type { QuoteSnapshot } from '../../data/types';
import {
  bookTexts,
  createMarketDepth,
  tradeTexts,
  type BookTexts,
  type TradeRowTexts,
} from './marketDepth';

const level = (price: number, volume: number) => ({ price, volume });

function bookOf(): OrderBookPayload {
  return completeBook({
    secid: '0.000001',
    bids: [level(10.01, 100), level(10, 50), null, null, null],
    asks: [level(10.02, 200), null, level(10.05, 20), null, null],
    outerVolume: 12_345,
    innerVolume: 800,
    previousClose: 10,
    decimal: 2,
  });
}

describe('book texts', () => {
  it('lists 卖五…卖一 above 买一…买五, coloured against the previous close, bars against the largest level', () => {
    const texts = bookTexts(bookOf(), { previousClose: 10.02, decimals: 2 });
    expect(texts.rows.map((r) => [r.label, r.price, r.volume, r.change, r.barPercent])).toEqual([
      ['卖五', '--', '--', 'flat', 0],
      ['卖四', '--', '--', 'flat', 0],
      ['卖三', '10.05', '20', 'up', 10],
      ['卖二', '--', '--', 'flat', 0],
      ['卖一', '10.02', '200', 'flat', 100],
      ['买一', '10.01', '100', 'down', 50],
      ['买二', '10.00', '50', 'down', 25],
      ['买三', '--', '--', 'flat', 0],
      ['买四', '--', '--', 'flat', 0],
      ['买五', '--', '--', 'flat', 0],
    ]);
    expect(texts).toMatchObject({ outer: '1.23万手', inner: '800手', empty: false });
    // (150 - 220) / 370
    expect(texts.ratio).toBe('-18.92%');
    expect(texts.ratioChange).toBe('down');
  });

  it('no answer or an empty book shows "--" everywhere and says so', () => {
    for (const book of [null, emptyBook('0.000001')]) {
      const texts = bookTexts(book, { previousClose: null, decimals: 2 });
      expect(texts.rows.every((r) => r.price === '--' && r.volume === '--')).toBe(true);
      expect([texts.outer, texts.inner, texts.ratio, texts.empty]).toEqual([
        '--',
        '--',
        '--',
        true,
      ]);
    }
  });
});

describe('trade texts', () => {
  it('the latest twenty, B and S coloured, prices against the previous close', () => {
    const trades: Trade[] = Array.from({ length: 25 }, (_, i) => ({
      time: `10:00:${String(i).padStart(2, '0')}`,
      price: 10 + (i % 3) / 100,
      volume: 12_000 + i,
      direction: (['buy', 'sell', 'neutral'] as const)[i % 3]!,
    }));
    const rows = tradeTexts(trades, { previousClose: 10.01, decimals: 2 });
    expect(rows).toHaveLength(20);
    expect(rows[0]).toEqual({
      time: '10:00:05',
      price: '10.02',
      volume: '1.20万',
      change: 'up',
      side: '',
      sideChange: 'flat',
    });
    expect(rows.slice(1, 3).map((r) => [r.side, r.sideChange, r.change])).toEqual([
      ['B', 'up', 'down'],
      ['S', 'down', 'flat'],
    ]);
  });
});

function harness() {
  let secid: string | null = '0.000001';
  let shown = true;
  const books: ((value: OrderBookPayload) => void)[] = [];
  const fetchOrderBook = vi.fn(
    () => new Promise<OrderBookPayload>((resolve) => books.push(resolve)),
  );
  const fetchTrades = vi.fn(
    async (id: string): Promise<TradesPayload> => ({
      secid: id,
      trades: [{ time: '10:00:00', price: 10.02, volume: 5, direction: 'buy' }],
    }),
  );
  const rendered: { book: BookTexts[]; trades: (readonly TradeRowTexts[])[] } = {
    book: [],
    trades: [],
  };
  const depth = createMarketDepth({
    view: {
      renderBook: (texts) => rendered.book.push(texts),
      renderTrades: (rows) => rendered.trades.push(rows),
    },
    activeSecid: () => secid,
    isShown: () => shown,
    fetchOrderBook,
    fetchTrades,
  });
  return {
    depth,
    rendered,
    fetchOrderBook,
    fetchTrades,
    answerBook: (book: OrderBookPayload) => books.shift()!(book),
    setSecid: (id: string | null) => (secid = id),
    setShown: (value: boolean) => (shown = value),
  };
}

const quote = { secid: '0.000001', lastClose: 10, decimal: 2 } as QuoteSnapshot;

describe('refreshing the book and trades', () => {
  it('asks once per poll for each, only while the tab shows, and never twice at once', async () => {
    const h = harness();
    h.setShown(false);
    h.depth.quoteArrived(quote);
    expect(h.fetchOrderBook).not.toHaveBeenCalled();
    h.setShown(true);
    h.depth.quoteArrived(quote);
    const second = h.depth.refresh();
    expect(h.fetchOrderBook).toHaveBeenCalledTimes(1);
    expect(h.fetchTrades).toHaveBeenCalledWith('0.000001', 20, { retries: 0 });
    h.answerBook(bookOf());
    await second;
    await vi.waitFor(() => expect(h.rendered.book).toHaveLength(1));
    expect(h.rendered.trades[0]![0]).toMatchObject({ side: 'B', change: 'up' });
  });

  it('drops an answer for a security the cell has left; a failure shows the empty state', async () => {
    const h = harness();
    const first = h.depth.refresh();
    h.setSecid('1.600000');
    h.answerBook(bookOf());
    await first;
    expect(h.rendered.book).toHaveLength(0);

    h.fetchOrderBook.mockRejectedValueOnce(new Error('down'));
    h.fetchTrades.mockRejectedValueOnce(new Error('down'));
    await h.depth.refresh();
    expect(h.rendered.book[0]!.rows.every((r) => r.price === '--')).toBe(true);
    expect(h.rendered.trades[0]).toEqual([]);
  });
});
