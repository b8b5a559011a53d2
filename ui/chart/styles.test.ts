import { describe, expect, it } from 'vitest';
import {
  CHART_FONT,
  buildChartStyles,
  chartTypeOf,
  lastPriceExtendText,
  schemeOf,
  timeAxisTickText,
  withAlpha,
} from './styles';

describe('withAlpha', () => {
  it.each([
    ['#f23645', 0.55, 'rgba(242, 54, 69, 0.55)'],
    ['#089981', 0.5, 'rgba(8, 153, 129, 0.5)'],
    ['#FFFFFF', 1, 'rgba(255, 255, 255, 1)'],
  ])('%s at %d', (hex, alpha, text) => {
    expect(withAlpha(hex, alpha)).toBe(text);
  });
});

describe('buildChartStyles', () => {
  it('uses the dark palette and cn colours by default', () => {
    const styles = buildChartStyles();
    expect(styles.candle.type).toBe('candle_solid');
    expect(styles.candle.bar).toMatchObject({
      upColor: '#f23645',
      downColor: '#089981',
      noChangeWickColor: '#8b96ab',
    });
    expect(styles.grid.horizontal).toEqual({
      show: true,
      size: 1,
      color: '#1d2634',
      style: 'dashed',
      dashedValue: [2, 4],
    });
    expect(styles.indicator.bars[0]).toMatchObject({
      upColor: 'rgba(242, 54, 69, 0.55)',
      downColor: 'rgba(8, 153, 129, 0.55)',
    });
    expect(styles.indicator.lines.map((l) => l.color)).toEqual([
      '#c39a50',
      '#5288c7',
      '#8b70b1',
      '#4a9d88',
      '#b45d75',
    ]);
    expect(styles.crosshair.vertical.text).toMatchObject({
      color: '#0a0d13',
      backgroundColor: '#9aa5b8',
      family: CHART_FONT,
    });
    expect(styles.candle.priceMark.last.line.color).toBeUndefined();
    expect(styles.candle.tooltip.showRule).toBe('none');
    expect(styles.candle.tooltip.legend.template[5]).toEqual({
      title: 'change',
      value: '{change}',
    });
  });

  it('takes the light palette, the intl scheme, a last-price colour and the chart type', () => {
    const intl = schemeOf('intl');
    const styles = buildChartStyles({
      up: intl.up,
      down: intl.down,
      lastPriceColor: '#123456',
      appearance: 'light',
      chartType: 'area',
    });
    expect(styles.candle.bar.upColor).toBe('#089981');
    expect(styles.overlay.point.color).toBe('#089981');
    expect(styles.xAxis.tickText.color).toBe('#728095');
    expect(styles.separator.color).toBe('#d3dce7');
    expect(styles.overlay.text).toEqual({
      style: 'fill',
      color: '#243144',
      size: 12,
      family: CHART_FONT,
      backgroundColor: 'rgba(255, 255, 255, 0.92)',
    });
    expect(styles.candle.type).toBe('area');
    expect(styles.candle.area.backgroundColor).toBe('rgba(79, 156, 249, 0.12)');
    expect(styles.candle.priceMark.last.text.backgroundColor).toBe('#123456');
    expect(styles.candle.priceMark.last.line.color).toBe('#123456');
  });

  it.each([
    ['hollow', 'candle_stroke', 'transparent'],
    ['line', 'area', 'transparent'],
    ['nonsense', 'candle_solid', 'transparent'],
  ])('chart type %s draws %s', (key, candleType, background) => {
    expect(chartTypeOf(key).candleType).toBe(candleType);
    expect(buildChartStyles({ chartType: key }).candle.area.backgroundColor).toBe(background);
  });

  it('falls back to cn for unknown schemes', () => {
    expect(schemeOf('xx').key).toBe('cn');
  });
});

describe('time-axis text by width', () => {
  it.each([
    [379, 9, 3],
    [380, 10, 5],
    [519, 10, 5],
    [520, 11, 7],
  ])('%i px gives size %i and margins %i', (width, size, margin) => {
    expect(timeAxisTickText(width)).toEqual({ size, marginStart: margin, marginEnd: margin });
  });
});

describe('last-price extra text', () => {
  // 2026-12-15 10:02:30 China time, a Tuesday morning session.
  const now = Date.UTC(2026, 11, 15, 2, 2, 30);
  it('counts down the forming bar and is empty for other types', () => {
    const request = {
      type: 'last_price',
      data: { timestamp: Date.UTC(2026, 11, 15, 2, 0) },
      index: 0,
    };
    expect(lastPriceExtendText(request, { type: 'minute', span: 5 }, now)).toBe('02:30');
    expect(
      lastPriceExtendText({ ...request, type: 'other' }, { type: 'minute', span: 5 }, now),
    ).toBe('');
  });
});
