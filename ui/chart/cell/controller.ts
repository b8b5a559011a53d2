// The controller of one chart cell: its chart, the first load and the paging back, live
// bars from the feed (or the gateway's stream), the header, the error line with its
// retries, chart type, indicators, comparisons, settings, and the view operations.
// Every late answer is checked against the destroyed flag, the series it was asked for
// and the subscription generation before it touches anything.
import type { BarSubscription, FeedErrorReport, FeedPayload, FeedStatus } from '../../data/barFeed';
import { dayChangePct, marketSession, previousDayClose } from '../../data/clock';
import { toSecid } from '../../data/eastmoney';
import { formatBigNumber } from '../../data/format';
import type { Bar, Fqt } from '../../data/types';
import {
  buildComparisonSeries,
  COMPARE_INDICATOR_NAME,
  comparisonIndicator,
  createComparisonData,
  normalizeComparisons,
  type Comparison,
} from '../comparison';
import {
  CANDLE_PANE_ID,
  type ChartBar,
  type CrosshairRecord,
  type DataLoader,
  type GetBarsRequest,
  type VisibleRange,
  type YAxisHandle,
} from '../engine/types';
import { heikinAshi, mergeBars } from '../heikinAshi';
import { HISTORY_SCREEN_BARS, periodOf } from '../periods';
import { buildChartStyles, chartTypeOf, lastPriceExtendText, schemeOf } from '../styles';
import { createCellView } from './dom';
import {
  CHART_INIT_FAILED,
  failureText,
  invalidTickerError,
  LIVE_INTERRUPTED,
  LIVE_RETRYING,
  LOAD_FAILED,
  RECONNECTING,
  retryDelay,
} from './failures';
import { barFieldsView, dayChangeView, headerView } from './header';
import { fetchOlderBars } from './history';
import { indicatorPlan } from './indicators';
import { legendEntries } from './legend';
import {
  BAR_SPACE_LIMIT,
  inLegendCorner,
  mirroredRange,
  navigationStep,
  navState,
  normalizeRangeKey,
  rangeBarSpace,
  rightOffset,
  subPaneHeight,
  SUB_PANE_MIN_HEIGHT,
  viewportOf,
  visibleBarCount,
  type RangeKey,
} from './navigation';
import {
  badgeView,
  failedQuality,
  initialQuality,
  livePayloadQuality,
  loadQuality,
  mergeQuality,
  sessionView,
} from './quality';
import type {
  BarStream,
  CellChart,
  CellQuality,
  CellState,
  CellTimers,
  ChartCell,
  ChartCellDeps,
  ChartCellParams,
  CellChartHandle,
  DrawingHooks,
  GatewayStreamSeam,
  PriceAxisMode,
  QualityInput,
  StreamBarsEvent,
  StreamMode,
} from './types';

const SESSION_TICK_MS = 30_000;
const RESIZE_SETTLE_MS = 140;
const NAV_SETTLE_MS = 160;
const NAV_SCROLL_MS = 120;
const QUOTE_FRESH_MS = 4000;
const LIVE_QUOTE_FRESH_MS = 60_000;
const AXIS_MOVE_PX = 4;
const AXIS_EPSILON = 1e-9;

export const noDrawings: DrawingHooks = Object.freeze({
  save() {},
  forgetKey() {},
  markForRestore() {},
  scheduleRestore() {},
  restore() {},
  destroy() {},
});

export const noGatewayStream: GatewayStreamSeam = Object.freeze({
  streamUrl: async () => undefined,
  openBarStream: () => {
    throw new Error('no market gateway');
  },
});

const defaultTimers: CellTimers = {
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => setInterval(callback, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
};

function observeWithResizeObserver(el: unknown, onChange: () => void): () => void {
  if (typeof ResizeObserver === 'undefined' || !el) return () => {};
  const observer = new ResizeObserver(() => onChange());
  observer.observe(el as Element);
  return () => observer.disconnect();
}

function markFirstQuoteGlobal(at: number): void {
  const scope = globalThis as { __TAVRO_FIRST_QUOTE_AT__?: number };
  scope.__TAVRO_FIRST_QUOTE_AT__ ??= at;
}

/** The gateway's name of a price adjustment. */
export function gatewayAdjust(fqt: number): string {
  return fqt === 0 ? 'none' : fqt === 2 ? 'hfq' : 'qfq';
}

const isFqt = (value: unknown): value is Fqt => value === 0 || value === 1 || value === 2;

const finite = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

interface AxisStart {
  axis: YAxisHandle;
  from: number;
  to: number;
}

interface AxisDrag {
  startY: number;
  axes: AxisStart[];
}

export function createChartCell(params: ChartCellParams, deps: ChartCellDeps): ChartCell {
  const now = deps.now ?? Date.now;
  const timers = deps.timers ?? defaultTimers;
  const drawings = deps.drawings ?? noDrawings;
  const gateway = deps.gateway ?? noGatewayStream;
  const markFirstQuote = deps.markFirstQuote ?? markFirstQuoteGlobal;
  const view = (deps.createView ?? createCellView)(params.el, params.chartEl);
  const settings = () => deps.getSettings();
  const index = Number.isFinite(params.index) ? params.index : 0;

  const initial = deps.getSettings();
  const state: CellState = {
    ticker: String(params.ticker ?? '').trim(),
    secid: toSecid(params.ticker, params.secid),
    name: '',
    decimal: 3,
    period: periodOf(params.period).key,
    chartType: chartTypeOf(params.chartType).key,
    comparisons: normalizeComparisons(params.comparisons, params.ticker),
    fqt: isFqt(initial.adjust) ? initial.adjust : 1,
  };

  let history: Bar[] = [];
  let quoteChange: number | null = null;
  let quotePreviousClose: number | null = null;
  let fallbackBase: number | null = null;
  let lastPriceColor: string | null = null;
  let dayChange: number | null = null;
  let newestBarTime: number | null = null;
  let quality: CellQuality = initialQuality();
  let loadFailed = false;
  let retryCount = 0;
  let retryTimer: unknown = null;
  let liveSubscription: BarSubscription | null = null;
  let stream: BarStream | null = null;
  let generation = 0;
  let chartCallback: ((bar: ChartBar) => void) | null = null;
  let streamMode: StreamMode | null = null;
  let symbolSet = false;
  let symbolRequest = 0;
  let destroyed = false;
  let rangeKey: RangeKey = normalizeRangeKey(undefined);
  let legendShown = false;
  let cursorIndex: number | null = null;
  let axisDrag: AxisDrag | null = null;
  let menuOpen = false;
  let resizeTimer: unknown = null;
  let sessionTimer: unknown = null;
  const pendingTimers = new Set<unknown>();
  const disposers: (() => void)[] = [];

  // Runs after the current event (the chart has taken the answer first); dropped by destroy.
  function later(callback: () => void, ms = 0): void {
    const handle = timers.setTimeout(() => {
      pendingTimers.delete(handle);
      if (!destroyed) callback();
    }, ms);
    pendingTimers.add(handle);
  }

  const seriesKey = () => `${state.secid}|${state.period}|${state.fqt}`;
  const klt = () => periodOf(state.period).klt;

  // ---- chart creation ----
  const schemeColors = () => schemeOf(settings().scheme);
  const fullStyles = () => {
    const { scheme, appearance } = settings();
    const { up, down } = schemeOf(scheme);
    return buildChartStyles({ up, down, lastPriceColor, appearance, chartType: state.chartType });
  };

  let handle: CellChartHandle | null = null;
  try {
    handle =
      deps.createChart(params.chartEl as HTMLElement, {
        locale: 'zh-CN',
        styles: fullStyles(),
        formatter: {
          formatBigNumber: (value) => formatBigNumber(value),
          // The countdown follows the newest bar received, which may be ahead of the drawn one.
          formatExtendText: (request) =>
            lastPriceExtendText(
              {
                type: request.type,
                data: { timestamp: newestBarTime ?? NaN },
                index: request.index,
              },
              periodOf(state.period).period,
              now(),
            ),
        },
        layout: { barSpaceLimit: { ...BAR_SPACE_LIMIT } },
      }) ?? null;
  } catch {
    handle = null;
  }
  let chart: CellChart | null = handle?.chart ?? null;

  // ---- quality, badge and error line ----
  function renderBadge(): void {
    view.renderBadge(badgeView(quality, marketSession(now())));
  }

  function setQuality(input: QualityInput): void {
    quality = mergeQuality(quality, input, now());
    renderBadge();
  }

  function setError(text: string): void {
    view.setError(text);
  }

  function renderSession(): void {
    view.renderSession(sessionView(marketSession(now())));
    renderBadge();
  }

  function setStreamMode(mode: StreamMode): void {
    streamMode = mode;
    view.setStreamMode(mode);
  }

  // ---- header ----
  function renderBarFields(): void {
    const bars = history;
    let at: number | null = null;
    if (cursorIndex !== null) {
      const time = chart?.getDataList()[cursorIndex]?.timestamp;
      const found = bars.findIndex((bar) => bar.timestamp === time);
      at = found >= 0 ? found : null;
    }
    view.renderBarFields(barFieldsView(bars, at, state.decimal));
  }

  function renderHeader(): void {
    view.renderHeader(headerView(state));
    view.renderChartTypeMenu(state.chartType, menuOpen);
    renderBarFields();
  }

  function applyStyles(): void {
    if (!chart) return;
    chart.setStyles(fullStyles());
  }

  // The last-price mark carries the day's direction, not the last bar's.
  function dayColor(pct: number | null): string | null {
    const colors = schemeColors();
    return !finite(pct) || pct === 0 ? null : pct > 0 ? colors.up : colors.down;
  }

  function showDayChange(pct: number | null): void {
    dayChange = pct;
    const shown = dayChangeView(pct);
    view.renderDayChange(shown.text, shown.changeClass);
    const color = dayColor(pct);
    if (color !== lastPriceColor) {
      lastPriceColor = color;
      applyStyles();
    }
  }

  function dayChangeOf(bars: readonly Bar[]): number | null {
    return dayChangePct({
      quoteChangePct: quoteChange,
      previousClose: quotePreviousClose,
      bars,
      periodKey: state.period,
      fallbackBase,
    });
  }

  function refreshQuote(freshnessMs: number): void {
    const secid = state.secid;
    deps.getQuote(secid, freshnessMs, { priority: 'normal' }).then(
      (quote) => {
        if (destroyed || secid !== state.secid) return;
        quotePreviousClose =
          finite(quote?.lastClose) && quote.lastClose > 0 ? quote.lastClose : null;
        quoteChange = finite(quote?.changePct) ? quote.changePct : null;
        showDayChange(dayChangeOf(history));
      },
      () => {},
    );
  }

  // ---- bars ----
  function processBars(bars: readonly Bar[], firstScreen: boolean): void {
    if (bars.length === 0) return;
    markFirstQuote(typeof performance !== 'undefined' ? performance.now() : now());
    if (firstScreen) fallbackBase = previousDayClose(bars, state.period);
    newestBarTime = (bars[bars.length - 1] as Bar).timestamp;
    showDayChange(dayChangeOf(bars));
    if (cursorIndex === null) view.renderBarFields(barFieldsView(bars, null, state.decimal));
    if (legendShown) renderLegend();
    rebuildComparisonIndicator();
  }

  function chartBars(): Bar[] {
    return state.chartType === 'heikin' ? heikinAshi(history) : history;
  }

  // ---- automatic reload ----
  function cancelRetry(): void {
    if (retryTimer !== null) timers.clearTimeout(retryTimer);
    retryTimer = null;
  }

  function scheduleRetry(): void {
    cancelRetry();
    const delay = retryDelay(retryCount);
    retryCount += 1;
    retryTimer = timers.setTimeout(() => {
      retryTimer = null;
      if (!destroyed) chart?.resetData();
    }, delay);
  }

  function loadFailure(error: unknown, callback: GetBarsRequest['callback']): void {
    callback([], { forward: false, backward: false });
    loadFailed = true;
    setQuality(failedQuality());
    scheduleRetry();
    setError(failureText(error, LOAD_FAILED));
  }

  // ---- the data loader ----
  async function loadFirstScreen(callback: GetBarsRequest['callback']): Promise<void> {
    const asked = seriesKey();
    try {
      const payload = await deps.feed.loadBars(
        { secid: state.secid, klt: klt(), fqt: state.fqt, limit: HISTORY_SCREEN_BARS },
        { priority: 'high' },
      );
      if (destroyed || asked !== seriesKey()) return;
      history = mergeBars([], Array.isArray(payload?.bars) ? payload.bars : []);
      refreshQuote(QUOTE_FRESH_MS);
      loadFailed = false;
      retryCount = 0;
      cancelRetry();
      processBars(history, true);
      setError('');
      setQuality(loadQuality(payload));
      callback(chartBars(), { forward: history.length >= HISTORY_SCREEN_BARS, backward: false });
      later(() => {
        applyDefaultView();
        drawings.restore();
        rebuildComparisonIndicator();
      });
    } catch (error) {
      if (destroyed || asked !== seriesKey()) return;
      loadFailure(error, callback);
    }
  }

  async function loadOlder(
    timestamp: number | null,
    callback: GetBarsRequest['callback'],
  ): Promise<void> {
    if (!finite(timestamp)) {
      callback([], { forward: false, backward: false });
      return;
    }
    const asked = seriesKey();
    try {
      const older = await fetchOlderBars(
        (request) => deps.fetchBars(request),
        { secid: state.secid, klt: klt(), fqt: state.fqt },
        timestamp,
      );
      if (destroyed || asked !== seriesKey()) return;
      history = mergeBars(history, older.bars);
      const answer =
        state.chartType === 'heikin'
          ? heikinAshi(history).filter((bar) => bar.timestamp < timestamp)
          : older.bars;
      callback(answer, { forward: older.more, backward: false });
    } catch (error) {
      if (destroyed || asked !== seriesKey()) return;
      loadFailure(error, callback);
    }
  }

  const current = (asked: number) => !destroyed && asked === generation;

  function processLivePayload(payload: Partial<FeedPayload>, qualityInput?: QualityInput): void {
    setQuality(qualityInput ?? livePayloadQuality(payload));
    refreshQuote(LIVE_QUOTE_FRESH_MS);
    setError('');
    if (loadFailed) {
      loadFailed = false;
      retryCount = 0;
      cancelRetry();
      chart?.resetData();
      return;
    }
    const bars = Array.isArray(payload.bars) ? payload.bars : [];
    history = mergeBars(history, bars);
    const newest =
      state.chartType === 'heikin' ? heikinAshi(history).at(-1) : bars[bars.length - 1];
    if (newest && chartCallback) chartCallback(newest);
    processBars(bars, false);
  }

  function closeLive(): void {
    liveSubscription?.close();
    liveSubscription = null;
  }

  function closeStream(): void {
    stream?.close();
    stream = null;
  }

  function subscribeRest(enabled: boolean, mode: StreamMode = 'rest'): void {
    closeLive();
    const asked = generation;
    const secid = state.secid;
    const live = () => current(asked) && secid === state.secid;
    const s = settings();
    liveSubscription = deps.feed.subscribeBars({
      secid,
      klt: klt(),
      fqt: state.fqt,
      intervalMs: s.pollMs,
      enabled,
      priority: 'high',
      initialDelayMs: 250 + 40 * index,
      onData: (payload: FeedPayload) => {
        if (live()) processLivePayload(payload);
      },
      onStatus: ({ failures, quality: fed }: FeedStatus) => {
        if (!live()) return;
        setQuality(fed);
        if (failures >= 2) setError(LIVE_INTERRUPTED);
      },
      onError: ({ failures, error }: FeedErrorReport) => {
        if (live() && failures >= 2) setError(failureText(error, LIVE_RETRYING));
      },
    });
    setStreamMode(mode);
  }

  function streamReconnecting(): QualityInput {
    return { connection: 'reconnecting', source: 'gateway-sse', updatedAt: null };
  }

  function openStream(url: string, asked: number): void {
    const handlers = {
      onReady: () => {
        if (!current(asked)) return;
        setStreamMode('sse');
        setQuality({
          connection: 'live',
          stale: false,
          source: 'gateway-sse',
          updatedAt: now(),
          cacheAgeMs: 0,
        });
        setError('');
      },
      onBars: (event: StreamBarsEvent) => {
        if (!current(asked)) return;
        processLivePayload(
          { bars: event?.bars ?? [] },
          {
            connection: 'live',
            stale: false,
            source: `sse:${event?.source || 'gateway'}`,
            updatedAt: event?.updatedAt ?? null,
          },
        );
      },
      onDegraded: (event: { error?: string }) => {
        if (!current(asked)) return;
        setQuality(streamReconnecting());
        setError(`行情流暂不可用（${event?.error || 'upstream'}），正在自动回退`);
      },
      onError: (_error: unknown, failures: number) => {
        if (current(asked) && failures >= 2) setQuality(streamReconnecting());
      },
      onFallback: () => {
        if (!current(asked)) return;
        closeStream();
        subscribeRest(true, 'rest-fallback');
      },
      maxFailures: 2,
    };
    stream = gateway.openBarStream(url, handlers);
  }

  function subscribeBar(callback: (bar: ChartBar) => void): void {
    generation += 1;
    chartCallback = callback;
    closeStream();
    closeLive();
    const s = settings();
    if (!s.live) {
      subscribeRest(false);
      return;
    }
    subscribeRest(true);
    const asked = generation;
    const request = {
      secid: state.secid,
      period: state.period,
      adjust: gatewayAdjust(state.fqt),
      intervalMs: s.pollMs,
    };
    Promise.resolve()
      .then(() => gateway.streamUrl(request))
      .then(
        (url) => {
          if (!url || !current(asked)) return;
          closeLive();
          openStream(url, asked);
        },
        () => {},
      );
  }

  const loader: DataLoader = {
    getBars(request) {
      if (destroyed) return;
      if (request.type === 'init') void loadFirstScreen(request.callback);
      else if (request.type === 'forward') void loadOlder(request.timestamp, request.callback);
      else request.callback([], { forward: false, backward: false });
    },
    subscribeBar({ callback }) {
      if (!destroyed) subscribeBar(callback);
    },
    unsubscribeBar() {
      generation += 1;
      closeStream();
      closeLive();
    },
  };

  // ---- comparisons ----
  const comparisonData = createComparisonData(deps.feed, () => {
    if (!destroyed) rebuildComparisonIndicator();
  });

  function rebuildComparisonIndicator(): void {
    if (!chart) return;
    chart.removeIndicator({ name: COMPARE_INDICATOR_NAME });
    const series = buildComparisonSeries(
      chart.getDataList(),
      state.comparisons,
      comparisonData.closesByKey(),
    );
    view.renderComparisonChips(
      state.comparisons.map((comparison) => {
        const shown = series.find(
          (s) => s.ticker === comparison.ticker && s.secid === comparison.secid,
        );
        const change = shown ? dayChangeView(shown.changePct) : null;
        return {
          ticker: comparison.ticker,
          name: comparison.name ?? '',
          color: comparison.color,
          text: change ? change.text : '加载中',
          changeClass: change ? change.changeClass : '',
        };
      }),
    );
    const indicator = comparisonIndicator(series, state.decimal);
    if (indicator) chart.createIndicator(indicator, true);
  }

  function reloadComparisons(): void {
    const s = settings();
    comparisonData.reload({
      comparisons: state.comparisons,
      klt: klt(),
      fqt: state.fqt,
      pollMs: s.pollMs,
      live: s.live,
    });
  }

  // ---- indicators and legend ----
  function applyPaneHeights(): void {
    if (!chart) return;
    const panes = chart
      .getIndicators()
      .map((indicator) => indicator.paneId)
      .filter((id, i, all) => id !== CANDLE_PANE_ID && all.indexOf(id) === i);
    const height = subPaneHeight(panes.length, view.chartSize().height);
    for (const id of panes) chart.setPaneOptions({ id, height, minHeight: SUB_PANE_MIN_HEIGHT });
  }

  function refreshIndicators(): void {
    if (!chart || destroyed) return;
    chart.removeIndicator();
    const set = params.getIndicatorSet?.() || settings().indicators;
    for (const { indicator, stack } of indicatorPlan(set, state.decimal))
      chart.createIndicator(indicator, stack);
    applyPaneHeights();
    if (legendShown) renderLegend();
  }

  function renderLegend(): void {
    if (!chart) return;
    const bars = chart.getDataList();
    if (!legendShown || bars.length === 0) {
      view.renderLegend(null);
      return;
    }
    const entries = legendEntries(chart.getIndicators(), bars, cursorIndex, schemeColors());
    view.renderLegend(entries.length > 0 ? entries : null);
  }

  // ---- view: range, navigation, resize ----
  function updateNav(): void {
    if (!chart) return;
    view.renderNav(navState(chart.getDataList().length, chart.getVisibleRange()));
  }

  function setRange(key: string, options: { silent?: boolean } = {}): boolean {
    if (!chart || destroyed) return false;
    const loaded = chart.getDataList().length;
    if (loaded === 0) return false;
    const normalized = normalizeRangeKey(key);
    rangeKey = normalized;
    view.renderRange(normalized);
    if (!options.silent && normalized !== key) return false;
    const count = visibleBarCount(normalized, state.period, loaded, now());
    if (count === 0) return false;
    const width = chart.getSize(CANDLE_PANE_ID, 'main')?.width || view.chartSize().width;
    if (!width) return false;
    const limit = chart.getLayoutOptions?.()?.barSpaceLimit ?? BAR_SPACE_LIMIT;
    chart.setBarSpace(rangeBarSpace(width, count, limit));
    chart.setOffsetRightDistance(rightOffset(width));
    chart.scrollToRealTime(0);
    later(updateNav);
    return true;
  }

  function applyDefaultView(): void {
    if (!setRange(rangeKey, { silent: true }) && state.period === 'day')
      setRange('6M', { silent: true });
  }

  function scrollBy(direction: 1 | -1): void {
    if (!chart || destroyed) return;
    chart.scrollByDistance(direction * navigationStep(view.chartSize().width), NAV_SCROLL_MS);
    later(updateNav, NAV_SETTLE_MS);
  }

  function resize(options: { resetView?: boolean } = {}): void {
    if (!chart || destroyed) return;
    applyPaneHeights();
    // The engine sets the time-axis text size from the area's width on every resize.
    chart.resize();
    if (options.resetView) applyDefaultView();
  }

  function onSizeChange(): void {
    if (resizeTimer !== null) timers.clearTimeout(resizeTimer);
    resizeTimer = timers.setTimeout(() => {
      resizeTimer = null;
      resize();
    }, RESIZE_SETTLE_MS);
  }

  // ---- crosshair and visible range ----
  function onCrosshair(record: CrosshairRecord): void {
    if (destroyed) return;
    if (finite(record?.timestamp)) params.onCrosshairChange?.(record.timestamp);
    const bars = chart?.getDataList() ?? [];
    if (!record?.kLineData || bars.length === 0) cursorIndex = null;
    else {
      const found = bars.findIndex((bar) => bar.timestamp === record.kLineData?.timestamp);
      cursorIndex = found >= 0 ? found : null;
    }
    renderBarFields();
    if (legendShown) renderLegend();
  }

  function onVisibleRange(range: VisibleRange): void {
    if (destroyed || !chart) return;
    updateNav();
    const viewport = viewportOf(chart.getDataList(), range);
    if (viewport) params.onViewportChange?.(viewport);
  }

  // ---- value-axis drag ----
  function setPriceAxisMode(mode: PriceAxisMode): void {
    view.setPriceAxisMode(mode);
  }

  function axisDown(y: number, button: number, pointerType: string): void {
    if (!chart || destroyed || button !== 0 || pointerType === 'touch') return;
    const axes: AxisStart[] = [];
    for (const axis of chart.getYAxes(CANDLE_PANE_ID)) {
      if (!axis.getAutoCalcTickFlag()) continue;
      axis.setAutoCalcTickFlag(false);
      const range = axis.getRange();
      axes.push({ axis, from: range.from, to: range.to });
    }
    if (axes.length === 0) return;
    axisDrag = { startY: y, axes };
    setPriceAxisMode('drag-ready');
  }

  function axisUp(y: number | null): void {
    const drag = axisDrag;
    if (!drag) return;
    axisDrag = null;
    const moved = y !== null && Math.abs(y - drag.startY) >= AXIS_MOVE_PX;
    const changed = drag.axes.some(({ axis, from, to }) => {
      const range = axis.getRange();
      return Math.abs(range.from - from) > AXIS_EPSILON || Math.abs(range.to - to) > AXIS_EPSILON;
    });
    if (moved && changed) {
      setPriceAxisMode('manual');
      return;
    }
    for (const { axis } of drag.axes) axis.setAutoCalcTickFlag(true);
    setPriceAxisMode('auto');
    chart?.resize();
  }

  // ---- chart type ----
  function setChartType(key: string): boolean {
    if (!chart || destroyed) return false;
    const next = chartTypeOf(key).key;
    if (next === state.chartType) {
      view.renderChartTypeMenu(state.chartType, menuOpen);
      return false;
    }
    const previous = state.chartType;
    state.chartType = next;
    applyStyles();
    renderHeader();
    if (previous === 'heikin' || next === 'heikin') {
      chart.setDataLoader(loader);
      reloadComparisons();
    }
    params.onChartTypeChange?.(next);
    return true;
  }

  function showMenu(open: boolean): void {
    menuOpen = open;
    view.renderChartTypeMenu(state.chartType, menuOpen);
  }

  // ---- security, period, adjustment ----
  function forgetSeries(): void {
    drawings.save();
    drawings.forgetKey();
    drawings.markForRestore();
    fallbackBase = null;
    history = [];
  }

  function setSymbol(ticker: string, secid?: string | null): Promise<void> {
    const code = String(ticker ?? '').trim();
    if (!/^\d{6}$/.test(code)) return Promise.reject(invalidTickerError());
    if (!chart || destroyed) return Promise.resolve();
    if (symbolSet) drawings.save();
    symbolSet = true;
    drawings.forgetKey();
    drawings.markForRestore();
    state.ticker = code;
    state.secid = toSecid(code, secid);
    state.name = '';
    quoteChange = null;
    quotePreviousClose = null;
    fallbackBase = null;
    history = [];
    cursorIndex = null;
    dayChange = null;
    view.renderDayChange('--', 'flat');
    renderHeader();
    const asked = ++symbolRequest;
    return deps.resolveSecurity(code, secid).then(
      (security) => finishSymbol(asked, security),
      (error: unknown) => {
        if (destroyed || asked !== symbolRequest) return;
        setError(failureText(error, `找不到标的 ${code}`));
        finishSymbol(asked, null);
      },
    );
  }

  function finishSymbol(
    asked: number,
    security: { secid: string; name: string; decimal: number } | null,
  ): void {
    if (destroyed || asked !== symbolRequest) return;
    if (security && chart) {
      state.secid = security.secid;
      state.name = security.name;
      state.decimal = finite(security.decimal) ? security.decimal : 3;
      renderHeader();
      chart.setSymbol({ ticker: state.secid, pricePrecision: state.decimal, volumePrecision: 0 });
      refreshIndicators();
      drawings.scheduleRestore();
      setError('');
      refreshQuote(QUOTE_FRESH_MS);
    }
    params.onSymbolChange?.({
      ticker: state.ticker,
      secid: state.secid,
      name: state.name,
      decimal: state.decimal,
    });
  }

  function setPeriod(key: string): void {
    if (!chart || destroyed) return;
    forgetSeries();
    const entry = periodOf(key);
    state.period = entry.key;
    chart.setPeriod(entry.period);
    renderHeader();
    reloadComparisons();
    refreshQuote(QUOTE_FRESH_MS);
    drawings.scheduleRestore();
    params.onPeriodChange?.(entry.key);
  }

  function changeAdjust(fqt: Fqt, withComparisons: boolean): void {
    if (!chart) return;
    forgetSeries();
    state.fqt = fqt;
    setError('');
    retryCount = 0;
    chart.setDataLoader(loader);
    if (withComparisons) reloadComparisons();
    drawings.scheduleRestore();
  }

  function setAdjust(fqt: number): void {
    if (!chart || destroyed || !isFqt(fqt)) return;
    changeAdjust(fqt, true);
  }

  function applySettings(): void {
    if (!chart || destroyed) return;
    const s = settings();
    if (isFqt(s.adjust) && s.adjust !== state.fqt) changeAdjust(s.adjust, false);
    liveSubscription?.update({ enabled: s.live, intervalMs: s.pollMs });
    comparisonData.updatePolling(s.pollMs, s.live);
    lastPriceColor = dayColor(dayChange);
    applyStyles();
    refreshIndicators();
    chart.resize();
  }

  // ---- error line click ----
  function retryNow(): void {
    if (!chart || destroyed) return;
    cancelRetry();
    retryCount = 0;
    setError(RECONNECTING);
    if (stream && chartCallback) {
      closeStream();
      subscribeBar(chartCallback);
    } else void liveSubscription?.refresh();
    chart.resetData();
  }

  // ---- creation ----
  const cell: ChartCell = {
    index,
    el: params.el,
    chartEl: params.chartEl,
    state,
    get chart() {
      return destroyed ? null : chart;
    },
    setSymbol,
    setPeriod,
    setAdjust,
    setChartType,
    applySettings,
    refreshIndicators,
    getQuality: () => ({ ...quality }),
    getStreamState: () => ({
      transport: streamMode ?? 'rest',
      connection: stream ? { ...stream.state } : null,
    }),
    listIndicators: () =>
      (chart?.getIndicators() ?? []).map((indicator) => ({
        id: indicator.id,
        name: indicator.shortName || indicator.name,
        paneId: indicator.paneId,
        visible: indicator.visible,
      })),
    setComparisons(list) {
      state.comparisons = normalizeComparisons(list, state.ticker);
      if (chart && !destroyed) reloadComparisons();
      return state.comparisons.map((c) => ({ ...c }));
    },
    getComparisons: () => state.comparisons.map((c): Comparison => ({ ...c })),
    setRange,
    goToLatest: () => setRange(rangeKey),
    scrollOlder: () => scrollBy(1),
    scrollNewer: () => scrollBy(-1),
    resize,
    syncCrosshair(timestamp) {
      if (!chart || destroyed || !finite(timestamp)) return;
      chart.executeAction('onCrosshairChange', { paneId: CANDLE_PANE_ID, timestamp });
    },
    syncTime(timestamp) {
      if (!chart || destroyed || !finite(timestamp)) return;
      chart.scrollToTimestamp(timestamp, 0);
    },
    syncVisibleRange(from, to) {
      if (!chart || destroyed || !finite(from) || !finite(to)) return;
      const width = chart.getSize(CANDLE_PANE_ID, 'main')?.width || null;
      const mirrored = mirroredRange(chart.getDataList(), from, to, width);
      if (!mirrored) return;
      if (mirrored.barSpace !== null) chart.setBarSpace(mirrored.barSpace);
      chart.scrollToTimestamp(mirrored.rightEdge, 0);
    },
    destroy() {
      if (destroyed) return;
      drawings.save();
      generation += 1;
      comparisonData.destroy();
      destroyed = true;
      for (const dispose of disposers.splice(0)) dispose();
      if (sessionTimer !== null) timers.clearInterval(sessionTimer);
      sessionTimer = null;
      closeLive();
      closeStream();
      cancelRetry();
      if (resizeTimer !== null) timers.clearTimeout(resizeTimer);
      resizeTimer = null;
      for (const pending of pendingTimers) timers.clearTimeout(pending);
      pendingTimers.clear();
      drawings.destroy();
      handle?.destroy();
      handle = null;
      chart = null;
    },
  };

  if (!chart) {
    setError(CHART_INIT_FAILED);
    return cell;
  }

  chart.setPeriod(periodOf(state.period).period);
  chart.setDataLoader(loader);
  refreshIndicators();
  renderHeader();
  view.renderRange(rangeKey);
  renderSession();
  disposers.push(
    view.wire({
      errorClick: retryNow,
      menuTrigger: () => showMenu(!menuOpen),
      menuChoose: (key) => {
        setChartType(key);
        showMenu(false);
      },
      outsideClick: () => {
        if (menuOpen) showMenu(false);
      },
      navOlder: () => scrollBy(1),
      navNewer: () => scrollBy(-1),
      navLatest: () => setRange(rangeKey),
      pointer: (position) => {
        const shown = inLegendCorner(position);
        if (shown === legendShown) return;
        legendShown = shown;
        renderLegend();
      },
    }),
    view.wireAxisDrag(chart.getDom(CANDLE_PANE_ID, 'main'), {
      down: axisDown,
      up: (y) => axisUp(y),
      cancel: () => axisUp(null),
    }),
  );
  applyStyles();
  const unsubscribeCrosshair = chart.subscribeAction('onCrosshairChange', (data) =>
    onCrosshair(data as CrosshairRecord),
  );
  const unsubscribeRange = chart.subscribeAction('onVisibleRangeChange', (data) =>
    onVisibleRange(data as VisibleRange),
  );
  disposers.push(unsubscribeCrosshair, unsubscribeRange);
  updateNav();
  setPriceAxisMode('auto');
  sessionTimer = timers.setInterval(renderSession, SESSION_TICK_MS);
  setSymbol(state.ticker, params.secid).catch((error: unknown) => {
    setError(failureText(error, `找不到标的 ${state.ticker}`));
  });
  reloadComparisons();
  disposers.push((deps.observeSize ?? observeWithResizeObserver)(params.chartEl, onSizeChange));
  return cell;
}
