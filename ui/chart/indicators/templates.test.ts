import { describe, expect, it } from 'vitest';
import type { ChartBar, FigureStyleParams, IndicatorInstance, IndicatorRow } from '../engine/types';
import { findIndicator } from './catalog';
import { indicatorTemplate } from './templates';

const template = (key: string) => indicatorTemplate(findIndicator(key)!);
const colors = { upColor: 'UP', downColor: 'DOWN', noChangeColor: 'FLAT' };
const styleOf = (
  key: string,
  figureKey: string,
  prev: IndicatorRow | null,
  current: IndicatorRow,
) => {
  const figure = template(key).figures!.find((f) => f.key === figureKey)!;
  const params: FigureStyleParams = {
    data: { prev, current, next: null },
    indicator: {} as IndicatorInstance,
    defaultStyles: { bars: [colors], circles: [colors] },
  };
  return figure.styles!(params);
};
const candle = (open: number, high: number, low: number, close: number): ChartBar => ({
  timestamp: 0,
  open,
  high,
  low,
  close,
  volume: 10,
});

describe('indicator templates', () => {
  it.each([
    ['MA', [5, 10, 20, 60], ['MA5: ', 'MA10: ', 'MA20: ', 'MA60: ']],
    ['MA', [7], ['MA7: ']],
    ['VOL', [5, 10, 20], ['MA5: ', 'MA10: ', 'MA20: ', 'VOLUME: ']],
    ['BIAS', [6, 12, 24], ['BIAS6: ', 'BIAS12: ', 'BIAS24: ']],
    ['RSI', [6, 12, 24], ['RSI1: ', 'RSI2: ', 'RSI3: ']],
    ['CR', [26, 10, 20, 40, 60], ['CR: ', 'MA1: ', 'MA2: ', 'MA3: ', 'MA4: ']],
    ['BOLL', [20, 2], ['UP: ', 'MID: ', 'DN: ']],
    ['MACD', [12, 26, 9], ['DIF: ', 'DEA: ', 'MACD: ']],
  ])('%s with %o is titled %o', (key, params, titles) => {
    expect(template(key).regenerateFigures!(params).map((f) => f.title)).toEqual(titles);
  });

  it('describes series, precision, big numbers, bars and the volume floor', () => {
    expect(template('VOL')).toMatchObject({
      series: 'volume',
      precision: 0,
      shouldFormatBigNumber: true,
      minValue: 0,
    });
    expect(template('MA')).toMatchObject({
      series: 'price',
      precision: 3,
      shouldFormatBigNumber: false,
    });
    expect(template('KDJ').series).toBe('normal');
    expect(template('SAR').figures![0]).toMatchObject({ type: 'circle', title: 'SAR: ' });
    expect(template('AO').figures![0]).toMatchObject({ type: 'bar', baseValue: 0 });
  });

  it.each([
    ['rising positive bar is hollow up', { macd: 1 }, { macd: 2 }, 'UP', 'stroke'],
    ['falling positive bar is filled up', { macd: 3 }, { macd: 2 }, 'UP', 'fill'],
    ['negative bar after none is hollow down', null, { macd: -1 }, 'DOWN', 'stroke'],
    ['zero bar is flat', { macd: 1 }, { macd: 0 }, 'FLAT', 'fill'],
  ])('MACD %s', (_name, prev, current, color, style) => {
    expect(styleOf('MACD', 'macd', prev, current)).toMatchObject({ color, style });
  });

  it.each([
    ['rising', { ao: 1 }, { ao: 2 }, 'UP', 'stroke'],
    ['falling', { ao: 3 }, { ao: 2 }, 'DOWN', 'fill'],
    ['equal', { ao: 2 }, { ao: 2 }, 'DOWN', 'fill'],
  ])('AO %s', (_name, prev, current, color, style) => {
    expect(styleOf('AO', 'ao', prev, current)).toMatchObject({ color, style });
  });

  it('colours volume by open against close, not against the previous close', () => {
    const bars = [
      candle(9, 9, 9, 9),
      candle(10, 10, 10, 10),
      candle(10, 11, 9, 10.5),
      candle(10, 11, 9, 9.5),
    ];
    const rows = template('VOL').calc(bars, { calcParams: [5, 10, 20] } as IndicatorInstance);
    const colorsOf = rows.map((row) => styleOf('VOL', 'volume', null, row)?.color);
    expect(colorsOf).toEqual(['FLAT', 'FLAT', 'UP', 'DOWN']);
  });

  it('colours SAR points below the bar middle up, above it down', () => {
    const bars = [
      candle(10, 11, 9, 10),
      candle(11, 12, 10, 11),
      candle(12, 13, 11, 12),
      candle(12, 12.5, 10.5, 11),
      candle(10, 11, 8, 9),
    ];
    const rows = template('SAR').calc(bars, { calcParams: [2, 2, 20] } as IndicatorInstance);
    expect(rows.map((row) => styleOf('SAR', 'sar', null, row)?.color)).toEqual([
      'UP',
      'UP',
      'UP',
      'UP',
      'DOWN',
    ]);
  });
});
