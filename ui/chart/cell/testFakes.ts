// Fakes for the cell's logic tests: a manual clock with timers, a chart that loads like the
// engine, a feed whose loads the test settles, and a view that keeps what it was told.
import type { BarPayload, FeedPayload, SubscriberOptions } from '../../data/barFeed';
import { toSecid } from '../../data/eastmoney';
import { createSeriesSource } from '../../data/seriesSource';
import type { Bar, KlineRequest } from '../../data/types';
import { defaultIndicatorSet } from '../indicators/catalog';
import type {
  ChartBar,
  DataLoader,
  IndicatorCreate,
  IndicatorInstance,
  LoadMore,
  PeriodRecord,
  SymbolRecord,
  VisibleRange,
  YAxisHandle,
} from '../engine/types';
import type {
  AxisDragHandlers,
  BadgeView,
  BarFieldsView,
  CellChart,
  CellSettings,
  CellTimers,
  CellView,
  CellViewHandlers,
  ChartCellDeps,
  ComparisonChip,
  HeaderView,
  LegendEntry,
  NavState,
  SessionView,
} from './types';

export function fakeTimers(start: number) {
  let now = start;
  let nextId = 1;
  const due = new Map<number, { at: number; run: () => void; every?: number }>();
  const scheduled: number[] = [];
  const timers: CellTimers = {
    setTimeout(run, ms) {
      const id = nextId++;
      scheduled.push(ms);
      due.set(id, { at: now + ms, run });
      return id;
    },
    clearTimeout: (id) => void due.delete(id as number),
    setInterval(run, ms) {
      const id = nextId++;
      due.set(id, { at: now + ms, run, every: ms });
      return id;
    },
    clearInterval: (id) => void due.delete(id as number),
  };
  return {
    timers,
    now: () => now,
    pending: () => due.size,
    /** The delay of every timeout set so far, in order. */
    scheduled: () => [...scheduled],
    /** Moves the clock, running every timer that falls due on the way, in order. */
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const next = [...due.entries()].sort((a, b) => a[1].at - b[1].at)[0];
        if (!next || next[1].at > end) break;
        const [id, timer] = next;
        now = timer.at;
        if (timer.every) timer.at += timer.every;
        else due.delete(id);
        timer.run();
      }
      now = end;
    },
  };
}

export const flush = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function bars(count: number, start = Date.UTC(2026, 11, 1, 1, 30), stepMs = 300_000): Bar[] {
  return Array.from({ length: count }, (_, i) => {
    const close = 10 + (i % 7) * 0.1;
    return {
      timestamp: start + i * stepMs,
      open: close - 0.05,
      high: close + 0.1,
      low: close - 0.1,
      close,
      volume: 1000 + i,
    };
  });
}

interface Deferred<T> {
  resolve(value: T): void;
  reject(error: unknown): void;
}

export function fakeFeed() {
  const log: string[] = [];
  const loads: {
    request: KlineRequest;
    options: unknown;
    settle: Deferred<BarPayload>;
  }[] = [];
  const subscriptions: {
    options: SubscriberOptions;
    open: boolean;
    updates: Partial<SubscriberOptions>[];
    refreshes: number;
  }[] = [];
  let autoAnswer: ((secid: string, request: KlineRequest) => BarPayload | Error) | null = null;
  return {
    log,
    loads,
    subscriptions,
    open: () => subscriptions.filter((s) => s.open),
    answerWith(answer: ((secid: string, request: KlineRequest) => BarPayload | Error) | null) {
      autoAnswer = answer;
    },
    feed: {
      loadBars(request: KlineRequest, options?: unknown) {
        log.push(`loadBars ${request.secid}`);
        return new Promise<BarPayload>((resolve, reject) => {
          loads.push({ request, options, settle: { resolve, reject } });
          const answer = autoAnswer?.(request.secid, request);
          if (answer instanceof Error) reject(answer);
          else if (answer) resolve(answer);
        });
      },
      subscribeBars(options: SubscriberOptions) {
        log.push(`subscribeBars ${options.secid}`);
        const record = {
          options,
          open: true,
          updates: [] as Partial<SubscriberOptions>[],
          refreshes: 0,
        };
        subscriptions.push(record);
        return {
          close: () => void (record.open = false),
          update: (changes: Partial<SubscriberOptions>) => void record.updates.push(changes),
          refresh: () => {
            record.refreshes += 1;
            return Promise.resolve(undefined);
          },
        };
      },
      getStats: () => ({ groups: 0, consumers: 0, activeGroups: 0, pendingSnapshots: 0 }),
    },
    /** Delivers a poll to the cell's own (newest open) subscription. */
    push(payload: Partial<FeedPayload>) {
      const own = subscriptions.filter((s) => s.open && s.options.priority === 'high').at(-1);
      own?.options.onData?.(payload as FeedPayload);
    },
    fail(failures: number, error: unknown) {
      const own = subscriptions.filter((s) => s.open && s.options.priority === 'high').at(-1);
      const quality = {
        connection: 'reconnecting' as const,
        stale: false,
        source: 'unknown',
        updatedAt: null,
        cacheAgeMs: 0,
        receivedAt: 0,
      };
      own?.options.onStatus?.({ failures, quality, error });
      own?.options.onError?.({ failures, error, quality });
    },
  };
}

/** A chart that resets and loads the way the engine does. */
export function fakeChart(width = 800) {
  let loader: DataLoader | null = null;
  let symbol: SymbolRecord | null = null;
  let period: PeriodRecord | null = null;
  let generation = 0;
  let data: ChartBar[] = [];
  let more: LoadMore | undefined;
  let live: ((bar: ChartBar) => void) | null = null;
  let destroyed = false;
  const calls: string[] = [];
  const styles: object[] = [];
  const indicators: IndicatorInstance[] = [];
  const paneOptions = new Map<string, number>();
  let range: VisibleRange = { from: 0, to: 0, realFrom: 0, realTo: 0 };
  const axis = { auto: true, from: 9, to: 11 };
  const yAxis: YAxisHandle = {
    isInCandle: () => true,
    getAutoCalcTickFlag: () => axis.auto,
    setAutoCalcTickFlag: (flag) => void (axis.auto = flag),
    getRange: () => ({ from: axis.from, to: axis.to }),
  };
  const actions = new Map<string, (data: unknown) => void>();

  function reset() {
    calls.push('reset');
    if (!loader || !symbol || !period) return;
    loader.unsubscribeBar({ symbol, period });
    data = [];
    live = null;
    const asked = ++generation;
    const own = loader;
    own.getBars({
      type: 'init',
      timestamp: null,
      symbol,
      period,
      callback: (list, flags) => {
        if (asked !== generation) return;
        data = [...list];
        more = flags;
        own.subscribeBar({
          symbol: symbol as SymbolRecord,
          period: period as PeriodRecord,
          callback: (bar) => {
            if (asked !== generation) return;
            const last = data.at(-1);
            if (last && bar.timestamp === last.timestamp) data[data.length - 1] = bar;
            else if (!last || bar.timestamp > last.timestamp) data.push(bar);
          },
        });
      },
    });
  }

  const chart: CellChart = {
    setSymbol(next) {
      symbol = next;
      reset();
    },
    setPeriod(next) {
      if (period && period.type === next.type && period.span === next.span) return;
      period = next;
      reset();
    },
    setDataLoader(next) {
      loader = next;
      reset();
    },
    setSessionView: (view) =>
      void calls.push(view ? `session ${view.dates.join(' ')} ${view.baseline}` : 'candles'),
    resetData: reset,
    getDataList: () => data,
    setStyles: (next) => void styles.push(next),
    getLayoutOptions: () => ({ barSpaceLimit: { min: 2, max: 120 } }),
    setBarSpace: (space) => void calls.push(`barSpace ${space.toFixed(2)}`),
    setOffsetRightDistance: () => {},
    scrollToRealTime: () => void calls.push('realTime'),
    scrollByDistance: (distance) => void calls.push(`scrollBy ${distance}`),
    scrollToTimestamp: (time) => void calls.push(`scrollTo ${time}`),
    getVisibleRange: () => range,
    resize: () => void calls.push('resize'),
    createIndicator(indicator: IndicatorCreate, stack?: boolean) {
      const id = `${indicator.name}_${indicators.length}`;
      if (!stack) {
        for (let i = indicators.length - 1; i >= 0; i -= 1)
          if (indicators[i]?.paneId === indicator.paneId) indicators.splice(i, 1);
      }
      indicators.push({
        id,
        name: indicator.name,
        shortName: indicator.name,
        paneId: indicator.paneId ?? 'candle_pane',
        visible: true,
        calcParams: indicator.calcParams ?? [],
        figures: [],
        styles: indicator.styles ?? null,
        precision: indicator.precision ?? 2,
        series: 'normal',
        shouldFormatBigNumber: indicator.shouldFormatBigNumber ?? false,
        extendData: indicator.extendData,
        result: [],
      });
      return id;
    },
    removeIndicator(filter) {
      const before = indicators.length;
      for (let i = indicators.length - 1; i >= 0; i -= 1)
        if (!filter?.name || indicators[i]?.name === filter.name) indicators.splice(i, 1);
      return indicators.length !== before;
    },
    setIndicatorPrecision(id: string, precision: number) {
      calls.push(`precision ${id} ${precision}`);
      const indicator = indicators.find((i) => i.id === id);
      if (indicator) indicator.precision = precision;
    },
    getIndicators: () => indicators,
    setPaneOptions: (options) => void paneOptions.set(options.id, options.height ?? 0),
    getSize: () => ({ width, height: 300 }),
    getDom: () => ({}) as HTMLElement,
    getYAxes: () => [yAxis],
    subscribeAction(type, callback) {
      actions.set(type, callback);
      return () => void actions.delete(type);
    },
    executeAction: (_type, record) => void calls.push(`crosshair ${record?.timestamp}`),
  };

  return {
    chart,
    handle: {
      chart,
      destroy: () => void (destroyed = true),
    },
    calls,
    styles,
    indicators,
    paneOptions,
    axis,
    actions,
    data: () => data,
    more: () => more,
    destroyed: () => destroyed,
    loads: () => calls.filter((c) => c === 'reset').length,
    setRange(next: Partial<VisibleRange>) {
      range = { ...range, ...next };
      actions.get('onVisibleRangeChange')?.(range);
    },
    /** The engine asking for older bars once the view reached the oldest one. */
    older(): Promise<{ bars: ChartBar[]; more: LoadMore | undefined }> {
      return new Promise((resolve) => {
        loader?.getBars({
          type: 'forward',
          timestamp: data[0]?.timestamp ?? null,
          symbol: symbol as SymbolRecord,
          period: period as PeriodRecord,
          callback: (list, flags) => {
            data = [...list, ...data];
            resolve({ bars: list, more: flags });
          },
        });
      });
    },
    live: (bar: ChartBar) => live?.(bar),
  };
}

export function fakeView(size = { width: 800, height: 500 }) {
  const shown = {
    header: null as HeaderView | null,
    bar: null as BarFieldsView | null,
    dayChange: '',
    dayClass: '',
    badge: null as BadgeView | null,
    session: null as SessionView | null,
    error: '',
    stream: '',
    menu: { current: '', open: false },
    range: '',
    nav: null as NavState | null,
    legend: null as LegendEntry[] | null,
    chips: [] as ComparisonChip[],
    priceAxis: '',
    chartShown: true,
  };
  let handlers: CellViewHandlers | null = null;
  let drag: AxisDragHandlers | null = null;
  let wired = 0;
  const view: CellView = {
    renderHeader: (header) => void (shown.header = header),
    renderBarFields: (bar) => void (shown.bar = bar),
    renderDayChange(text, changeClass) {
      shown.dayChange = text;
      shown.dayClass = changeClass;
    },
    renderBadge: (badge) => void (shown.badge = badge),
    renderSession: (session) => void (shown.session = session),
    setError: (text) => void (shown.error = text),
    setStreamMode: (mode) => void (shown.stream = mode),
    renderChartTypeMenu: (current, open) => void (shown.menu = { current, open }),
    renderRange: (key) => void (shown.range = key),
    renderNav: (nav) => void (shown.nav = nav),
    renderLegend: (entries) => void (shown.legend = entries),
    renderComparisonChips: (chips) => void (shown.chips = chips),
    setPriceAxisMode: (mode) => void (shown.priceAxis = mode),
    setChartShown: (chartShown) => void (shown.chartShown = chartShown),
    chartSize: () => size,
    wire(next) {
      handlers = next;
      wired += 1;
      return () => void (wired -= 1);
    },
    wireAxisDrag(_target, next) {
      drag = next;
      wired += 1;
      return () => void (wired -= 1);
    },
  };
  return {
    view,
    shown,
    wired: () => wired,
    handlers: () => handlers as CellViewHandlers,
    drag: () => drag as AxisDragHandlers,
  };
}

/** The settings a cell starts with here: live 3 s polling, dark, the default indicators. */
export function cellSettings(overrides: Partial<CellSettings> = {}): CellSettings {
  return {
    appearance: 'dark',
    scheme: 'cn',
    adjust: 1,
    live: true,
    pollMs: 3000,
    indicators: defaultIndicatorSet(),
    ...overrides,
  };
}

/** A cell's services built on these fakes; a test replaces the ones it watches. */
export function fakeCellDeps(
  fakes: {
    clock: ReturnType<typeof fakeTimers>;
    feed: ReturnType<typeof fakeFeed>;
    chart: ReturnType<typeof fakeChart>;
    view: ReturnType<typeof fakeView>;
    settings: CellSettings;
  },
  overrides: Partial<ChartCellDeps> = {},
): ChartCellDeps {
  return {
    createChart: () => fakes.chart.handle,
    bars: createSeriesSource({ feed: fakes.feed.feed, now: fakes.clock.now }),
    getQuote: async () => ({ lastClose: null, changePct: null }) as never,
    resolveSecurity: async (ticker, secid) => ({
      ticker,
      secid: toSecid(ticker, secid),
      name: `名称${ticker}`,
      decimal: 2,
    }),
    getSettings: () => fakes.settings,
    now: fakes.clock.now,
    random: () => 0,
    timers: fakes.clock.timers,
    observeSize: () => () => {},
    createView: () => fakes.view.view,
    markFirstQuote: () => {},
    ...overrides,
  };
}
