import { describe, expect, it } from 'vitest';
import type { IndicatorInstance } from '../engine/types';
import { legendEntries } from './legend';
import { badgeView, dataTime } from './quality';
import { normalizeRangeKey, subPaneHeight, visibleBarCount } from './navigation';
import type { CellQuality } from './types';

const quality = (fields: Partial<CellQuality>): CellQuality => ({
  connection: 'live',
  stale: false,
  source: 'direct',
  updatedAt: null,
  cacheAgeMs: 0,
  ...fields,
});

describe('connection badge', () => {
  it.each([
    [{ connection: 'reconnecting' }, 'morning', 'reconnecting', '重连中'],
    [{ connection: 'error' }, 'morning', 'error', '连接失败'],
    [{ connection: 'stale', stale: true, cacheAgeMs: 59_400 }, 'morning', 'stale', '延迟 59秒'],
    [{ connection: 'stale', stale: true, cacheAgeMs: 61_000 }, 'morning', 'stale', '延迟 1分'],
    [{ connection: 'stale', stale: true, cacheAgeMs: -5 }, 'morning', 'stale', '延迟 0秒'],
    [{}, 'lunch', 'closed', '午休'],
    [{}, 'closed', 'closed', '休市'],
    [{}, 'afternoon', 'live', '实时'],
    [{ connection: 'connecting' }, 'morning', 'connecting', '连接中'],
  ] as const)('%j in %s → %s %s', (fields, session, state, label) => {
    expect(badgeView(quality(fields), session)).toMatchObject({ state, label });
  });

  it('writes the tooltip lines and the update texts', () => {
    const at = new Date(2026, 11, 15, 9, 5, 7).getTime();
    const shown = badgeView(
      quality({ updatedAt: at, cacheAgeMs: 2400, source: 'gateway' }),
      'morning',
    );
    expect(shown.tooltip.split('\n')).toEqual([
      '状态：实时',
      '来源：gateway',
      `更新：${new Date(at).toLocaleString('zh-CN', { hour12: false })}`,
      '缓存：2 秒',
    ]);
    expect(shown.updatedText).toBe('更新 09:05:07');
    expect(badgeView(quality({ updatedAt: 'soon' }), 'morning').updatedText).toBe('更新时间 --');
    expect(badgeView(quality({ connection: 'connecting', source: '' }), 'morning')).toMatchObject({
      updatedText: '连接中',
      sourceText: '数据源 --',
    });
    expect(badgeView(quality({ connection: 'error' }), 'morning').updatedText).toBe('更新时间 --');
  });

  const MIN = 60_000;
  it.each([
    // connection, updatedAt, last price at (ms before now) → update line
    ['reconnecting', null, 3 * MIN + 59_000, '更新 3 分钟前'],
    ['reconnecting', null, 20_000, '更新 1 分钟内'],
    ['error', null, 61 * MIN, '更新 1 小时前'],
    ['reconnecting', null, 50 * 60 * MIN, '更新 2 天前'],
    ['reconnecting', 'garbled', 5 * MIN, '更新 5 分钟前'],
    ['reconnecting', null, null, '更新时间 --'],
    ['connecting', null, null, '连接中'],
  ] as const)('%s, time %s, last price %s ms ago → %s', (connection, updatedAt, ago, text) => {
    const now = Date.UTC(2026, 11, 15, 2, 0);
    const lastData = { at: ago === null ? null : now - ago, now };
    expect(badgeView(quality({ connection, updatedAt }), 'morning', lastData).updatedText).toBe(
      text,
    );
  });

  it('takes the time of the last price from live and stale data only', () => {
    const at = Date.UTC(2026, 11, 15, 1, 58);
    expect(dataTime(quality({ updatedAt: at }), null, at + 5)).toBe(at);
    expect(dataTime(quality({ connection: 'stale', updatedAt: null }), null, 7)).toBe(7);
    expect(dataTime(quality({ connection: 'reconnecting' }), at, at + 9)).toBe(at);
  });
});

describe('range presets and pane heights', () => {
  const jan10 = new Date(2026, 0, 10, 12).getTime();
  it.each([
    ['5D', '5m', 320, 240],
    ['1M', '5m', 320, 320],
    ['1D', '60m', 320, 4],
    ['YTD', 'day', 320, 10],
    ['1Y', 'week', 320, 51],
    ['5Y', 'month', 320, 60],
    ['All', 'day', 77, 77],
    ['5D', 'day', 0, 0],
  ] as const)('%s on %s with %i bars shows %i', (key, period, loaded, count) => {
    expect(visibleBarCount(key, period, loaded, jan10)).toBe(count);
  });

  it('replaces an unknown key by 5D', () => {
    expect(normalizeRangeKey('7D')).toBe('5D');
    expect(normalizeRangeKey('YTD')).toBe('YTD');
  });

  it.each([
    [4, 500, 58],
    [1, 900, 150],
    [5, 300, 42],
    [2, 0, 74],
  ])('%i sub-panes in %i px get %i px each', (visible, height, each) => {
    expect(subPaneHeight(visible, height)).toBe(each);
  });
});

describe('indicator legend', () => {
  const indicator = (fields: Partial<IndicatorInstance>): IndicatorInstance => ({
    id: 'x',
    name: 'X',
    shortName: 'X',
    paneId: 'pane_indicator_0',
    visible: true,
    calcParams: [],
    figures: [],
    styles: null,
    precision: 2,
    series: 'normal',
    shouldFormatBigNumber: false,
    extendData: null,
    result: [],
    ...fields,
  });
  const colors = { up: '#up', down: '#down' };
  const candle = { timestamp: 1, open: 10, high: 11, low: 8, close: 9, volume: 5 };

  it('colours volume bars by their candle and other bars by their sign', () => {
    const vol = indicator({
      name: 'VOL',
      shortName: 'VOL',
      series: 'volume',
      figures: [
        { key: 'ma1', title: 'MA5: ', type: 'line' },
        { key: 'volume', title: 'VOLUME: ', type: 'bar' },
      ],
      result: [{ ma1: 12345, volume: 5 }],
    });
    const macd = indicator({
      name: 'MACD',
      shortName: 'MACD',
      precision: 3,
      figures: [
        { key: 'dif', title: 'DIF: ', type: 'line' },
        { key: 'dea', title: 'DEA: ', type: 'line' },
        { key: 'macd', title: 'MACD: ', type: 'bar' },
      ],
      styles: { lines: [{ color: '#111111' }] },
      result: [{ dif: 0.1234, macd: -0.2 }],
    });
    expect(legendEntries([vol, macd], [candle], null, colors)).toEqual([
      { label: 'VOL MA5', value: '1万', color: '#e0a94a' },
      { label: 'VOL', value: '5', color: '#down' },
      { label: 'MACD DIF', value: '0.123', color: '#111111' },
      { label: 'MACD', value: '-0.200', color: '#down' },
    ]);
  });

  it('reads the cursor bar, skips hidden indicators and stops at 28 entries', () => {
    const ma = indicator({
      name: 'MA',
      shortName: 'MA',
      paneId: 'candle_pane',
      series: 'price',
      precision: 2,
      figures: Array.from({ length: 40 }, (_, i) => ({
        key: `ma${i}`,
        title: `MA${i}: `,
        type: 'line' as const,
      })),
      result: [Object.fromEntries(Array.from({ length: 40 }, (_, i) => [`ma${i}`, i])), { ma0: 7 }],
    });
    const hidden = indicator({ visible: false, figures: [{ key: 'a' }], result: [{ a: 1 }] });
    expect(legendEntries([hidden, ma], [candle, candle], 0, colors)).toHaveLength(28);
    expect(legendEntries([ma], [candle, candle], null, colors)).toEqual([
      { label: 'MA0', value: '7.00', color: '#e0a94a' },
    ]);
  });
});
