import { describe, expect, it } from 'vitest';
import { INDICATOR_CATALOG } from './catalog';
import { INDICATOR_CALCS, type IndicatorBar, type IndicatorRow } from './calculations';

const bar = (
  open: number,
  high: number,
  low: number,
  close: number,
  volume?: number,
): IndicatorBar =>
  volume === undefined ? { open, high, low, close } : { open, high, low, close, volume };
/** Bars one point either side of each close, opened at the close. */
const fromCloses = (values: number[], volume = 100) =>
  values.map((c) => bar(c, c + 1, c - 1, c, volume));
const run = (key: string, bars: IndicatorBar[], params: number[]) =>
  INDICATOR_CALCS[key]!(bars, params);
/** The column of one output; undefined where the output has no value. */
const col = (rows: IndicatorRow[], key: string) => rows.map((row) => row[key]);
const close = (actual: (number | undefined)[], expected: (number | undefined)[]) => {
  expect(actual.length).toBe(expected.length);
  expected.forEach((value, i) => {
    if (value === undefined) expect(actual[i], `index ${i}`).toBeUndefined();
    else expect(actual[i], `index ${i}`).toBeCloseTo(value, 3);
  });
};
const _ = undefined;

describe('every indicator', () => {
  const wave = Array.from({ length: 140 }, (_, i) => 10 + Math.sin(i / 3) * 2 + i / 20);
  it.each(INDICATOR_CATALOG.map((d) => [d.key, d] as const))(
    '%s gives one row per bar, each value finite or absent',
    (key, d) => {
      const bars = wave.map((c, i) => bar(c - 0.1, c + 0.5, c - 0.6, c, 1000 + i * 10));
      const rows = run(
        key,
        bars,
        d.params.map((p) => p.default),
      );
      expect(rows).toHaveLength(bars.length);
      // Rows answer by output key, as the chart and the legend read them.
      const outputs = d.outputs.map((o) => o.key);
      const values = rows
        .flatMap((row) => outputs.map((k) => row[k]))
        .filter((v) => v !== undefined);
      expect(values.every((value) => Number.isFinite(value))).toBe(true);
      expect(outputs.filter((k) => rows.some((row) => row[k] !== undefined))).toEqual(outputs);
      expect(
        run(
          key,
          [],
          d.params.map((p) => p.default),
        ),
      ).toEqual([]);
      expect(
        run(
          key,
          bars.slice(0, 1),
          d.params.map((p) => p.default),
        ),
      ).toHaveLength(1);
    },
  );
});

describe('candle-pane overlays', () => {
  it('MA averages each period from its own first full window', () => {
    const rows = run('MA', fromCloses([1, 2, 3, 4, 5, 6]), [2, 3]);
    close(col(rows, 'ma1'), [_, 1.5, 2.5, 3.5, 4.5, 5.5]);
    close(col(rows, 'ma2'), [_, _, 2, 3, 4, 5]);
  });

  it('EMA is seeded with the mean of the first n closes', () => {
    close(col(run('EMA', fromCloses([1, 2, 3, 4]), [3]), 'ema1'), [_, _, 2, 3]);
  });

  it('BOLL uses the population deviation', () => {
    const rows = run('BOLL', fromCloses([1, 2, 3]), [3, 2]);
    const sd = Math.sqrt(2 / 3);
    close(col(rows, 'mid'), [_, _, 2]);
    close(col(rows, 'up'), [_, _, 2 + 2 * sd]);
    close(col(rows, 'dn'), [_, _, 2 - 2 * sd]);
  });

  it('BBI averages the period averages from the longest period on', () => {
    close(col(run('BBI', fromCloses([2, 4, 6]), [1, 2]), 'bbi'), [_, 3.5, 5.5]);
  });

  it('SAR follows the trend and reverses on the fifth bar', () => {
    const bars = [
      [11, 9],
      [12, 10],
      [13, 11],
      [12.5, 10.5],
      [11, 8],
    ].map(([h, l]) => bar(10, h!, l!, 10));
    close(col(run('SAR', bars, [2, 2, 20]), 'sar'), [9, 9, 9.24, 9.4656, 13]);
  });
});

describe('momentum', () => {
  it('MACD over 3 bars has no values at all', () => {
    const rows = run('MACD', fromCloses([1, 2, 3]), [12, 26, 9]);
    expect(['dif', 'dea', 'macd'].flatMap((key) => col(rows, key))).toEqual(Array(9).fill(_));
  });

  it('MACD starts DIF at the slow seed and DEA/MACD one signal window later', () => {
    const rows = run('MACD', fromCloses([1, 2, 3, 4, 6, 9]), [2, 3, 2]);
    // fast EMA 1.5, 2.5, 3.5, 5.1667, 7.7222; slow EMA 2, 3, 4.5, 6.75
    close(col(rows, 'dif'), [_, _, 0.5, 0.5, 0.6667, 0.9722]);
    close(col(rows, 'dea'), [_, _, _, 0.5, 0.6111, 0.8518]);
    close(col(rows, 'macd'), [_, _, _, 0, 0.1111, 0.2407]);
  });

  it('KDJ over a flat series drifts K down from 50', () => {
    const rows = run(
      'KDJ',
      Array.from({ length: 4 }, () => bar(10, 10, 10, 10)),
      [2, 3, 3],
    );
    close(col(rows, 'k'), [_, 33.3333, 22.2222, 14.8148]);
    close(col(rows, 'd'), [_, 44.4444, 37.037, 29.6296]);
    close(col(rows, 'j'), [_, 11.1111, -7.4074, -14.8148]);
  });

  it.each([
    ['only rising', [1, 2, 3, 4, 5, 6, 7, 8], [_, _, _, _, _, _, 100, 100]],
    ['only falling', [8, 7, 6, 5, 4, 3, 2, 1], [_, _, _, _, _, _, 0, 0]],
    ['alternating', [10, 11, 10, 11, 10, 11, 10, 11], [_, _, _, _, _, _, 50, 58.3333]],
  ])('RSI(6) %s starts at bar 6', (_name, closes, expected) => {
    close(col(run('RSI', fromCloses(closes), [6]), 'rsi1'), expected);
  });

  it('CCI of a steady climb is 100, and 0 without deviation', () => {
    const flat = (c: number) => bar(c, c, c, c);
    close(col(run('CCI', [1, 2, 3].map(flat), [3]), 'cci'), [_, _, 100]);
    close(col(run('CCI', [5, 5, 5].map(flat), [3]), 'cci'), [_, _, 0]);
  });

  it('WR is 0 at the period high, -100 at the period low and 0 without a range', () => {
    const rows = run(
      'WR',
      [bar(9, 10, 8, 9), bar(10, 12, 9, 12), bar(10, 11, 8, 8), bar(8, 8, 8, 8)],
      [2, 1],
    );
    close(col(rows, 'wr1'), [_, 0, -100, -100]);
    close(col(rows, 'wr2'), [-50, 0, -100, 0]);
  });

  it('ROC and MTM compare with n bars earlier and average from n + m - 1', () => {
    const roc = run('ROC', fromCloses([10, 11, 12, 13.2, 0, 5]), [2, 2]);
    close(col(roc, 'roc'), [_, _, 20, 20, -100, -62.1212]);
    close(col(roc, 'maRoc'), [_, _, _, 20, -40, -81.0606]);
    const mtm = run('MTM', fromCloses([1, 3, 6]), [1, 2]);
    close(col(mtm, 'mtm'), [_, 2, 3]);
    close(col(mtm, 'maMtm'), [_, _, 2.5]);
  });

  it('ROC is 0 when the earlier close is 0', () => {
    close(col(run('ROC', fromCloses([0, 5]), [1, 1]), 'roc'), [_, 0]);
  });

  it('TRIX starts at 0 on the triple seed and averages from 3n + m - 4', () => {
    const rows = run('TRIX', fromCloses([1, 2, 3, 4, 5, 6]), [2, 2]);
    close(col(rows, 'trix'), [_, _, _, 0, 40, 28.5714]);
    close(col(rows, 'maTrix'), [_, _, _, _, 20, 34.2857]);
  });

  it('AO is the fast minus the slow average of the median price', () => {
    close(col(run('AO', fromCloses([1, 2, 4]), [1, 2]), 'ao'), [_, 0.5, 1]);
  });

  it('PSY counts rising bars, bar 0 never rising', () => {
    const rows = run('PSY', fromCloses([1, 2, 1, 2, 3]), [2, 2]);
    close(col(rows, 'psy'), [_, 50, 50, 50, 100]);
    close(col(rows, 'maPsy'), [_, _, 50, 50, 75]);
  });
});

describe('volume', () => {
  it('VOL has a bar everywhere (0 when missing) and averages from each period', () => {
    const rows = run('VOL', [bar(1, 1, 1, 1, 100), bar(1, 1, 1, 1), bar(1, 1, 1, 1, 200)], [2]);
    close(col(rows, 'volume'), [100, 0, 200]);
    close(col(rows, 'ma1'), [_, 50, 100]);
  });

  it('OBV adds and subtracts by direction, VR splits up, down and flat volume', () => {
    const bars = [10, 11, 10, 10].map((c, i) => bar(c, c, c, c, (i + 1) * 100));
    const obv = run('OBV', bars, [2]);
    close(col(obv, 'obv'), [0, 200, -100, -100]);
    close(col(obv, 'maObv'), [_, 100, 50, -100]);
    const vr = run('VR', bars, [2, 1]);
    close(col(vr, 'vr'), [_, 500, 66.6667, 40]);
    close(col(vr, 'maVr'), [_, 500, 66.6667, 40]);
  });

  it('VR is 0 when nothing fell and nothing stayed flat', () => {
    close(col(run('VR', fromCloses([1, 2, 3]), [2, 1]), 'vr'), [_, 300, 0]);
  });

  it('PVT weighs the relative change by volume, 1 when missing', () => {
    close(
      col(
        run(
          'PVT',
          [bar(10, 10, 10, 10, 1), bar(11, 11, 11, 11, 100), bar(9.9, 9.9, 9.9, 9.9, 200)],
          [],
        ),
        'pvt',
      ),
      [0, 10, -10],
    );
    close(col(run('PVT', [bar(10, 10, 10, 10), bar(12, 12, 12, 12)], []), 'pvt'), [0, 0.2]);
  });
});

describe('trend and volatility', () => {
  it('DMI smooths Wilder-style and averages ADX from 2n - 2', () => {
    const bars = [bar(9, 10, 8, 9), bar(9, 12, 9, 11), bar(11, 11, 7, 8), bar(8, 13, 10, 12)];
    const rows = run('DMI', bars, [2, 2]);
    close(col(rows, 'pdi'), [_, 40, 15.3846, 30.303]);
    close(col(rows, 'mdi'), [_, 0, 30.7692, 12.1212]);
    close(col(rows, 'adx'), [_, _, 66.6667, 54.7619]);
    close(col(rows, 'adxr'), [_, _, _, 60.7143]);
  });

  it('DMA is fast minus slow average, AMA its signal average', () => {
    const rows = run('DMA', fromCloses([2, 4, 8]), [1, 2, 2]);
    close(col(rows, 'dma'), [_, 1, 2]);
    close(col(rows, 'ama'), [_, _, 1.5]);
  });

  it('EMV is 0 without range or volume and averages n values from bar n', () => {
    const bars = [
      bar(9, 10, 8, 9, 1e8),
      bar(11, 12, 10, 11, 1e8),
      bar(12, 12, 12, 12, 1e8),
      bar(12, 13, 11, 12, 0),
    ];
    const rows = run('EMV', bars, [2, 9]);
    close(col(rows, 'emv'), [_, 4, 0, 0]);
    close(col(rows, 'maEmv'), [_, _, 2, 0]);
  });

  it('BIAS is the percentage distance from the average', () => {
    close(col(run('BIAS', fromCloses([10, 12]), [2]), 'bias1'), [_, 9.0909]);
  });

  it('BRAR compares highs and lows with the open and with the previous close', () => {
    const rows = run('BRAR', [bar(10, 11, 9, 9.5), bar(10, 12, 9, 11)], [2]);
    close(col(rows, 'ar'), [_, 150]);
    close(col(rows, 'br'), [_, 400]);
  });

  it('CR starts at bar n - 1 and its shifted averages at n + m + s - 2', () => {
    const bars = Array.from({ length: 60 }, (_, i) => bar(10, 11 + (i % 3), 9 - (i % 2), 10));
    const rows = run('CR', bars, [26, 10, 20, 40, 60]);
    expect(rows.findIndex((row) => row.cr !== undefined)).toBe(25);
    expect(rows.findIndex((row) => row.ma1 !== undefined)).toBe(39);
    expect(rows.findIndex((row) => row.ma2 !== undefined)).toBe(26 + 20 + 9 - 2);
    expect(rows.some((row) => row.ma4 !== undefined)).toBe(false);
    close(col(run('CR', [bar(9, 10, 8, 9), bar(11, 12, 10, 11)], [2, 1]), 'cr'), [_, 400]);
  });
});
