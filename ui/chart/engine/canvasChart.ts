// One chart drawn by us on two canvases: the state record, its parts (data, indicators,
// drawings, surface, gestures, the countdown) and the window's frame scheduler that paints it.
import { windowTicker } from '../../data/secondTicker';
import type { ChartHandle, ChartOptions } from './chartApi';
import { createChartData, type DataChange } from './chartData';
import { paintChart } from './chartFrame';
import { applyTickText, chartOperations, onResized } from './chartOperations';
import { listenChartKeys } from './chartKeys';
import { chartGestures } from './chartPointer';
import {
  barsOf,
  mark,
  noticeRange,
  queueCalculation,
  setView,
  stopMoving,
  type ChartState,
} from './chartState';
import { createSurface } from './chartSurface';
import { Dirty, windowFrames, type FrameScheduler } from './frameScheduler';
import { listenGestures } from './gestures';
import { createIndicatorStore } from './indicatorStore';
import { createOverlayStore } from './overlayStore';
import { defaultStyles, mergeStyles } from './styleSet';
import { createViewport, scrolledFrom, withCount, withSize, zoomedBy } from './viewport';

// The value axis's width until the first paint measures its labels.
const AXIS_WIDTH_ESTIMATE = 60;

function onDataChange(state: ChartState, change: DataChange): void {
  const count = barsOf(state).length;
  if (change.kind === 'cleared' || change.kind === 'loaded') {
    state.manualRanges.clear();
    state.view = withCount(state.view, count, true);
  } else state.view = withCount(state.view, count);
  // On the fixed session axis a new minute moves nothing else either.
  const newestOnly =
    change.kind === 'lastReplaced' ||
    (change.kind === 'appended' && change.count === 1 && state.session !== null);
  queueCalculation(state, newestOnly ? Dirty.lastBar : Dirty.data);
  // Paging on at once: an answer that leaves the oldest bar in view asks for older ones.
  if (change.kind !== 'lastReplaced') noticeRange(state);
}

/** The countdown under the last price: repainted (its label only) when its text changes. */
function watchCountdown(state: ChartState, options: ChartOptions): () => void {
  const format = options.formatter?.formatExtendText;
  if (!format) return () => undefined;
  return (options.ticker ?? windowTicker).subscribe(() => {
    const last = barsOf(state).at(-1);
    const text = last ? format({ type: 'last_price', data: last, index: 0 }) : '';
    if (text === state.extendText) return;
    state.extendText = text;
    mark(state, Dirty.priceLabel);
  });
}

export function createCanvasChart(
  container: HTMLElement | null | undefined,
  options: ChartOptions = {},
  frames: FrameScheduler = windowFrames(),
): ChartHandle | undefined {
  if (!container) return undefined;
  let state: ChartState | null = null;
  const surface = createSurface(container, () => state && onResized(state));
  if (!surface) return undefined;
  const limits = {
    min: options.layout?.barSpaceLimit?.min ?? 1,
    max: options.layout?.barSpaceLimit?.max ?? 50,
  };
  const width = Math.max(0, surface.size().width - AXIS_WIDTH_ESTIMATE);
  const chartState: ChartState = {
    surface,
    frames,
    target: { paint: (dirty) => paintChart(chartState, dirty) },
    limits,
    styles: mergeStyles(defaultStyles(), options.styles),
    view: withSize(createViewport({ limits }), width),
    axisWidth: AXIS_WIDTH_ESTIMATE,
    symbolPrecision: { pricePrecision: 3, volumePrecision: 0 },
    data: createChartData((change) => onDataChange(chartState, change)),
    session: null,
    indicators: createIndicatorStore(),
    overlays: createOverlayStore(),
    paneOptions: new Map(),
    manualRanges: new Map(),
    listeners: { onCrosshairChange: new Set(), onVisibleRangeChange: new Set() },
    scene: null,
    geometry: null,
    pointer: null,
    mirrored: null,
    lastRange: null,
    paintedClose: undefined,
    blank: true,
    destroyed: false,
    calculation: { queued: false, dirty: 0 },
    stopMotion: null,
    extendText: '',
    formatBigNumber: options.formatter?.formatBigNumber,
    chart: null,
  };
  state = chartState;
  applyTickText(chartState);
  const chart = chartOperations(chartState);
  chartState.chart = chart;
  const stopGestures = listenGestures(surface.root, chartGestures(chartState));
  const stopKeys = listenChartKeys(container.ownerDocument, {
    scrollBars(bars) {
      stopMoving(chartState);
      setView(chartState, scrolledFrom(chartState.view, bars * chartState.view.barSpace));
    },
    zoom(factor) {
      stopMoving(chartState);
      setView(chartState, zoomedBy(chartState.view, factor, chartState.view.width / 2));
    },
  });
  const stopCountdown = watchCountdown(chartState, options);
  return {
    chart,
    destroy() {
      if (chartState.destroyed) return;
      chartState.destroyed = true;
      stopCountdown();
      stopMoving(chartState);
      stopGestures();
      stopKeys();
      chartState.data.close();
      frames.forget(chartState.target);
      surface.destroy();
    },
  };
}
