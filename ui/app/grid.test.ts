import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createGrid, type OrientationLock } from './grid';
import type { ShellEvent } from './shellEvents';
import { createMemoryStore } from './state/keyValueStore';
import { createSettingsStore } from './state/settingsStore';
import { defaultWatchlist, type WatchlistEntry } from './state/watchlist';
import { readWorkspaceState, writeWorkspaceState } from './state/workspace';
import { createFakeCellFactory, createFakeSurface, createFakeViews } from './testing/fakeCells';
import { pageTimers } from '../base/timers';
import { computeViewportProfile } from './viewport';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

const desktop = computeViewportProfile({
  touch: false,
  width: 1600,
  height: 900,
  screenWidth: 1920,
  screenHeight: 1080,
});
const phone = computeViewportProfile({
  touch: true,
  width: 390,
  height: 844,
  screenWidth: 390,
  screenHeight: 844,
  devicePixelRatio: 3,
});

function setup(
  options: {
    kv?: ReturnType<typeof createMemoryStore>;
    watchlist?: WatchlistEntry[];
    orientationLock?: OrientationLock;
  } = {},
) {
  const kv = options.kv ?? createMemoryStore();
  const settings = createSettingsStore(kv);
  const factory = createFakeCellFactory();
  const views = createFakeViews();
  const surface = createFakeSurface();
  const toasts: string[] = [];
  // What the grid tells the shell and the features, one short line each.
  const published: string[] = [];
  const line = (event: ShellEvent): string =>
    event.type === 'cellsChanged'
      ? `${event.change} ${event.slot}${event.active ? ' active' : ''}`
      : `${event.type}${'slot' in event ? ` ${event.slot}` : ''}`;
  const grid = createGrid({
    surface,
    buildView: views.build,
    createCell: factory.create,
    workspace: readWorkspaceState(kv),
    saveWorkspace: (record) => writeWorkspaceState(kv, record),
    getSettings: settings.getSettings,
    updateSettings: settings.updateSettings,
    getWatchlist: () => options.watchlist ?? defaultWatchlist(),
    isMobile: () => false,
    timers: pageTimers,
    refreshToolbar: () => published.push('toolbar'),
    publish: (event) => published.push(line(event)),
    orientationLock: options.orientationLock ?? null,
    showToast: (text) => toasts.push(text),
  });
  grid.setProfile(desktop);
  const layout = (n: 1 | 2 | 4 | 6 | 8) => {
    settings.updateSettings({ layout: n });
    grid.applyLayout();
  };
  return {
    kv,
    settings,
    factory,
    views,
    surface,
    grid,
    layout,
    toasts,
    published,
  };
}

const tickers = (f: ReturnType<typeof createFakeCellFactory>) =>
  f.live().map((c) => c.state.ticker);

describe('grid layout', () => {
  it('creates and destroys cells to match the layout, keeping slot state', () => {
    const { factory, views, surface, grid, layout } = setup();
    layout(8);
    expect(grid.slots()).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(surface.arrangement).toEqual({ columns: 4, rows: 2 });
    factory.at(5).setPeriod('day');
    layout(2);
    expect(grid.slots()).toEqual([0, 1]);
    expect(factory.created.filter((c) => c.destroyed).map((c) => c.params.index)).toEqual([
      2, 3, 4, 5, 6, 7,
    ]);
    expect(views.shown().map((v) => v.slot)).toEqual([0, 1]);
    layout(8);
    expect(factory.at(5).params.period).toBe('day');
    expect(factory.at(5).params.ticker).toBe(defaultWatchlist()[5]?.ticker);
  });

  it('new slots take the watchlist entry at their position, or its last one', () => {
    const watchlist = defaultWatchlist().slice(0, 3);
    const { factory, layout, kv } = setup({ watchlist });
    layout(8);
    expect(tickers(factory)).toEqual([
      '000001',
      '399001',
      '399006',
      '399006',
      '399006',
      '399006',
      '399006',
      '399006',
    ]);
    // Each slot keeps its own entry when read back, repeats included.
    expect(readWorkspaceState(kv).cells.map((cell) => cell.ticker)).toEqual(tickers(factory));
  });

  it('an empty watchlist falls back to 000001 in 1.000001', () => {
    const { factory, layout } = setup({ watchlist: [] });
    layout(2);
    expect(factory.at(1).params).toMatchObject({ ticker: '000001', secid: '1.000001' });
  });

  it('a phone shows two cells while the settings keep eight', () => {
    const { grid, settings, surface, layout } = setup();
    grid.setProfile(phone);
    layout(8);
    expect(grid.slots()).toEqual([0, 1]);
    expect(settings.getSettings().layout).toBe(8);
    expect(surface).toMatchObject({ shown: 2, requested: 8 });
  });

  it('keeps the active slot when it survives and falls back to 0 otherwise', () => {
    const { grid, views, layout } = setup();
    layout(8);
    grid.activateCell(3);
    layout(4);
    expect(grid.activeSlot()).toBe(3);
    layout(2);
    expect(grid.activeSlot()).toBe(0);
    expect(views.shown().map((v) => v.active)).toEqual([true, false]);
  });

  it('clicking the already active cell still reports it activated (its quote is forced then)', () => {
    const { grid, published, layout } = setup();
    layout(2);
    published.length = 0;
    grid.activateCell(0);
    expect(published).toEqual(['activated 0 active']);
    grid.activateCell(1);
    expect(published).toEqual([
      'activated 0 active',
      'activeCellChanged 1',
      'toolbar',
      'activated 1 active',
    ]);
    grid.activateCell(7); // no cell there
    expect(grid.activeSlot()).toBe(1);
  });

  it('a new security or period is reported for its cell, marked when it is the active one', () => {
    const { grid, factory, layout, published } = setup();
    layout(2);
    grid.activateCell(1);
    published.length = 0;
    const change = { secid: '1.600519', ticker: '600519', name: '', decimal: 2 };
    factory.at(0).params.onSymbolChange(change);
    factory.at(1).params.onSymbolChange(change);
    factory.at(0).params.onPeriodChange('day');
    factory.at(1).params.onPeriodChange('day');
    // Only the active cell's period is the one on the top bar.
    expect(published).toEqual([
      'symbol 0',
      'symbol 1 active',
      'period 0',
      'toolbar',
      'period 1 active',
    ]);
  });

  it('resizes every cell in one burst after laying out, a new burst replacing the old', () => {
    const { factory, grid, layout } = setup();
    layout(4);
    vi.advanceTimersByTime(100);
    grid.resizeBurst([50]);
    vi.advanceTimersByTime(1000);
    // 0 ms from the layout, then 50 ms from the replacing burst; the 260 ms one is gone.
    expect(factory.live().map((c) => c.calls.filter((x) => x === 'resize').length)).toEqual([
      2, 2, 2, 2,
    ]);
  });
});

describe('maximise', () => {
  it('maximises and restores a cell; a smaller layout leaves the maximised state', () => {
    const { grid, views, surface, published, layout } = setup();
    layout(8);
    grid.toggleMaximize(5);
    expect(surface.maximized).toBe(true);
    expect(grid.activeSlot()).toBe(5);
    expect(
      views
        .shown()
        .filter((v) => v.maximized)
        .map((v) => v.slot),
    ).toEqual([5]);
    expect(published).toContain('cellMaximized 5');
    layout(2);
    expect(grid.maximizedSlot()).toBeNull();
    expect(surface.maximized).toBe(false);
    grid.toggleMaximize(1);
    grid.toggleMaximize(1);
    expect(grid.maximizedSlot()).toBeNull();
  });

  it('locks the Android screen to landscape and back, with a notice when it fails', async () => {
    const calls: string[] = [];
    let fail = false;
    const orientationLock: OrientationLock = {
      current: () => 'portrait-primary',
      lock: async (o) => {
        calls.push(`lock ${o}`);
        if (fail) throw new Error('denied');
      },
      unlock: async () => void calls.push('unlock'),
    };
    const { grid, toasts, layout } = setup({ orientationLock });
    layout(2);
    grid.toggleMaximize(1);
    await vi.advanceTimersByTimeAsync(0);
    grid.toggleMaximize(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toEqual(['lock landscape', 'lock portrait-primary', 'unlock']);
    fail = true;
    grid.toggleMaximize(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(toasts).toEqual(['无法自动切换横屏，请检查系统方向锁定设置']);
  });
});

describe('synchronisation', () => {
  it('a crosshair moved in one cell appears in the others without echo', () => {
    const { factory, layout } = setup();
    layout(4);
    factory.at(0).params.onCrosshairChange(1234);
    const mirrored = factory
      .live()
      .map((c) => c.calls.filter((x) => x.startsWith('syncCrosshair')));
    expect(mirrored).toEqual([
      [],
      ['syncCrosshair 1234'],
      ['syncCrosshair 1234'],
      ['syncCrosshair 1234'],
    ]);
    vi.advanceTimersByTime(0);
    factory.at(2).params.onCrosshairChange(99);
    expect(factory.at(0).calls).toContain('syncCrosshair 99');
  });

  it('leaves the crosshair alone when its flag is off', () => {
    const { factory, settings, layout } = setup();
    settings.updateSettings({ sync: { crosshair: false } });
    layout(2);
    factory.at(0).params.onCrosshairChange(1);
    expect(factory.at(1).calls).not.toContain('syncCrosshair 1');
  });

  it.each([
    [{ dateRange: true }, 'syncVisibleRange 10-20'],
    [{ time: true }, 'syncTime 15'],
  ])('scrolling with %o mirrors as %s', (sync, expected) => {
    const { factory, settings, layout } = setup();
    settings.updateSettings({ sync });
    layout(4);
    factory.at(1).params.onViewportChange({ from: 10, to: 20, center: 15 });
    expect(factory.live().map((c) => c.calls.filter((x) => x.startsWith('sync')))).toEqual([
      [expected],
      [],
      [expected],
      [expected],
    ]);
  });

  it('period sync sets every other cell once', () => {
    const { factory, settings, layout, kv } = setup();
    settings.updateSettings({ sync: { interval: true } });
    layout(4);
    factory.at(2).setPeriod('60m');
    expect(factory.live().map((c) => c.state.period)).toEqual(['60m', '60m', '60m', '60m']);
    expect(
      factory.live().map((c) => c.calls.filter((x) => x.startsWith('setPeriod')).length),
    ).toEqual([1, 1, 1, 1]);
    expect(readWorkspaceState(kv).periods).toEqual(['60m', '60m', '60m', '60m']);
  });

  it('symbol sync changes every other cell once, ignores failures and holds other syncs meanwhile', async () => {
    const { factory, settings, layout } = setup();
    settings.updateSettings({ sync: { symbol: true } });
    layout(4);
    factory.at(3).failSymbol = true;
    const change = factory.at(0).setSymbol('600519', '1.600519');
    await vi.advanceTimersByTimeAsync(0);
    await change;
    expect(tickers(factory)).toEqual(['600519', '600519', '600519', '000688']);
    expect(
      factory.live().map((c) => c.calls.filter((x) => x.startsWith('setSymbol')).length),
    ).toEqual([1, 1, 1, 1]);
    await vi.advanceTimersByTimeAsync(0);
    factory.at(1).params.onCrosshairChange(5);
    expect(factory.at(0).calls).toContain('syncCrosshair 5');
  });
});

describe('per-slot state', () => {
  it('survives a reload: securities, periods, chart types and own indicator sets', () => {
    const first = setup();
    first.layout(4);
    first.factory
      .at(2)
      .params.onSymbolChange({ ticker: '600519', secid: '1.600519', name: '', decimal: 2 });
    first.factory.at(1).setPeriod('week');
    first.factory.at(3).params.onChartTypeChange('heikin');
    first.grid.setWindowSet(3, { main: [], panes: [] });
    const second = setup({ kv: first.kv });
    second.layout(4);
    expect(
      second.factory.live().map((c) => [c.params.ticker, c.params.period, c.params.chartType]),
    ).toEqual([
      ['000001', '5m', 'candles'],
      ['399001', 'week', 'candles'],
      ['600519', '5m', 'candles'],
      ['000688', '5m', 'heikin'],
    ]);
    expect(second.factory.at(3).params.getIndicatorSet()).toEqual({ main: [], panes: [] });
    expect(second.factory.at(0).params.getIndicatorSet()).toEqual(
      second.settings.getSettings().indicators,
    );
    second.grid.resetWindowSet(3);
    expect(second.factory.at(3).calls).toContain('refreshIndicators');
    expect(second.factory.at(3).params.getIndicatorSet()).toEqual(
      second.settings.getSettings().indicators,
    );
  });

  it('the adjustment button cycles 1 → 2 → 0 → 1 through the settings', () => {
    const { grid, settings } = setup();
    const seen = [1, 2, 3].map(() => {
      grid.cycleAdjust();
      return settings.getSettings().adjust;
    });
    expect(seen).toEqual([2, 0, 1]);
  });

  it('destroy releases every cell', () => {
    const { factory, grid, views, layout } = setup();
    layout(6);
    grid.destroy();
    expect(factory.live()).toEqual([]);
    expect(views.shown()).toEqual([]);
  });
});
