import { describe, expect, it } from 'vitest';
import {
  INDICATOR_CATALOG,
  defaultIndicatorConfig,
  defaultIndicatorSet,
  findIndicator,
  indicatorLineStyles,
  indicatorSummary,
  lineOutputs,
  normalizeIndicatorConfig,
  normalizeIndicatorSet,
  outputLabel,
  paramsText,
} from './catalog';

const keysOf = (list: { key: string }[]) => list.map((c) => c.key);

describe('indicator catalogue', () => {
  it('holds 5 main and 20 pane indicators with unique keys', () => {
    expect(INDICATOR_CATALOG.filter((d) => d.group === 'main')).toHaveLength(5);
    expect(INDICATOR_CATALOG.filter((d) => d.group === 'pane')).toHaveLength(20);
    expect(new Set(keysOf([...INDICATOR_CATALOG])).size).toBe(25);
    expect(findIndicator('NOPE')).toBeUndefined();
  });

  it('labels period lines by their parameter and falls back to the fixed label', () => {
    const cr = findIndicator('CR')!;
    const ma1 = cr.outputs.find((o) => o.key === 'ma1')!;
    expect(outputLabel(ma1, [26, 7])).toBe('MA7');
    expect(outputLabel(ma1, [26, Number.NaN])).toBe('MA10');
    expect(outputLabel(cr.outputs[0]!, [26])).toBe('CR');
    expect(lineOutputs(findIndicator('MACD')!).map((o) => o.key)).toEqual(['dif', 'dea']);
    expect(lineOutputs(findIndicator('VOL')!).map((o) => o.label)).toEqual(['MA5', 'MA10', 'MA20']);
  });

  it.each([
    [{ key: 'PVT', params: [] }, '无需参数'],
    [{ key: 'KDJ', params: [9, 3, 3] }, '9 · 3 · 3'],
    [{ key: 'XYZ', params: [1] }, ''],
  ])('paramsText(%o) is %s', (config, text) => {
    expect(paramsText(config)).toBe(text);
  });

  it('gives defaults with one palette colour per line output', () => {
    expect(defaultIndicatorConfig('MACD')).toEqual({
      key: 'MACD',
      params: [12, 26, 9],
      colors: ['#e0a94a', '#4f9cf9'],
      visible: true,
    });
    expect(defaultIndicatorConfig('NOPE')).toBeUndefined();
  });
});

describe('normalizeIndicatorConfig', () => {
  it.each([
    [
      'MA text, zero, too large and missing',
      { key: 'MA', params: ['7.6', 0, 2000] },
      [8, 1, 1000, 60],
    ],
    ['BOLL fractional multiplier', { key: 'BOLL', params: [20, 2.345] }, [20, 2.35]],
    ['BOLL multiplier above max', { key: 'BOLL', params: [20, 7] }, [20, 5]],
    ['garbage falls back to defaults', { key: 'KDJ', params: [null, 'abc', Infinity] }, [9, 3, 3]],
    ['SAR bounds', { key: 'SAR', params: [0, 30, 60] }, [1, 20, 50]],
  ])('%s', (_name, input, params) => {
    expect(normalizeIndicatorConfig(input)?.params).toEqual(params);
  });

  it('keeps valid colours, replaces others by palette position, keeps visible unless false', () => {
    const config = normalizeIndicatorConfig({
      key: 'EMA',
      colors: ['#ABCDEF', 'red', '#12345'],
      visible: 0,
    });
    expect(config?.colors).toEqual(['#ABCDEF', '#4f9cf9', '#b878f0']);
    expect(config?.visible).toBe(true);
    expect(normalizeIndicatorConfig({ key: 'EMA', visible: false })?.visible).toBe(false);
    expect(normalizeIndicatorConfig({ key: 'ZZ' })).toBeUndefined();
    expect(normalizeIndicatorConfig(null)).toBeUndefined();
  });
});

describe('normalizeIndicatorSet', () => {
  const entries = (...keys: string[]) => keys.map((key) => ({ key }));

  it('keeps main entries of the main group, once each, at most four', () => {
    const set = normalizeIndicatorSet({
      main: entries('MACD', 'MA', 'MA', 'EMA', 'BOLL', 'BBI', 'SAR'),
    });
    expect(keysOf(set.main)).toEqual(['MA', 'EMA', 'BOLL', 'BBI']);
    expect(set.panes).toEqual([]);
  });

  it('keeps at most five pane entries and drops unknown and main keys', () => {
    const set = normalizeIndicatorSet({
      panes: entries('VOL', 'MA', 'FOO', 'RSI', 'KDJ', 'VOL', 'CR', 'DMI', 'AO'),
    });
    expect(keysOf(set.panes)).toEqual(['VOL', 'RSI', 'KDJ', 'CR', 'DMI']);
  });

  it.each([[undefined], [null], ['x'], [{}], [{ main: 'MA' }]])(
    '%o gives the default set',
    (input) => {
      const set = normalizeIndicatorSet(input);
      expect(keysOf(set.main)).toEqual(['MA']);
      expect(keysOf(set.panes)).toEqual(['VOL', 'MACD']);
      expect(set).toEqual(defaultIndicatorSet());
    },
  );

  it('an empty main list gives empty lists', () => {
    expect(normalizeIndicatorSet({ main: [] })).toEqual({ main: [], panes: [] });
  });
});

describe('line styles and summary', () => {
  it('turns colours into solid line styles, nothing without colours', () => {
    expect(indicatorLineStyles({ colors: ['#111111'] })).toEqual({
      lines: [{ color: '#111111', size: 1, style: 'solid', smooth: false, dashedValue: [3, 3] }],
    });
    expect(indicatorLineStyles({ colors: [] })).toBeUndefined();
  });

  it('lists visible keys or says none are enabled', () => {
    const set = defaultIndicatorSet();
    expect(indicatorSummary(set)).toBe('MA · VOL · MACD');
    set.panes[0]!.visible = false;
    expect(indicatorSummary(set)).toBe('MA · MACD');
    expect(indicatorSummary({ main: [], panes: [] })).toBe('未启用');
  });
});
