import { describe, expect, it } from 'vitest';
import type { IntradayDay } from '../data/intraday';
import { intradayBars } from './intradayBars';

const day = (date: string, previousClose: number | null, prices: number[]): IntradayDay => ({
  date,
  previousClose,
  points: prices.map((price, i) => ({
    timestamp: Number(date) * 1000 + i,
    price,
    average: price - 0.01,
    volume: 100 + i,
    amount: (100 + i) * price * 100,
  })),
});

describe('intradayBars', () => {
  it("opens each minute at the minute before's price, a day's first at its previous close", () => {
    const bars = intradayBars([
      day('20261216', 10, [10.2, 10.1]),
      day('20261217', null, [9.9, 10]),
    ]);
    expect(bars.map((b) => [b.open, b.close, b.high, b.low])).toEqual([
      [10, 10.2, 10.2, 10],
      [10.2, 10.1, 10.2, 10.1],
      // No previous close known: the first minute opens at its own price.
      [9.9, 9.9, 9.9, 9.9],
      [9.9, 10, 10, 9.9],
    ]);
    expect(bars[1]).toMatchObject({
      timestamp: 20261216001,
      volume: 101,
      turnover: 101 * 10.1 * 100,
      average: 10.09,
    });
  });
});
