import { describe, expect, it } from 'vitest';
import type { Bar } from '../data/types';
import { heikinAshi, mergeBars } from './heikinAshi';
import { kltOf, periodOf } from './periods';

const bar = (timestamp: number, open: number, high: number, low: number, close: number): Bar => ({
  timestamp,
  open,
  high,
  low,
  close,
  volume: 7,
  turnover: 70,
});

describe('heikinAshi', () => {
  it('turns one bar into the mean candle', () => {
    expect(heikinAshi([bar(1, 10, 12, 9, 11)])).toEqual([
      { timestamp: 1, open: 10.5, high: 12, low: 9, close: 10.5, volume: 7, turnover: 70 },
    ]);
  });

  it('opens each later bar at the mean of the previous candle and skips broken bars', () => {
    const out = heikinAshi([
      bar(1, 10, 12, 9, 11),
      bar(2, NaN, 1, 1, 1),
      bar(3, 11, 11.2, 10.8, 11),
    ]);
    expect(out.map((b) => b.timestamp)).toEqual([1, 3]);
    // open (10.5 + 10.5) / 2 = 10.5, close (11 + 11.2 + 10.8 + 11) / 4 = 11
    expect(out[1]).toMatchObject({ open: 10.5, close: 11, high: 11.2, low: 10.5 });
  });
});

describe('mergeBars', () => {
  it.each([
    [
      'later list wins on equal time',
      [bar(1, 1, 1, 1, 1), bar(2, 2, 2, 2, 2)],
      [bar(2, 9, 9, 9, 9)],
      [1, 9],
    ],
    ['union is sorted', [bar(3, 3, 3, 3, 3)], [bar(1, 1, 1, 1, 1)], [1, 3]],
    ['bad timestamps dropped', [bar(NaN, 5, 5, 5, 5)], [bar(2, 2, 2, 2, 2)], [2]],
  ])('%s', (_name, a, b, opens) => {
    expect(mergeBars(a, b).map((x) => x.open)).toEqual(opens);
  });
});

describe('periods', () => {
  it.each([
    [{ type: 'minute', span: 5 }, 5],
    [{ type: 'hour', span: 1 }, 60],
    [{ type: 'minute', span: 120 }, 120],
    [{ type: 'hour', span: 2 }, 120],
    [{ type: 'week', span: 1 }, 102],
    [{ type: 'month', span: 1 }, 103],
    [{ type: 'year', span: 1 }, 101],
  ])('kltOf(%o) is %i', (period, klt) => {
    expect(kltOf(period)).toBe(klt);
  });

  it('falls back to 5 minutes for unknown keys', () => {
    expect(periodOf('day')).toMatchObject({
      label: '日线',
      klt: 101,
      period: { type: 'day', span: 1 },
    });
    expect(periodOf('2h').key).toBe('5m');
  });
});
