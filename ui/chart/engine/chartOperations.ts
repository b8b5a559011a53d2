// The operations the page calls on a chart, in groups: data, view, indicators and
// drawings, panes and events. Each changes the chart's state and marks what to paint.
import { MAX_INTRADAY_DAYS } from '../../data/intraday';
import { timeAxisTickText } from '../styles';
import type { ChartEngineChart } from './chartApi';
import {
  barsOf,
  fitViewWidth,
  mark,
  noticeRange,
  queueCalculation,
  runMotion,
  scaleOf,
  setView,
  stopMoving,
  type ChartState,
} from './chartState';
import { Dirty } from './frameScheduler';
import { expectedLayout } from './scene';
import { linearScroll } from './scrollMotion';
import { mergeStyles } from './styleSet';
import { CANDLE_PANE_ID, type ChartBar, type YAxisHandle } from './types';
import {
  atRealTime,
  scrolledFrom,
  visibleRange,
  withBarSpace,
  withIndexAtRight,
  withOffsetRightDistance,
  withSlots,
} from './viewport';
import { sessionSlots } from './sessionScale';
import type { SessionView } from './chartApi';

type Operations<K extends keyof ChartEngineChart> = Pick<ChartEngineChart, K>;

/** The view as the chart keeps it: well-formed dates (the newest few) and a usable baseline. */
function sessionOf(view: SessionView | null): SessionView | null {
  const given = (view?.dates ?? []).filter((d) => /^\d{8}$/.test(d));
  const dates = [...new Set(given)].sort().slice(-MAX_INTRADAY_DAYS);
  if (dates.length === 0) return null;
  const baseline = view?.baseline;
  return {
    dates,
    baseline:
      typeof baseline === 'number' && Number.isFinite(baseline) && baseline > 0 ? baseline : null,
  };
}

/** The time-axis text follows the chart's width. */
export function applyTickText(state: ChartState): void {
  const width = state.surface.size().width;
  if (width > 0)
    state.styles = mergeStyles(state.styles, { xAxis: { tickText: timeAxisTickText(width) } });
}

export function onResized(state: ChartState): void {
  fitViewWidth(state);
  applyTickText(state);
  mark(state, Dirty.size);
  noticeRange(state);
}

function dataOperations(
  state: ChartState,
): Operations<'setSymbol' | 'setPeriod' | 'setDataLoader' | 'resetData' | 'getDataList'> {
  // Every reset gives every value axis back its automatic range.
  const beforeReset = () => {
    state.manualRanges.clear();
    state.overlays.pointerUp();
  };
  return {
    setSymbol(symbol) {
      state.symbolPrecision = {
        pricePrecision: symbol.pricePrecision ?? 3,
        volumePrecision: symbol.volumePrecision ?? 0,
      };
      state.indicators.setSymbolPrecisions(state.symbolPrecision);
      beforeReset();
      state.data.setSymbol(symbol);
      mark(state, Dirty.data);
    },
    setPeriod(period) {
      const current = state.data.period();
      if (current && current.type === period.type && current.span === period.span) return;
      beforeReset();
      state.data.setPeriod(period);
      mark(state, Dirty.data);
    },
    setDataLoader(loader) {
      beforeReset();
      state.data.setLoader(loader);
      mark(state, Dirty.data);
    },
    resetData() {
      state.data.reset();
      mark(state, Dirty.data);
    },
    getDataList: () => barsOf(state) as ChartBar[],
  };
}

function viewOperations(
  state: ChartState,
): Operations<
  | 'setStyles'
  | 'getLayoutOptions'
  | 'setBarSpace'
  | 'setOffsetRightDistance'
  | 'scrollToRealTime'
  | 'scrollByDistance'
  | 'scrollToTimestamp'
  | 'getVisibleRange'
  | 'resize'
  | 'repaintLastPriceLabel'
  | 'setSessionView'
> {
  const barsToPixels = (bars: number) => bars * state.view.barSpace;
  return {
    setStyles(next) {
      state.styles = mergeStyles(state.styles, next);
      applyTickText(state);
      mark(state, Dirty.styles);
    },
    getLayoutOptions: () => ({ barSpaceLimit: { ...state.limits } }),
    setBarSpace: (space) => setView(state, withBarSpace(state.view, space)),
    setOffsetRightDistance: (distance) =>
      setView(state, withOffsetRightDistance(state.view, distance)),
    scrollToRealTime(duration = 0) {
      const target = atRealTime(state.view);
      if (duration > 0)
        runMotion(
          state,
          linearScroll(barsToPixels(state.view.rightGapBars - target.rightGapBars), duration),
        );
      else setView(state, target);
    },
    scrollByDistance(distance, duration = 0) {
      if (duration > 0) runMotion(state, linearScroll(distance, duration));
      else setView(state, scrolledFrom(state.view, distance));
    },
    scrollToTimestamp(timestamp, duration = 0) {
      const target = withIndexAtRight(state.view, scaleOf(state).indexOf(timestamp));
      if (duration > 0)
        runMotion(
          state,
          linearScroll(barsToPixels(state.view.rightGapBars - target.rightGapBars), duration),
        );
      else setView(state, target);
    },
    getVisibleRange: () => ({ ...visibleRange(state.view) }),
    resize() {
      if (state.surface.measure()) onResized(state);
    },
    repaintLastPriceLabel: () => mark(state, Dirty.priceLabel),
    setSessionView(view) {
      const session = sessionOf(view);
      stopMoving(state);
      state.session = session;
      state.manualRanges.clear();
      state.view = withSlots(state.view, session ? sessionSlots(session) : null);
      mark(state, Dirty.data);
      noticeRange(state);
    },
  };
}

function drawingOperations(
  state: ChartState,
): Operations<
  | 'createIndicator'
  | 'removeIndicator'
  | 'setIndicatorPrecision'
  | 'getIndicators'
  | 'createOverlay'
  | 'getOverlays'
  | 'overrideOverlay'
  | 'removeOverlay'
> {
  /** Runs a change and marks `dirty` when it says something changed. */
  const marking = <T>(dirty: number, change: () => T, changed: (result: T) => boolean) => {
    const result = change();
    if (changed(result)) mark(state, dirty);
    return result;
  };
  return {
    createIndicator(create, stack = false) {
      const id = state.indicators.create(create, stack);
      if (id !== undefined) queueCalculation(state, Dirty.data);
      return id;
    },
    removeIndicator: (filter) =>
      marking(Dirty.data, () => state.indicators.remove(filter), Boolean),
    setIndicatorPrecision(id, precision) {
      if (state.indicators.setPrecision(id, precision)) mark(state, Dirty.data);
    },
    getIndicators: () => state.indicators.list(),
    createOverlay: (create) =>
      marking(
        Dirty.overlays,
        () => state.overlays.create(create),
        (id) => id !== undefined,
      ),
    getOverlays: (filter) => state.overlays.list(filter),
    overrideOverlay: (override) =>
      marking(Dirty.overlays, () => state.overlays.override(override), Boolean),
    removeOverlay: (filter) =>
      marking(Dirty.overlays, () => state.overlays.remove(filter), Boolean),
  };
}

function yAxis(state: ChartState, paneId: string): YAxisHandle {
  const shown = () => state.scene?.panes.find((p) => p.id === paneId)?.range;
  return {
    isInCandle: () => paneId === CANDLE_PANE_ID,
    getAutoCalcTickFlag: () => !state.manualRanges.has(paneId),
    setAutoCalcTickFlag(flag) {
      const range = shown();
      if (flag) state.manualRanges.delete(paneId);
      else if (range && !state.manualRanges.has(paneId))
        state.manualRanges.set(paneId, { ...range });
      mark(state, Dirty.range);
    },
    getRange() {
      const range = state.manualRanges.get(paneId) ?? shown();
      return { from: range?.from ?? 0, to: range?.to ?? 0 };
    },
  };
}

function paneOperations(
  state: ChartState,
): Operations<
  'setPaneOptions' | 'getSize' | 'getDom' | 'getYAxes' | 'subscribeAction' | 'executeAction'
> {
  const exists = (paneId: string) =>
    paneId === CANDLE_PANE_ID || state.indicators.subPanes().includes(paneId);
  const layout = () =>
    expectedLayout(
      {
        ...state.surface.size(),
        styles: state.styles,
        indicators: state.indicators,
        paneOptions: state.paneOptions,
      },
      state.axisWidth,
    );
  return {
    setPaneOptions(next) {
      const before = layout().panes.find((p) => p.id === next.id)?.height;
      const current = state.paneOptions.get(next.id) ?? {};
      state.paneOptions.set(next.id, {
        height: next.height ?? current.height,
        minHeight: next.minHeight ?? current.minHeight,
      });
      // Asked for the height the pane has already: nothing to lay out again.
      if (layout().panes.find((p) => p.id === next.id)?.height !== before) mark(state, Dirty.size);
    },
    getSize(paneId) {
      if (!exists(paneId)) return undefined;
      const now = layout();
      const pane = now.panes.find((p) => p.id === paneId);
      return pane ? { width: now.plotWidth, height: pane.height } : undefined;
    },
    getDom: (paneId) => (exists(paneId) ? state.surface.paneTarget(paneId) : undefined),
    getYAxes: (paneId) => (exists(paneId) ? [yAxis(state, paneId)] : []),
    subscribeAction(type, callback) {
      state.listeners[type].add(callback);
      return () => void state.listeners[type].delete(callback);
    },
    executeAction(_type, record) {
      const timestamp = record?.timestamp;
      state.mirrored =
        typeof timestamp === 'number' && Number.isFinite(timestamp) ? timestamp : null;
      mark(state, Dirty.crosshair);
    },
  };
}

export function chartOperations(state: ChartState): ChartEngineChart {
  return {
    ...dataOperations(state),
    ...viewOperations(state),
    ...drawingOperations(state),
    ...paneOperations(state),
  };
}
