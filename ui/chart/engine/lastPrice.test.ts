import { describe, expect, it } from 'vitest';
import { buildChartStyles } from '../styles';
import { lastPriceColor } from './paintAxes';
import type { Scene } from './scene';
import { defaultStyles, mergeStyles } from './styleSet';

const bar = (close: number) => ({ timestamp: close, open: close, high: close, low: close, close });
const sceneOf = (styles: object, closes: number[]) =>
  ({ styles: mergeStyles(defaultStyles(), styles), bars: closes.map(bar) }) as unknown as Scene;

describe('last-price colour', () => {
  it.each([
    ['a fixed colour wins over the direction', { lastPriceColor: '#123456' }, [1, 2], '#123456'],
    ['up without one', { appearance: 'light' }, [1, 2], '#f23645'],
    ['down without one', { appearance: 'light' }, [2, 1], '#089981'],
    ['flat on an equal close', { appearance: 'light' }, [2, 2], '#7d8b9f'],
    ['flat for a lone first candle', {}, [5], '#8b96ab'],
  ] as const)('%s', (_name, inputs, closes, expected) => {
    expect(lastPriceColor(sceneOf(buildChartStyles(inputs), [...closes]))).toBe(expected);
  });

  it('goes back to the direction once the fixed colour is taken away', () => {
    const fixed = mergeStyles(defaultStyles(), buildChartStyles({ lastPriceColor: '#123456' }));
    const unfixed = mergeStyles(fixed, buildChartStyles({}));
    expect(lastPriceColor({ styles: unfixed, bars: [bar(1), bar(2)] } as unknown as Scene)).toBe(
      '#f23645',
    );
  });
});
