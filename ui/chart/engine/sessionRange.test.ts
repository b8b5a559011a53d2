import { describe, expect, it } from 'vitest';
import { percentText, sessionRange, sessionTicks } from './sessionRange';
import type { ChartBar } from './types';

const bar = (close: number, average?: number): ChartBar => ({
  timestamp: 0,
  open: close,
  high: close,
  low: close,
  close,
  average,
});

describe('session value range', () => {
  it.each([
    ['the price farthest up', [bar(10.3, 10.1), bar(9.9, 10.05)], 10, 10, 0.3],
    ['the average farthest down', [bar(10.1, 9.6), bar(10.2, 9.8)], 10, 10, 0.4],
    ['a price that never moved (1% either way)', [bar(10), bar(10)], 10, 10, 0.1],
    ['no bars yet', [], 10, 10, 0.1],
    ['no baseline: the middle of the values', [bar(11, 10.5), bar(12)], null, 11.25, 0.75],
  ])('centres on the baseline and reaches %s', (_, bars, baseline, centre, deviation) => {
    const range = sessionRange(bars, baseline)!;
    expect(range.centre).toBeCloseTo(centre, 9);
    expect(range.deviation).toBeCloseTo(deviation, 9);
    expect(range.to - range.centre).toBeCloseTo(range.centre - range.from, 9);
    expect(range.to - range.centre).toBeGreaterThan(deviation);
  });

  it('has nothing to show without bars or a baseline', () => {
    expect(sessionRange([], null)).toBeNull();
  });

  it('labels the centre and even steps either side, all inside the pane', () => {
    const range = sessionRange([bar(10.4), bar(9.8)], 10)!;
    const ticks = sessionTicks(range, { height: 200, textHeight: 11, precision: 2 });
    const values = ticks.map((t) => t.value - 10);
    expect(values).toContain(0);
    const sorted = [...values].sort((a, b) => a - b);
    for (const [i, v] of sorted.entries()) expect(v + sorted.at(-1 - i)!).toBeCloseTo(0, 9);
    expect(ticks.map((t) => t.text)).toContain('10.40');
    for (const t of ticks) expect(t.y > 5.5 && t.y < 194.5).toBe(true);
    const short = sessionTicks(range, { height: 40, textHeight: 11, precision: 2 });
    expect(short.length).toBeLessThan(ticks.length);
  });

  it.each([
    [10.125, 10, '+1.25%'],
    [9.96, 10, '-0.40%'],
    [10, 10, '0.00%'],
    [10.0000001, 10, '0.00%'],
  ])('writes %s against %s as %s', (value, baseline, text) => {
    expect(percentText(value, baseline)).toBe(text);
  });
});
