// The view operations: the date range buttons, scrolling older and newer, resizing, and
// following the crosshair, time and range of another cell.
import { CANDLE_PANE_ID, type VisibleRange } from '../engine/types';
import { alive, finite, later, type CellCore } from './core';
import {
  BAR_SPACE_LIMIT,
  mirroredRange,
  navigationStep,
  navState,
  normalizeRangeKey,
  rangeBarSpace,
  rightOffset,
  viewportOf,
  visibleBarCount,
  type RangeKey,
} from './navigation';

const RESIZE_SETTLE_MS = 140;
const NAV_SETTLE_MS = 160;
const NAV_SCROLL_MS = 120;

export interface ViewHooks {
  /** The chart's height changed: the indicator panes share it again. */
  beforeResize(): void;
}

export type ViewOperations = ReturnType<typeof createViewOperations>;

export function createViewOperations(core: CellCore, hooks: ViewHooks) {
  const { view, state } = core;
  const own = { rangeKey: normalizeRangeKey(undefined) as RangeKey, resizeTimer: null as unknown };

  function updateNav(): void {
    if (!core.chart) return;
    view.renderNav(navState(core.chart.getDataList().length, core.chart.getVisibleRange()));
  }

  /** Shows the newest `count` bars across the candle pane; false without a width to fill. */
  function showNewest(chart: NonNullable<CellCore['chart']>, count: number): boolean {
    const width = chart.getSize(CANDLE_PANE_ID, 'main')?.width || view.chartSize().width;
    if (!width) return false;
    const limit = chart.getLayoutOptions?.()?.barSpaceLimit ?? BAR_SPACE_LIMIT;
    chart.setBarSpace(rangeBarSpace(width, count, limit));
    chart.setOffsetRightDistance(rightOffset(width));
    chart.scrollToRealTime(0);
    later(core, updateNav);
    return true;
  }

  function setRange(key: string, options: { silent?: boolean } = {}): boolean {
    const chart = core.chart;
    if (!chart || core.destroyed) return false;
    const loaded = chart.getDataList().length;
    if (loaded === 0) return false;
    const normalized = normalizeRangeKey(key);
    own.rangeKey = normalized;
    view.renderRange(normalized);
    if (!options.silent && normalized !== key) return false;
    const count = visibleBarCount(normalized, state.period, loaded, core.now());
    return count > 0 && showNewest(chart, count);
  }

  function applyDefaultView(): void {
    if (!setRange(own.rangeKey, { silent: true }) && state.period === 'day')
      setRange('6M', { silent: true });
  }

  function scrollBy(direction: 1 | -1): void {
    if (!alive(core)) return;
    core.chart?.scrollByDistance(direction * navigationStep(view.chartSize().width), NAV_SCROLL_MS);
    later(core, updateNav, NAV_SETTLE_MS);
  }

  function resize(options: { resetView?: boolean } = {}): void {
    if (!alive(core)) return;
    hooks.beforeResize();
    // The engine sets the time-axis text size from the area's width on every resize.
    core.chart?.resize();
    if (options.resetView) applyDefaultView();
  }

  return {
    updateNav,
    setRange,
    applyDefaultView,
    goToLatest: () => setRange(own.rangeKey),
    scrollOlder: () => scrollBy(1),
    scrollNewer: () => scrollBy(-1),
    resize,
    rangeKey: () => own.rangeKey,
    /** The element changed size: resize once it has settled. */
    onSizeChange(): void {
      if (own.resizeTimer !== null) core.timers.clearTimeout(own.resizeTimer);
      own.resizeTimer = core.timers.setTimeout(() => {
        own.resizeTimer = null;
        resize();
      }, RESIZE_SETTLE_MS);
    },
    onVisibleRange(range: VisibleRange): void {
      if (core.destroyed || !core.chart) return;
      updateNav();
      const viewport = viewportOf(core.chart.getDataList(), range);
      if (viewport) core.params.onViewportChange?.(viewport);
    },
    syncCrosshair(timestamp: number): void {
      if (!alive(core) || !finite(timestamp)) return;
      core.chart?.executeAction('onCrosshairChange', { paneId: CANDLE_PANE_ID, timestamp });
    },
    syncTime(timestamp: number): void {
      if (!alive(core) || !finite(timestamp)) return;
      core.chart?.scrollToTimestamp(timestamp, 0);
    },
    syncVisibleRange(from: number, to: number): void {
      const chart = core.chart;
      if (!chart || core.destroyed || !finite(from) || !finite(to)) return;
      const width = chart.getSize(CANDLE_PANE_ID, 'main')?.width || null;
      const mirrored = mirroredRange(chart.getDataList(), from, to, width);
      if (!mirrored) return;
      if (mirrored.barSpace !== null) chart.setBarSpace(mirrored.barSpace);
      chart.scrollToTimestamp(mirrored.rightEdge, 0);
    },
    destroy(): void {
      if (own.resizeTimer !== null) core.timers.clearTimeout(own.resizeTimer);
      own.resizeTimer = null;
    },
  };
}
