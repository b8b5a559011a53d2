import { describe, expect, it } from 'vitest';
import {
  EASTMONEY_BOOK_FIELDS,
  parseEastmoneyBook,
  parseEastmoneyTrades,
  parseTencentBook,
  parseTencentTrades,
} from './orderBook';

describe('Eastmoney order book', () => {
  it('scales integer prices by f59 and reads empty levels as missing', () => {
    const book = parseEastmoneyBook('1.600519', {
      rc: 0,
      data: {
        f59: 2,
        f60: 150000,
        f19: 150349,
        f20: 12,
        f17: 150300,
        f18: 30,
        f15: '-',
        f16: '-',
        f13: 0,
        f14: 0,
        f11: 150100,
        f12: 0,
        f39: 150350,
        f40: 8,
        f37: 150388,
        f38: 5,
        f35: '-',
        f36: '-',
        f49: 23410,
        f161: 21877,
      },
    });
    expect(book.bids).toEqual([
      { price: 1503.49, volume: 12 },
      { price: 1503, volume: 30 },
      null,
      null,
      null,
    ]);
    expect(book.asks).toEqual([
      { price: 1503.5, volume: 8 },
      { price: 1503.88, volume: 5 },
      null,
      null,
      null,
    ]);
    expect(book).toMatchObject({
      secid: '1.600519',
      outerVolume: 23410,
      innerVolume: 21877,
      previousClose: 1500,
      decimal: 2,
      bidAskDiff: 29,
    });
    expect(book.bidAskRatio).toBeCloseTo(29 / 55, 10);
  });

  it('an ETF has three decimals; a closed security or no data is an empty book', () => {
    const etf = parseEastmoneyBook('1.510300', { data: { f59: 3, f19: 3912, f20: 100 } });
    expect(etf.bids[0]).toEqual({ price: 3.912, volume: 100 });
    for (const answer of [{ data: null }, { data: { f59: 2, f19: '-', f20: '-', f49: '-' } }]) {
      const book = parseEastmoneyBook('1.600000', answer);
      expect([...book.bids, ...book.asks].every((l) => l === null)).toBe(true);
      expect([book.bidAskRatio, book.bidAskDiff, book.outerVolume]).toEqual([null, null, null]);
    }
  });

  it('a price in yuan where an integer is expected (fltt answers) is a data error', () => {
    expect(() =>
      parseEastmoneyBook('1.600519', { data: { f59: 2, f19: 1503.49, f20: 12 } }),
    ).toThrow(expect.objectContaining({ message: '五档盘口价格格式异常', isDataError: true }));
  });

  it('asks for every field it reads', () => {
    const fields = EASTMONEY_BOOK_FIELDS.split(',');
    for (const f of [11, 12, 19, 20, 31, 32, 39, 40, 49, 59, 60, 161])
      expect(fields).toContain(`f${f}`);
    expect(fields).toHaveLength(24);
  });
});

// A Tencent quote list with the book at [7]…[28] and recent ticks at [29].
function tencentList(entries: Record<number, string>): string[] {
  const list = Array.from({ length: 50 }, () => '');
  for (const [index, value] of Object.entries(entries)) list[Number(index)] = value;
  return list;
}

describe('Tencent order book', () => {
  it('reads both sides from the quote list', () => {
    const book = parseTencentBook(
      '0.000001',
      tencentList({
        3: '12.34',
        4: '12.00',
        7: '5100',
        8: '4900',
        9: '12.33',
        10: '100',
        11: '12.32',
        12: '200',
        19: '12.34',
        20: '50',
        21: '12.35',
        22: '0',
      }),
    );
    expect(book.bids.slice(0, 3)).toEqual([
      { price: 12.33, volume: 100 },
      { price: 12.32, volume: 200 },
      null,
    ]);
    expect(book.asks.slice(0, 2)).toEqual([{ price: 12.34, volume: 50 }, null]);
    expect(book).toMatchObject({
      outerVolume: 5100,
      innerVolume: 4900,
      previousClose: 12,
      decimal: 2,
    });
    expect(book.bidAskDiff).toBe(250);
  });

  it('an index carries zeros in its book: every level missing', () => {
    const zeros: Record<number, string> = { 3: '3200.12', 4: '3190.00' };
    for (let i = 9; i <= 28; i += 1) zeros[i] = i % 2 === 1 ? '0.00' : '0';
    const book = parseTencentBook('1.000001', tencentList(zeros));
    expect([...book.bids, ...book.asks].every((l) => l === null)).toBe(true);
    expect(book.bidAskRatio).toBeNull();
  });
});

describe('trades', () => {
  it('Eastmoney details: oldest first, directions by code, the last `count`', () => {
    const answer = {
      data: {
        decimal: 2,
        details: [
          '09:25:00,1502.00,310,41,4',
          '09:30:03,1502.50,5,2,2',
          '09:30:06,1502.00,3,1,1',
          'bad line',
          '09:30:09,-,3,1,1',
          '09:30:12,1502.10,7,1,9',
        ],
      },
    };
    expect(parseEastmoneyTrades(answer, 20)).toEqual([
      { time: '09:25:00', price: 1502, volume: 310, direction: 'neutral' },
      { time: '09:30:03', price: 1502.5, volume: 5, direction: 'buy' },
      { time: '09:30:06', price: 1502, volume: 3, direction: 'sell' },
      { time: '09:30:12', price: 1502.1, volume: 7, direction: 'neutral' },
    ]);
    expect(parseEastmoneyTrades(answer, 2).map((t) => t.time)).toEqual(['09:30:06', '09:30:12']);
    expect(parseEastmoneyTrades({ data: null }, 20)).toEqual([]);
  });

  it('Tencent recent ticks: ordered by time whatever the listing order; empty entry is none', () => {
    const list = tencentList({
      29: '14:59:57/12.35/8/B/9880/1|14:59:51/12.34/3/S/3702/2|14:59:54/12.34/1/M/1234/3',
    });
    expect(parseTencentTrades(list, 20)).toEqual([
      { time: '14:59:51', price: 12.34, volume: 3, direction: 'sell' },
      { time: '14:59:54', price: 12.34, volume: 1, direction: 'neutral' },
      { time: '14:59:57', price: 12.35, volume: 8, direction: 'buy' },
    ]);
    expect(parseTencentTrades(tencentList({}), 20)).toEqual([]);
  });
});
