import { describe, expect, it } from 'vitest';
import { defaultStyles, mergeStyles, styleAt } from './styleSet';

describe('style set', () => {
  it('deep-merges records, replaces lists, unsets keys given as undefined and leaves the base untouched', () => {
    const base = { a: { b: 1, c: [1, 2] }, d: 'x' };
    const merged = mergeStyles(base, { a: { c: [3], e: undefined }, f: { g: true } });
    expect(merged).toEqual({ a: { b: 1, c: [3] }, d: 'x', f: { g: true } });
    expect(base).toEqual({ a: { b: 1, c: [1, 2] }, d: 'x' });
    expect(mergeStyles(merged, { a: { b: undefined } })).toEqual({
      a: { c: [3] },
      d: 'x',
      f: { g: true },
    });
  });

  it('reads nested values with a fallback for missing or mistyped ones, and keeps the circles default', () => {
    const styles = defaultStyles();
    expect(styleAt(styles, 'candle.bar.compareRule', '')).toBe('previous_close');
    expect(styleAt(styles, 'indicator.circles', [] as unknown[])).toHaveLength(1);
    expect(styleAt(styles, 'xAxis.tickText.size', 0)).toBe(11);
    expect(styleAt(styles, 'xAxis.tickText.nothing', 4)).toBe(4);
    expect(styleAt(styles, 'grid.show', 'no')).toBe('no');
  });
});
