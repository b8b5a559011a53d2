import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { READY_MARK } from './marks';
import { createShell, type InstallFeature } from './shell';
import { createMemoryStore, writeRecord } from './state/keyValueStore';
import { STORE_KEYS } from './state/keys';
import { createFakeCellFactory, createFakeSurface, createFakeViews } from './testing/fakeCells';
import { createFakeShellPage } from './testing/fakeShellPage';
import { pageTimers } from '../base/timers';
import type { QuoteSnapshot } from '../data/types';

beforeEach(() => {
  vi.useFakeTimers({ now: new Date(2026, 11, 15, 9, 30, 0).getTime() });
});
afterEach(() => {
  vi.useRealTimers();
});

function setup(
  options: {
    stored?: object;
    features?: Record<string, InstallFeature>;
    quoteFails?: boolean;
    desktop?: boolean;
    surface?: ReturnType<typeof createFakeSurface>;
  } = {},
) {
  const kv = createMemoryStore();
  if (options.stored) writeRecord(kv, STORE_KEYS.settings, options.stored);
  const log: string[] = [];
  const { page, fake } = createFakeShellPage(log);
  const factory = createFakeCellFactory();
  const views = createFakeViews();
  const quotes: { secid: string; freshness: number }[] = [];
  const stepErrors: string[] = [];
  const featureErrors: string[] = [];
  const shell = createShell({
    page,
    timers: pageTimers,
    kv,
    platform: { desktop: options.desktop ?? false, android: false, mac: true },
    recordMark: (name) => log.push(name === READY_MARK ? 'ready' : name),
    showTrafficLights: () => log.push('trafficLights'),
    createMarketData: () => {
      log.push('marketData');
      return {
        getQuote: async (secid, freshness) => {
          quotes.push({ secid, freshness });
          if (options.quoteFails) throw new Error('行情快照 网络错误');
          return { secid } as QuoteSnapshot;
        },
      };
    },
    registerChartExtensions: () => log.push('extensions'),
    createCell: (params) => {
      log.push(`cell ${params.index}`);
      return factory.create(params);
    },
    buildCellView: views.build,
    gridSurface: options.surface ?? createFakeSurface(),
    features: options.features ?? {},
    onStepError: (step) => stepErrors.push(step),
    onFeatureError: (feature) => featureErrors.push(feature),
  });
  return { shell, log, fake, factory, quotes, stepErrors, featureErrors, kv };
}

describe('start-up', () => {
  it('runs its steps in order: data, extensions, controls, appearance, cells, ready, watchers', () => {
    const { shell, log, stepErrors } = setup({ stored: { layout: 2 }, desktop: true });
    shell.start();
    expect(log).toEqual([
      'marketData',
      'extensions',
      'macOverlay',
      'trafficLights', // no splash element: at once, desktop only
      'wireControls',
      'appearance dark',
      'cell 0',
      'cell 1',
      'ready',
      'watchViewport',
    ]);
    expect(stepErrors).toEqual([]);
    expect(shell.isReady()).toBe(true);
  });

  it('a feature that fails to install is reported by name; the others and the later steps still run', () => {
    const { shell, log, stepErrors, featureErrors } = setup({
      features: {
        broken: () => {
          throw new Error('missing element');
        },
        working: () => {
          log.push('working');
          return () => undefined;
        },
      },
    });
    shell.start();
    expect(featureErrors).toEqual(['broken']);
    expect(stepErrors).toEqual([]);
    expect(log).toContain('working');
    expect(log).toContain('cell 0');
    expect(log).toContain('ready');
  });

  it('a failing step is reported and the later steps still run', () => {
    const { shell, log, fake, stepErrors } = setup();
    fake.viewport = null as never;
    shell.start();
    expect(stepErrors[0]).toBe('readWorkspace');
    expect(log).toContain('ready');
  });

  it('an unreadable settings record starts with the defaults', () => {
    const { shell } = setup({ stored: { layout: 'many', live: 'yes' } });
    shell.start();
    expect(shell.settings().getSettings()).toMatchObject({ layout: 1, live: true });
    expect(shell.grid().slots()).toEqual([0]);
  });

  it('the clock shows the time at once and every second', () => {
    const { shell, fake } = setup();
    shell.start();
    expect(fake.clock).toBe('09:30:00');
    vi.advanceTimersByTime(2000);
    expect(fake.clock).toBe('09:30:02');
  });

  it('unloading destroys every cell', () => {
    const { shell, fake, factory } = setup({ stored: { layout: 4 } });
    shell.start();
    fake.unload?.();
    expect(factory.live()).toEqual([]);
  });
});

describe('polling and quotes', () => {
  it('forces the active quote at start, then polls every pollMs accepting quotes up to pollMs − 250 old', async () => {
    const evaluations: number[] = [];
    const { shell, quotes, fake } = setup({
      stored: { pollMs: 5000 },
      features: {
        alerts: (shell) => shell.on('cycle', ({ wait }) => wait(evaluations.push(Date.now()))),
      },
    });
    shell.start();
    await vi.advanceTimersByTimeAsync(10_100);
    // Forced twice at start (activating the first cell, then the start-up refresh; the
    // source selection joins them), then once per cycle.
    expect(quotes.map((q) => q.freshness)).toEqual([0, 0, 4750, 4750]);
    expect(evaluations).toHaveLength(2);
    expect(fake.connection).toBe('live');
  });

  it('the next cycle waits for the refreshes the features handed in', async () => {
    const started: number[] = [];
    const { shell } = setup({
      stored: { pollMs: 5000 },
      features: {
        slow: (shell) =>
          shell.on('cycle', ({ wait }) => {
            started.push(Date.now() - start);
            wait(new Promise((resolve) => setTimeout(resolve, 7000)));
          }),
      },
    });
    const start = Date.now();
    shell.start();
    await vi.advanceTimersByTimeAsync(13_000);
    // 5 s after start, then 250 ms after the 7 s refresh has settled.
    expect(started).toEqual([5000, 12_250]);
  });

  it('with live off nothing is polled; turning it on polls within a second', async () => {
    const { shell, quotes } = setup({ stored: { live: false } });
    shell.start();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(quotes).toHaveLength(2); // the forced refreshes of start-up only
    shell.settings().updateSettings({ live: true });
    await vi.advanceTimersByTimeAsync(1000);
    expect(quotes).toHaveLength(3);
  });

  it('a failed quote marks the connection offline', async () => {
    const { shell, fake } = setup({ quoteFails: true });
    shell.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.connection).toBe('offline');
  });
});

describe('settings fan-out', () => {
  it('reaches every cell, the appearance and the toolbar; a layout change re-lays the grid', () => {
    const { shell, factory, log, fake } = setup({ stored: { layout: 4 } });
    shell.start();
    log.length = 0;
    shell.settings().updateSettings({ appearance: 'light' });
    expect(log).toEqual(['appearance light']);
    expect(factory.live().map((c) => c.calls.filter((x) => x === 'applySettings').length)).toEqual([
      1, 1, 1, 1,
    ]);
    fake.controls?.chooseLayout(8);
    expect(shell.grid().slots()).toHaveLength(8);
    expect(fake.toolbar?.layouts.find((l) => l.active)?.layout).toBe(8);
    fake.controls?.setSync('symbol', true);
    expect(shell.settings().getSettings().sync.symbol).toBe(true);
  });

  it('the adjustment button cycles 前复权 → 后复权 → 不复权 → 前复权 for every cell', () => {
    const { shell, fake, factory } = setup({ stored: { layout: 2 } });
    shell.start();
    const labels = [1, 2, 3].map(() => {
      shell.grid().cycleAdjust();
      return fake.toolbar?.adjustLabel;
    });
    expect(labels).toEqual(['后复权', '不复权', '前复权']);
    expect(factory.live().map((c) => c.calls.filter((x) => x === 'applySettings').length)).toEqual([
      3, 3,
    ]);
  });

  it('the period buttons set the active cell and mark its period', () => {
    const { shell, fake, factory } = setup();
    shell.start();
    fake.controls?.choosePeriod('day');
    expect(factory.at(0).state.period).toBe('day');
    expect(fake.toolbar?.periods.filter((p) => p.active).map((p) => p.label)).toEqual(['日线']);
  });
});

describe('viewport', () => {
  const phone = {
    touch: true,
    width: 390,
    height: 844,
    screenWidth: 390,
    screenHeight: 844,
    devicePixelRatio: 3,
  };

  it('a burst of 50 resize events causes one update, 120 ms after the last', () => {
    const { shell, fake } = setup();
    shell.start();
    const before = fake.viewportReads;
    for (let i = 0; i < 50; i += 1) {
      fake.viewportListener?.();
      vi.advanceTimersByTime(2);
    }
    vi.advanceTimersByTime(119 - 2);
    expect(fake.viewportReads).toBe(before);
    vi.advanceTimersByTime(1);
    expect(fake.viewportReads).toBe(before + 1);
  });

  it('a phone shows two of eight cells and the desktop brings them back', () => {
    const { shell, fake } = setup({ stored: { layout: 8 } });
    shell.start();
    fake.viewport = { metrics: phone, coarse: true };
    shell.updateViewport();
    expect(shell.grid().slots()).toEqual([0, 1]);
    expect(fake.touchLayout).toBe(true);
    fake.viewport = {
      metrics: {
        ...phone,
        touch: false,
        width: 1600,
        height: 900,
        screenWidth: 1920,
        screenHeight: 1080,
        devicePixelRatio: 1,
      },
      coarse: false,
    };
    shell.updateViewport();
    expect(shell.grid().slots()).toHaveLength(8);
  });

  it('leaving mobile mode with the side sheet open closes it and shows the chart', () => {
    const { shell, fake } = setup();
    shell.start();
    fake.viewport = { metrics: phone, coarse: true };
    shell.updateViewport();
    fake.controls?.dock('watchlist');
    expect(fake.mobileState).toMatchObject({
      sheetOpen: true,
      view: 'watchlist',
      sidebarInteractive: true,
    });
    fake.viewport = {
      metrics: { ...phone, touch: false, width: 1600, height: 900 },
      coarse: false,
    };
    shell.updateViewport();
    expect(fake.mobileState).toMatchObject({
      sheetOpen: false,
      view: 'chart',
      sidebarInteractive: true,
    });
  });

  const tablet = (width: number, height: number) => ({
    touch: true,
    width,
    height,
    screenWidth: width,
    screenHeight: height,
    devicePixelRatio: 2,
  });

  it.each([
    // layout, first viewport, second viewport → arrangement after the second
    [8, tablet(1280, 800), tablet(800, 1280), { columns: 2, rows: 4 }],
    [6, tablet(800, 1280), tablet(1280, 800), { columns: 3, rows: 2 }],
    [
      2,
      phone,
      { ...phone, width: 844, height: 390, screenWidth: 844, screenHeight: 390 },
      { columns: 2, rows: 1 },
    ],
    // Leaving mobile mode at the same orientation.
    [8, tablet(1000, 1400), { ...tablet(1000, 1400), touch: false }, { columns: 4, rows: 2 }],
  ] as const)(
    'layout %i re-arranges on a viewport change that keeps the layout',
    (layout, first, second, arrangement) => {
      const surface = createFakeSurface();
      const { shell, fake } = setup({ stored: { layout }, surface });
      fake.viewport = { metrics: first, coarse: first.touch };
      shell.start();
      fake.viewport = { metrics: second, coarse: second.touch };
      shell.updateViewport();
      expect(surface.shown).toBe(layout);
      expect(surface.arrangement).toEqual(arrangement);
    },
  );

  it('maximising a cell closes the side sheet and the settings panel', () => {
    const closed: string[] = [];
    const { shell, fake } = setup({
      stored: { layout: 2 },
      features: {
        settings: (shell) =>
          shell.services.provide('settingsPanel', {
            open: () => undefined,
            close: () => closed.push('settings'),
            isOpen: () => false,
          }),
      },
    });
    fake.viewport = { metrics: tablet(1280, 800), coarse: true };
    shell.start();
    fake.controls?.dock('watchlist');
    expect(fake.mobileState).toMatchObject({ sheetOpen: true });
    closed.length = 0;
    shell.grid().toggleMaximize(1);
    expect(fake.mobileState).toMatchObject({ sheetOpen: false, view: 'chart' });
    expect(closed).toEqual(['settings']);
  });

  it('in mobile mode a closed sheet leaves the sidebar non-interactive', () => {
    const { shell, fake } = setup();
    shell.start();
    fake.viewport = { metrics: phone, coarse: true };
    shell.updateViewport();
    fake.controls?.dock('watchlist');
    fake.controls?.closeMobileSheet();
    expect(fake.mobileState).toMatchObject({
      sheetOpen: false,
      view: 'chart',
      sidebarInteractive: false,
    });
  });
});

describe('toast', () => {
  it('a second toast within 2600 ms replaces the text and stays 2600 ms from its own call', () => {
    const { shell, fake } = setup();
    shell.showToast('已复制');
    vi.advanceTimersByTime(2000);
    shell.showToast('已保存');
    vi.advanceTimersByTime(2599);
    expect(fake.toasts).toEqual(['show 已复制', 'show 已保存']);
    vi.advanceTimersByTime(1);
    expect(fake.toasts).toEqual(['show 已复制', 'show 已保存', 'hide']);
  });
});
