import { describe, expect, it } from 'vitest';
import { defaultIndicatorConfig, defaultIndicatorSet } from '../../chart/indicators/catalog';
import { defaultSettings, legacyIndicatorSet, normalizeSettings } from './settings';

const DEFAULT_SYNC = {
  crosshair: true,
  time: false,
  dateRange: false,
  symbol: false,
  interval: false,
};

describe('normalizeSettings', () => {
  it('gives the defaults for a value that is not an object', () => {
    for (const value of [undefined, null, 'dark', 3, [], [{ appearance: 'light' }]]) {
      expect(normalizeSettings(value)).toEqual(defaultSettings());
    }
  });

  it('has the documented defaults', () => {
    expect(defaultSettings()).toEqual({
      appearance: 'dark',
      scheme: 'cn',
      adjust: 1,
      live: true,
      pollMs: 3000,
      layout: 1,
      sync: DEFAULT_SYNC,
      indicators: defaultIndicatorSet(),
    });
  });

  it.each([
    ['appearance', 'light', 'light'],
    ['appearance', 'Light', 'dark'],
    ['scheme', 'intl', 'intl'],
    ['scheme', 'us', 'cn'],
    ['adjust', 0, 0],
    ['adjust', 2, 2],
    ['adjust', '2', 1],
    ['adjust', 1.5, 1],
    ['pollMs', 10000, 10000],
    ['pollMs', 4000, 3000],
    ['pollMs', '5000', 3000],
    ['layout', 8, 8],
    ['layout', 3, 1],
    ['layout', '4', 1],
    ['live', false, false],
    ['live', 'yes', true],
    ['live', 0, true],
  ])('takes %s = %j as %j', (field, stored, expected) => {
    expect(
      normalizeSettings({ [field]: stored })[field as keyof ReturnType<typeof defaultSettings>],
    ).toBe(expected);
  });

  it('repairs a whole record field by field and drops unknown fields', () => {
    const settings = normalizeSettings({
      adjust: '2',
      pollMs: 4000,
      layout: 3,
      live: 'yes',
      scheme: 'intl',
      theme: 'x',
    });
    expect(settings).toMatchObject({
      adjust: 1,
      pollMs: 3000,
      layout: 1,
      live: true,
      scheme: 'intl',
    });
    expect(settings).not.toHaveProperty('theme');
  });

  it.each([
    ['missing', undefined, DEFAULT_SYNC],
    ['not an object', 'all', DEFAULT_SYNC],
    ['crosshair 0 and time "true"', { crosshair: 0, time: 'true' }, DEFAULT_SYNC],
    ['crosshair exactly false', { crosshair: false }, { ...DEFAULT_SYNC, crosshair: false }],
    [
      'every flag exactly true',
      { crosshair: true, time: true, dateRange: true, symbol: true, interval: true, extra: true },
      { crosshair: true, time: true, dateRange: true, symbol: true, interval: true },
    ],
    ['symbol 1 and interval "yes"', { symbol: 1, interval: 'yes' }, DEFAULT_SYNC],
  ])('reads a sync that is %s', (_, sync, expected) => {
    expect(normalizeSettings({ sync }).sync).toEqual(expected);
  });

  it('normalises a stored indicator set and ignores the legacy fields then', () => {
    const settings = normalizeSettings({
      indicators: {
        main: [{ key: 'BOLL', params: [20, 2.345] }, { key: 'MACD' }],
        panes: [{ key: 'RSI', visible: false }],
      },
      main: 'EMA',
      osc: 'KDJ',
    });
    expect(settings.indicators.main).toEqual([
      { ...defaultIndicatorConfig('BOLL'), params: [20, 2.35] },
    ]);
    expect(settings.indicators.panes).toEqual([
      { ...defaultIndicatorConfig('RSI'), visible: false },
    ]);
  });

  it('gives the default set for stored indicators with neither list', () => {
    expect(normalizeSettings({ indicators: { foo: 1 } }).indicators).toEqual(defaultIndicatorSet());
    expect(normalizeSettings({ indicators: null }).indicators).toEqual(defaultIndicatorSet());
  });
});

describe('legacy indicator fields', () => {
  const config = (key: string) => defaultIndicatorConfig(key);
  const legacy = (input: Record<string, unknown>) => normalizeSettings(input).indicators;

  it.each([
    [
      'no legacy field at all',
      {},
      { main: [config('MA')], panes: [config('VOL'), config('MACD')] },
    ],
    [
      'main and osc "none", volume false',
      { main: 'none', osc: 'none', volume: false },
      { main: [], panes: [] },
    ],
    [
      'main BOLL, osc KDJ',
      { main: 'BOLL', osc: 'KDJ' },
      { main: [config('BOLL')], panes: [config('VOL'), config('KDJ')] },
    ],
    // An osc that is a main-pane overlay, or unknown, adds nothing.
    ['osc MA', { osc: 'MA' }, { main: [config('MA')], panes: [config('VOL')] }],
    [
      'osc unknown, main unknown',
      { osc: 'FOO', main: 'BAR' },
      { main: [], panes: [config('VOL')] },
    ],
    // Only an exact false drops the volume pane; VOL named as osc too appears once.
    [
      'volume 0, osc VOL',
      { volume: 0, osc: 'VOL' },
      { main: [config('MA')], panes: [config('VOL')] },
    ],
  ])('%s', (_, input, expected) => {
    expect(legacy(input)).toEqual(expected);
  });

  it('takes EMA lines from ma.lines: rounded period and a valid colour', () => {
    const indicators = legacy({
      main: 'EMA',
      ma: { lines: [{ period: 7.6, color: '#123abc' }] },
      volume: false,
      osc: 'none',
    });
    expect(indicators).toEqual({
      main: [
        {
          key: 'EMA',
          params: [8, 12, 20],
          colors: ['#123abc', '#4f9cf9', '#b878f0'],
          visible: true,
        },
      ],
      panes: [],
    });
  });

  it('keeps the defaults of lines whose period or colour is unusable', () => {
    const lines = [
      { period: 0, color: 'red' },
      { period: 1001, color: '#12345' },
      { period: '30', color: '#ABCDEF' },
      { period: Number.NaN },
      { period: 1000 },
    ];
    const [ma] = legacy({ main: 'MA', ma: { lines } }).main;
    expect(ma?.params).toEqual([5, 10, 20, 60]);
    expect(ma?.colors).toEqual(['#e0a94a', '#4f9cf9', '#ABCDEF', '#37c2a0']);
  });

  it('ignores ma.lines for indicators other than MA and EMA, and ma without a list', () => {
    expect(legacy({ main: 'BBI', ma: { lines: [{ period: 9 }] } }).main).toEqual([config('BBI')]);
    expect(legacy({ ma: { lines: 'x' } }).main).toEqual([config('MA')]);
  });

  it('gives the raw set before normalisation', () => {
    expect(legacyIndicatorSet({ main: 'MACD', osc: 'none', volume: false })).toEqual({
      main: [config('MACD')],
      panes: [],
    });
  });
});
