import { describe, expect, it } from 'vitest';
import { autoRange, pannedRange, scaledRange, valueToY, yToValue } from './valueRange';

const bar = (low: number, high: number) => ({ timestamp: 0, open: low, high, low, close: high });
const bars = [bar(1, 2), bar(10, 20), bar(11, 12), bar(100, 200)];

describe('value range', () => {
  it('spans the visible highs and lows and the outputs, with a margin, skipping gaps', () => {
    const range = autoRange({
      bars,
      from: 1,
      to: 3,
      candles: 'highLow',
      outputs: [{ rows: [{ a: -50 }, { a: 5 }, { a: Number.NaN, b: 30 }], keys: ['a', 'b'] }],
      include: [],
    })!;
    // 5 .. 30 with a tenth of the pane empty above and below.
    expect(valueToY(range, 100, 30)).toBeCloseTo(10);
    expect(valueToY(range, 100, 5)).toBeCloseTo(90);
  });

  it.each([
    ['closes only for line charts', 'close', [], 12, 20],
    ['a value it must include', 'none', [0], 0, 8],
  ] as const)('%s', (_name, candles, include, low, high) => {
    const range = autoRange({
      bars,
      from: 1,
      to: 3,
      candles,
      outputs: [{ rows: [{}, { v: 8 }, { v: 3 }], keys: ['v'] }],
      include,
    })!;
    const unpadded = (range.to - range.from) * 0.8;
    expect(unpadded).toBeCloseTo(high - Math.min(low, 3));
  });

  it('widens a flat range and gives none without a finite value', () => {
    const flat = autoRange({
      bars: [bar(5, 5)],
      from: 0,
      to: 1,
      candles: 'highLow',
      outputs: [],
      include: [],
    })!;
    expect(flat.from).toBeLessThan(5);
    expect(flat.to).toBeGreaterThan(5);
    expect(
      autoRange({ bars, from: 0, to: 4, candles: 'none', outputs: [], include: [0] }),
    ).toBeNull();
  });

  it('pans with the pointer and stretches around the middle; pixels and values map both ways', () => {
    const range = { from: 10, to: 20 };
    expect(pannedRange(range, 50, 100)).toEqual({ from: 15, to: 25 });
    const wider = scaledRange(range, 30, 100);
    const narrower = scaledRange(range, -30, 100);
    expect(wider.to - wider.from).toBeGreaterThan(10);
    expect(narrower.to - narrower.from).toBeLessThan(10);
    expect((wider.from + wider.to) / 2).toBeCloseTo(15);
    expect(yToValue(range, 200, valueToY(range, 200, 13.7))).toBeCloseTo(13.7);
  });
});
