// The controller of one chart cell. It builds the cell's parts and wires them to the
// chart and the view behind one surface; every bar comes from the cell's bar source
// (`deps.bars`), which alone knows where bars come from:
//   history        the bars of the shown series, the one place they are kept
//   display        header, day change, quality badge, session, error line
//   overlays       indicators, legend, comparisons
//   loading        first screen, paging back, automatic reload after a failure
//   live           live bars as the source sends them
//   viewOperations date range, scrolling, resizing, following other cells
//   axisDrag       dragging the price axis
//   series         security, period, adjustment, chart type, settings
//   session        the 分时 and 五日 views: minute lines on the fixed session axis
//   drawings       the hooks the drawings fill in (none yet)
import { isFqt } from '../../base/periods';
import { toSecid } from '../../data/eastmoney';
import { formatBigNumber } from '../../data/format';
import { normalizeComparisons, type Comparison } from '../comparison';
import { latestPerFrame } from '../latestPerFrame';
import {
  CANDLE_PANE_ID,
  type CrosshairRecord,
  type DataLoader,
  type VisibleRange,
} from '../engine/types';
import { viewPeriodOf } from '../periods';
import { chartTypeOf, lastPriceExtendText } from '../styles';
import { createAxisDrag } from './axisDrag';
import { alive, clearPending, defaultTimers, finite, type CellCore } from './core';
import { createDisplay, type Display } from './display';
import { createCellView } from './dom';
import { noDrawings } from './drawings';
import { CHART_INIT_FAILED, failureText, RECONNECTING } from './failures';
import { createHistory } from './history';
import { createLiveFeed, type LiveFeed } from './live';
import { createLoading, type Loading } from './loading';
import { BAR_SPACE_LIMIT } from './navigation';
import { createOverlays, type Overlays } from './overlays';
import { createSeries } from './series';
import { createSession, type SessionPart } from './session';
import type { CellChartHandle, ChartCell, ChartCellDeps, ChartCellParams } from './types';
import { createViewOperations, type ViewOperations } from './viewOperations';

export { noDrawings } from './drawings';

interface CellParts {
  display: Display;
  overlays: Overlays;
  loading: Loading;
  live: LiveFeed;
  session: SessionPart;
  viewOps: ViewOperations;
  series: ReturnType<typeof createSeries>;
  axisDrag: ReturnType<typeof createAxisDrag>;
  loader: DataLoader;
}

function observeWithResizeObserver(el: unknown, onChange: () => void): () => void {
  if (typeof ResizeObserver === 'undefined' || !el) return () => {};
  const observer = new ResizeObserver(() => onChange());
  observer.observe(el as Element);
  return () => observer.disconnect();
}

function createCore(params: ChartCellParams, deps: ChartCellDeps): CellCore {
  const initial = deps.getSettings();
  return {
    params,
    deps,
    view: (deps.createView ?? createCellView)(params.el, params.chartEl),
    timers: deps.timers ?? defaultTimers,
    now: deps.now ?? Date.now,
    index: Number.isFinite(params.index) ? params.index : 0,
    drawings: deps.drawings ?? noDrawings,
    state: {
      ticker: String(params.ticker ?? '').trim(),
      secid: toSecid(params.ticker, params.secid),
      name: '',
      decimal: 3,
      period: viewPeriodOf(params.period).key,
      chartType: chartTypeOf(params.chartType).key,
      comparisons: normalizeComparisons(params.comparisons, params.ticker),
      fqt: isFqt(initial.adjust) ? initial.adjust : 1,
    },
    chart: null,
    destroyed: false,
    history: createHistory(),
    pending: new Set(),
  };
}

function createCellChart(core: CellCore, display: Display): CellChartHandle | null {
  try {
    return (
      core.deps.createChart(core.params.chartEl as HTMLElement, {
        locale: 'zh-CN',
        styles: display.fullStyles(),
        formatter: {
          formatBigNumber: (value) => formatBigNumber(value),
          // The countdown follows the newest bar received, which may be ahead of the drawn one.
          formatExtendText: (request) =>
            lastPriceExtendText(
              {
                type: request.type,
                data: { timestamp: display.newestBarTime() ?? NaN },
                index: request.index,
              },
              viewPeriodOf(core.state.period).period,
              core.now(),
            ),
        },
        layout: { barSpaceLimit: { ...BAR_SPACE_LIMIT } },
      }) ?? null
    );
  } catch {
    return null;
  }
}

/** The chart asks for bars through this: first screen, older pages, live bars. */
function dataLoader(
  core: CellCore,
  loading: Loading,
  live: LiveFeed,
  session: SessionPart,
): DataLoader {
  return {
    getBars(request) {
      if (core.destroyed) return;
      if (session.active()) session.getBars(request);
      else if (request.type === 'init') void loading.loadFirstScreen(request.callback);
      else if (request.type === 'forward')
        void loading.loadOlder(request.timestamp, request.callback);
      else request.callback([], { forward: false, backward: false });
    },
    subscribeBar({ callback }) {
      if (core.destroyed) return;
      if (session.active()) session.subscribe(callback);
      else live.subscribe(callback);
    },
    unsubscribeBar() {
      live.unsubscribe();
      session.unsubscribe();
    },
  };
}

function createParts(core: CellCore): CellParts {
  const display = createDisplay(core, { afterBars: () => overlays.afterBars() });
  const overlays = createOverlays(core, display, {
    active: () => session.active(),
    legend: (cursorIndex) => session.legend(cursorIndex),
  });
  const viewOps = createViewOperations(core, { beforeResize: overlays.applyPaneHeights });
  const loading = createLoading(core, display, {
    afterFirstScreen() {
      viewOps.applyDefaultView();
      core.drawings.restore();
      overlays.rebuildComparisonIndicator();
    },
  });
  const live = createLiveFeed(core, display, loading);
  const session = createSession(core, display, loading, {
    afterFirstScreen() {
      core.drawings.restore();
      overlays.followCursor();
    },
  });
  const loader = dataLoader(core, loading, live, session);
  const series = createSeries(core, { display, overlays, loading, live, session, loader });
  return {
    display,
    overlays,
    loading,
    live,
    session,
    viewOps,
    series,
    axisDrag: createAxisDrag(core),
    loader,
  };
}

/** A click on the error line: load and connect again now. */
function retryNow(core: CellCore, parts: CellParts): void {
  if (!alive(core)) return;
  parts.loading.cancelRetry();
  parts.loading.resetRetries();
  parts.display.setError(RECONNECTING);
  if (parts.session.active()) parts.session.reconnect();
  else parts.live.reconnect();
  core.chart?.resetData();
}

/**
 * The crosshair moved: the other cells hear at once, the header and legend follow at the next
 * frame with the newest bar (see latestPerFrame).
 */
function crosshairFollower(core: CellCore, parts: CellParts): (record: CrosshairRecord) => void {
  const showCursor = latestPerFrame<number | null>((time) => {
    if (core.destroyed) return;
    parts.display.setCursor(time);
    parts.overlays.followCursor();
  });
  return (record) => {
    if (core.destroyed) return;
    if (finite(record?.timestamp)) core.params.onCrosshairChange?.(record.timestamp);
    showCursor(record?.kLineData ? record.kLineData.timestamp : null);
  };
}

function destroyCell(
  core: CellCore,
  parts: CellParts,
  handle: CellChartHandle | null,
  disposers: (() => void)[],
): void {
  core.drawings.save();
  parts.live.unsubscribe();
  parts.session.unsubscribe();
  parts.overlays.destroy();
  core.destroyed = true;
  for (const dispose of disposers.splice(0)) dispose();
  parts.display.stop();
  parts.loading.cancelRetry();
  parts.viewOps.destroy();
  clearPending(core);
  core.drawings.destroy();
  handle?.destroy();
  core.chart = null;
}

function cellSurface(core: CellCore, parts: CellParts, destroy: () => void): ChartCell {
  const { series, overlays, viewOps, display, live, session } = parts;
  // The session axis is fixed: no ranges or scrolling, and crosshairs follow by time of day.
  const onCandleAxis =
    <A extends unknown[], R>(operation: (...args: A) => R, otherwise: R) =>
    (...args: A): R =>
      session.active() ? otherwise : operation(...args);
  return {
    index: core.index,
    el: core.params.el,
    chartEl: core.params.chartEl,
    state: core.state,
    get chart() {
      return core.destroyed ? null : core.chart;
    },
    setSymbol: series.setSymbol,
    setPeriod: series.setPeriod,
    setAdjust: series.setAdjust,
    setChartType: series.setChartType,
    applySettings: series.applySettings,
    refreshIndicators: overlays.refreshIndicators,
    getQuality: display.quality,
    getStreamState: live.streamState,
    listIndicators: overlays.listIndicators,
    setComparisons: overlays.setComparisons,
    getComparisons: () => core.state.comparisons.map((c): Comparison => ({ ...c })),
    setRange: onCandleAxis(viewOps.setRange, false),
    goToLatest: onCandleAxis(viewOps.goToLatest, false),
    scrollOlder: onCandleAxis(viewOps.scrollOlder, undefined),
    scrollNewer: onCandleAxis(viewOps.scrollNewer, undefined),
    resize: viewOps.resize,
    syncCrosshair: (timestamp) => viewOps.syncCrosshair(session.followTime(timestamp)),
    syncTime: onCandleAxis(viewOps.syncTime, undefined),
    syncVisibleRange: onCandleAxis(viewOps.syncVisibleRange, undefined),
    destroy,
  };
}

/** Connects the chart's events and the view's user actions; returns their disposers. */
function wireCell(core: CellCore, parts: CellParts): (() => void)[] {
  const chart = core.chart;
  if (!chart) return [];
  const { display, viewOps, axisDrag, overlays, series } = parts;
  return [
    core.view.wire({
      errorClick: () => retryNow(core, parts),
      menuTrigger: () => display.showMenu(!display.menuOpen()),
      menuChoose: (key) => {
        series.setChartType(key);
        display.showMenu(false);
      },
      outsideClick: () => {
        if (display.menuOpen()) display.showMenu(false);
      },
      navOlder: viewOps.scrollOlder,
      navNewer: viewOps.scrollNewer,
      navLatest: viewOps.goToLatest,
      pointer: overlays.pointer,
    }),
    core.view.wireAxisDrag(chart.getDom(CANDLE_PANE_ID, 'main'), axisDrag),
  ];
}

function startCell(core: CellCore, parts: CellParts, disposers: (() => void)[]): void {
  const chart = core.chart;
  if (!chart) return;
  const { display, overlays, viewOps, series } = parts;
  core.view.setChartShown(false);
  chart.setPeriod(viewPeriodOf(core.state.period).period);
  chart.setDataLoader(parts.loader);
  overlays.refreshIndicators();
  display.renderHeader();
  core.view.renderRange(viewOps.rangeKey());
  display.renderSession();
  disposers.push(...wireCell(core, parts));
  display.applyStyles();
  const onCrosshair = crosshairFollower(core, parts);
  disposers.push(
    chart.subscribeAction('onCrosshairChange', (data) => onCrosshair(data as CrosshairRecord)),
    chart.subscribeAction('onVisibleRangeChange', (data) =>
      viewOps.onVisibleRange(data as VisibleRange),
    ),
  );
  viewOps.updateNav();
  core.view.setPriceAxisMode('auto');
  display.startSessionTicks();
  series.setSymbol(core.state.ticker, core.params.secid).catch((error: unknown) => {
    display.setError(failureText(error, `找不到标的 ${core.state.ticker}`));
  });
  overlays.reloadComparisons();
  const observeSize = core.deps.observeSize ?? observeWithResizeObserver;
  disposers.push(observeSize(core.params.chartEl, viewOps.onSizeChange));
}

export function createChartCell(params: ChartCellParams, deps: ChartCellDeps): ChartCell {
  const core = createCore(params, deps);
  const parts = createParts(core);
  const handle = createCellChart(core, parts.display);
  core.chart = handle?.chart ?? null;
  const disposers: (() => void)[] = [];
  const cell = cellSurface(core, parts, () => {
    if (!core.destroyed) destroyCell(core, parts, handle, disposers);
  });
  if (!core.chart) {
    parts.display.setError(CHART_INIT_FAILED);
    return cell;
  }
  startCell(core, parts, disposers);
  return cell;
}
