import { describe, expect, it, vi } from 'vitest';
import type { BarFeed, BarPayload, SubscriberOptions } from '../data/barFeed';
import { createSeriesSource } from '../data/seriesSource';
import type { Bar } from '../data/types';
import {
  buildComparisonSeries,
  calcComparison,
  comparisonIndicator,
  createComparisonData,
  normalizeComparison,
  normalizeComparisons,
  type ClosePoint,
} from './comparison';

const bar = (timestamp: number, close: number): Bar => ({
  timestamp,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});

describe('normalizeComparison', () => {
  it.each([
    ['text code', ' 600000 ', { ticker: '600000', color: '#e2b653' }],
    ['five digits', '60000', undefined],
    [
      'record with bad secid',
      { ticker: '000001', secid: '2.000001', name: ' 平安 ' },
      { ticker: '000001', name: '平安', color: '#e2b653' },
    ],
    [
      'record with secid',
      { ticker: '000001', secid: '1.000001' },
      { ticker: '000001', secid: '1.000001', color: '#e2b653' },
    ],
    ['nothing', null, undefined],
  ])('%s', (_name, entry, expected) => {
    expect(normalizeComparison(entry, 0)).toEqual(expected);
  });

  it('cuts a long name to 40 characters', () => {
    expect(normalizeComparison({ ticker: '600000', name: '名'.repeat(50) }, 1)?.name).toHaveLength(
      40,
    );
  });
});

describe('normalizeComparisons', () => {
  const five = ['600000', '600001', '600002', '600003', '600004'];
  it('keeps three in order with colours by position', () => {
    expect(normalizeComparisons(five, '000001').map((c) => [c.ticker, c.color])).toEqual([
      ['600000', '#e2b653'],
      ['600001', '#66a7ff'],
      ['600002', '#c88af4'],
    ]);
  });

  it('drops the primary ticker, repeats and invalid entries; the next takes the colour', () => {
    const list = [
      '600000',
      '600001',
      { ticker: '600002', secid: '1.600002' },
      '600002',
      'x',
      { ticker: '600002', secid: '1.600002' },
    ];
    expect(normalizeComparisons(list, '600000').map((c) => [c.ticker, c.color])).toEqual([
      ['600001', '#e2b653'],
      ['600002', '#66a7ff'],
      ['600002', '#c88af4'],
    ]);
    expect(normalizeComparisons(five, '', 1)).toHaveLength(1);
    expect(normalizeComparisons('nope', '')).toEqual([]);
  });
});

describe('comparison series', () => {
  const cell = [bar(1, 20), bar(2, 21), bar(3, 22)];
  const compare = normalizeComparisons(['600000', '600001', '600002'], '000001');
  const points = (...pairs: [number, number][]): ClosePoint[] =>
    pairs.map(([timestamp, close]) => ({ timestamp, close }));

  it('measures the change since the first shared close, skipping thin or bad series', () => {
    const closes = new Map([
      ['600000', points([1, 10], [2, 10.2], [3, 10.5], [9, 99])],
      ['600001', points([3, 5])],
      ['600002', points([1, 0], [2, 3])],
    ]);
    const series = buildComparisonSeries(cell, compare, closes);
    expect(series).toHaveLength(1);
    expect(series[0]).toMatchObject({
      ticker: '600000',
      base: 10,
      last: { timestamp: 3, close: 10.5 },
    });
    expect(series[0]!.changePct).toBeCloseTo(0.05, 10);
    expect(buildComparisonSeries([], compare, closes)).toEqual([]);
  });

  it('rescales every line to the cell first close, also when data starts later', () => {
    const closes = new Map([
      ['600000', points([1, 10], [2, 10.2], [3, 10.5])],
      ['600001', points([2, 4], [3, 5])],
    ]);
    const series = buildComparisonSeries(cell, compare, closes);
    const rows = calcComparison(cell, series);
    expect(rows.map((r) => r.c0)).toEqual([20, 20.4, 21]);
    expect(rows.map((r) => r.c1)).toEqual([undefined, 20, 25]);
    expect(comparisonIndicator(series, 2)).toMatchObject({
      name: 'TAVRO_COMPARE',
      paneId: 'candle_pane',
      precision: 2,
    });
    expect(comparisonIndicator([], 2)).toBeUndefined();
  });
});

describe('createComparisonData', () => {
  /** Every answer given so far has reached its handlers. */
  const settled = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

  function fakeFeed() {
    const loads: {
      secid: string;
      resolve: (p: BarPayload) => void;
      reject: (e: unknown) => void;
    }[] = [];
    const subscriptions: (SubscriberOptions & { closed: boolean })[] = [];
    const feed: Pick<BarFeed, 'loadBars' | 'subscribeBars'> = {
      loadBars: (request) =>
        new Promise((resolve, reject) => {
          loads.push({ secid: request.secid, resolve, reject });
        }),
      subscribeBars: (options) => {
        const entry = { ...options, closed: false };
        subscriptions.push(entry);
        return {
          close: () => (entry.closed = true),
          update: vi.fn(),
          refresh: async () => undefined,
        };
      },
    };
    return { feed, loads, subscriptions };
  }
  const request = (tickers: string[]) => ({
    comparisons: normalizeComparisons(tickers, '000001'),
    klt: 5 as const,
    fqt: 1 as const,
    pollMs: 3000,
    live: true,
  });

  it('loads, subscribes with staggered delays and merges live bars', async () => {
    const { feed, loads, subscriptions } = fakeFeed();
    const onChange = vi.fn();
    const data = createComparisonData(createSeriesSource({ feed }), onChange);
    data.reload(request(['600000', '000002']));
    expect(loads.map((l) => l.secid)).toEqual(['1.600000', '0.000002']);
    loads[1]!.resolve({ bars: [bar(1, 5), bar(2, 6)] });
    loads[0]!.reject(new Error('down'));
    await Promise.resolve();
    await Promise.resolve();
    expect(subscriptions).toHaveLength(1);
    expect(subscriptions[0]).toMatchObject({
      secid: '0.000002',
      priority: 'low',
      initialDelayMs: 460,
      intervalMs: 3000,
    });
    subscriptions[0]!.onData!({ bars: [bar(2, 7), bar(3, 8)] } as never);
    expect(data.closesByKey().get('000002')).toEqual([
      { timestamp: 1, close: 5 },
      { timestamp: 2, close: 7 },
      { timestamp: 3, close: 8 },
    ]);
    expect(data.closesByKey().has('600000')).toBe(false);
    expect(onChange).toHaveBeenCalledTimes(4); // reset, failure, arrival, live bar
  });

  it('drops answers of an earlier reload and closes subscriptions on reload and destroy', async () => {
    const { feed, loads, subscriptions } = fakeFeed();
    const data = createComparisonData(createSeriesSource({ feed }), () => {});
    data.reload(request(['600000']));
    loads[0]!.resolve({ bars: [bar(1, 5), bar(2, 6)] });
    await settled();
    data.reload(request(['600001']));
    expect(subscriptions[0]!.closed).toBe(true);
    const stale = loads[1]!;
    data.reload(request([]));
    stale.resolve({ bars: [bar(1, 1)] });
    await settled();
    expect(data.closesByKey().size).toBe(0);
    expect(subscriptions).toHaveLength(1);
    data.destroy();
    data.reload(request(['600002']));
    expect(loads).toHaveLength(2);
  });
});
