import { describe, expect, it } from 'vitest';
import { buildChartStyles } from '../styles';
import { engineStyles } from './styleOverrides';

type Last = {
  upColor: string;
  downColor: string;
  noChangeColor: string;
  line: object;
  text: object;
};
const lastOf = (styles: object) =>
  (styles as { candle: { priceMark: { last: Last } } }).candle.priceMark.last;

describe('engineStyles', () => {
  it('gives the last-price rule colours to a fixed last-price colour', () => {
    const last = lastOf(engineStyles(buildChartStyles({ lastPriceColor: '#123456' })));
    expect([last.upColor, last.downColor, last.noChangeColor]).toEqual([
      '#123456',
      '#123456',
      '#123456',
    ]);
  });

  it('keeps the rule colours without one and drops values left undefined', () => {
    const last = lastOf(engineStyles(buildChartStyles({ appearance: 'light' })));
    expect([last.upColor, last.downColor, last.noChangeColor]).toEqual([
      '#f23645',
      '#089981',
      '#7d8b9f',
    ]);
    expect('color' in last.line).toBe(false);
    expect('backgroundColor' in last.text).toBe(false);
    expect(engineStyles({ a: [{ b: undefined, c: 1 }], d: undefined })).toEqual({ a: [{ c: 1 }] });
  });
});
