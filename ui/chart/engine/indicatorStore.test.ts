import { describe, expect, it } from 'vitest';
import { addIndicatorTemplate, createIndicatorStore } from './indicatorStore';
import type { ChartBar } from './types';

addIndicatorTemplate({
  name: 'T_MA',
  series: 'price',
  calcParams: [2],
  figures: [{ key: 'ma', type: 'line' }],
  regenerateFigures: (params) =>
    params.map((p, i) => ({ key: `ma${i}`, title: `MA${p}`, type: 'line' })),
  calc: (bars) => bars.map((bar) => ({ ma: bar.close })),
});
addIndicatorTemplate({
  name: 'T_VOL',
  series: 'volume',
  figures: [{ key: 'v', type: 'bar', baseValue: 0 }],
  calc: (bars) => bars.map((bar) => ({ v: bar.volume })),
});
let failing = false;
addIndicatorTemplate({
  name: 'T_FRAGILE',
  precision: 2,
  calc: (bars) => {
    if (failing) throw new Error('broken');
    return bars.map(() => ({ x: 1 }));
  },
});

const bars: ChartBar[] = [1, 2, 3].map((close) => ({
  timestamp: close,
  open: close,
  high: close,
  low: close,
  close,
  volume: close * 10,
}));

describe('indicator store', () => {
  it('stacks or replaces in a pane, opens a sub-pane for a new pane id, and closes it with its last indicator', () => {
    const store = createIndicatorStore();
    expect(store.create({ name: 'NOPE' }, true)).toBeUndefined();
    store.create({ name: 'T_MA', paneId: 'candle_pane' }, true);
    store.create({ name: 'T_MA', paneId: 'candle_pane', calcParams: [5, 10] }, true);
    const vol = store.create({ name: 'T_VOL', paneId: 'pane_indicator_0' }, false)!;
    store.create({ name: 'T_FRAGILE', paneId: 'pane_indicator_1' }, false);
    expect(store.subPanes()).toEqual(['pane_indicator_0', 'pane_indicator_1']);
    store.create({ name: 'T_FRAGILE', paneId: 'pane_indicator_0' }, false);
    expect(store.inPane('pane_indicator_0').map((i) => i.name)).toEqual(['T_FRAGILE']);
    expect(store.list().some((i) => i.id === vol)).toBe(false);
    expect(store.remove({ paneId: 'pane_indicator_0' })).toBe(true);
    expect(store.subPanes()).toEqual(['pane_indicator_1']);
    expect(store.remove({ id: 'missing' })).toBe(false);
    expect(store.remove()).toBe(true);
    expect([store.list(), store.subPanes()]).toEqual([[], []]);
    expect(store.remove()).toBe(false);
  });

  it('regenerates figures from given parameters and takes precision from the symbol unless its own is given', () => {
    const store = createIndicatorStore();
    store.create({ name: 'T_MA', paneId: 'candle_pane' }, true);
    store.create({ name: 'T_MA', paneId: 'candle_pane', calcParams: [5, 10] }, true);
    store.create({ name: 'T_VOL', paneId: 'pane_indicator_0' }, false);
    store.create({ name: 'T_MA', paneId: 'pane_indicator_1', precision: 1 }, false);
    store.setSymbolPrecisions({ pricePrecision: 2, volumePrecision: 0 });
    const [plain, regenerated, volume, own] = store.list();
    expect(plain!.figures.map((f) => f.key)).toEqual(['ma']);
    expect(regenerated!.figures.map((f) => f.title)).toEqual(['MA5', 'MA10']);
    expect([plain!.precision, volume!.precision, own!.precision]).toEqual([2, 0, 1]);
    expect(store.setPrecision(volume!.id, 3)).toBe(true);
    store.setSymbolPrecisions({ pricePrecision: 3, volumePrecision: 0 });
    expect(volume!.precision).toBe(3);
  });

  it('calculates every indicator and keeps the last result of one that fails', () => {
    const store = createIndicatorStore();
    store.create({ name: 'T_VOL', paneId: 'pane_indicator_0' }, false);
    store.create({ name: 'T_FRAGILE', paneId: 'pane_indicator_1' }, false);
    store.calculate(bars);
    failing = true;
    store.calculate([...bars, { ...bars[0]!, timestamp: 9, volume: 5 }]);
    failing = false;
    const [vol, fragile] = store.list();
    expect(vol!.result.map((r) => r.v)).toEqual([10, 20, 30, 5]);
    expect(fragile!.result).toHaveLength(3);
  });
});
