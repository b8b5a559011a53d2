// The state of one canvas chart, kept in one record, and the small steps every part of the
// chart takes on it: asking for a paint, moving the view, telling the range listeners,
// calculating the indicators after a change.
import type { ChartEngineChart, SessionView } from './chartApi';
import type { ChartData } from './chartData';
import type { Surface } from './chartSurface';
import { Dirty, type FrameScheduler, type FrameTarget } from './frameScheduler';
import type { IndicatorStore } from './indicatorStore';
import type { OverlayGeometry, OverlayStore } from './overlayStore';
import type { Scene } from './scene';
import type { Motion } from './scrollMotion';
import type { StyleTree } from './styleSet';
import { sessionTimeScale } from './sessionScale';
import { barTimeScale, type TimeScale } from './timeScale';
import type { ChartBar, VisibleRange } from './types';
import type { ValueRange } from './valueRange';
import {
  scrolledFrom,
  visibleRange,
  withSize,
  type BarSpaceLimit,
  type Viewport,
} from './viewport';

export interface ChartState {
  surface: Surface;
  frames: FrameScheduler;
  target: FrameTarget;
  limits: BarSpaceLimit;
  styles: StyleTree;
  view: Viewport;
  /** Width of the value axis at the last paint (estimated before the first). */
  axisWidth: number;
  symbolPrecision: { pricePrecision: number; volumePrecision: number };
  data: ChartData;
  /** The sessions on a fixed minute axis, or null for the scrolling candle axis. */
  session: SessionView | null;
  indicators: IndicatorStore;
  overlays: OverlayStore;
  paneOptions: Map<string, { height?: number; minHeight?: number }>;
  /** Value ranges held by hand (automatic range off), by pane. */
  manualRanges: Map<string, ValueRange>;
  listeners: Record<'onCrosshairChange' | 'onVisibleRangeChange', Set<(data: unknown) => void>>;
  scene: Scene | null;
  geometry: OverlayGeometry | null;
  /** The pointer over a pane, in chart pixels. */
  pointer: { x: number; y: number; paneId: string } | null;
  /** The time another chart's crosshair shows here. */
  mirrored: number | null;
  lastRange: VisibleRange | null;
  /** The newest close at the last paint: its old last-price row is repainted when it moves. */
  paintedClose: number | undefined;
  blank: boolean;
  destroyed: boolean;
  calculation: { queued: boolean; dirty: number };
  stopMotion: (() => void) | null;
  /** The text under the last price (the countdown). */
  extendText: string;
  /** The page's big-number format, for the value axes of indicators that ask for it. */
  formatBigNumber: ((value: number) => string) | undefined;
  chart: ChartEngineChart | null;
}

export const barsOf = (state: ChartState): readonly ChartBar[] => state.data.bars();

export const scaleOf = (state: ChartState): TimeScale =>
  state.session
    ? sessionTimeScale(state.session.dates)
    : barTimeScale(state.data.bars(), state.data.period());

export function mark(state: ChartState, dirty: number): void {
  if (!state.destroyed) state.frames.mark(state.target, dirty);
}

/** Tells the visible-range listeners of a change and pages in more bars at either end. */
export function noticeRange(state: ChartState): void {
  const range = visibleRange(state.view);
  const last = state.lastRange;
  const same =
    last &&
    last.from === range.from &&
    last.to === range.to &&
    last.realFrom === range.realFrom &&
    last.realTo === range.realTo;
  if (!same) {
    state.lastRange = range;
    for (const listener of [...state.listeners.onVisibleRangeChange]) listener({ ...range });
  }
  // The sessions are shown whole: there is nothing older or newer to page in.
  if (state.session) return;
  const count = barsOf(state).length;
  if (count > 0 && range.from === 0) state.data.reachedOldest();
  if (count > 0 && range.to >= count) state.data.reachedNewest();
}

export function setView(state: ChartState, next: Viewport): void {
  if (next === state.view) return;
  state.view = next;
  mark(state, Dirty.range);
  noticeRange(state);
}

/** The view's width from the area's width and the value axis's. */
export function fitViewWidth(state: ChartState): void {
  state.view = withSize(state.view, Math.max(0, state.surface.size().width - state.axisWidth));
}

export function stopMoving(state: ChartState): void {
  state.stopMotion?.();
  state.stopMotion = null;
}

/** Scrolls along `motion` from the current view, one step a frame. */
export function runMotion(state: ChartState, motion: Motion): void {
  stopMoving(state);
  if (state.view.fixed) return;
  const start = state.view;
  let began: number | null = null;
  state.stopMotion = state.frames.animate((now) => {
    began ??= now;
    const step = motion.at(now - began);
    setView(state, scrolledFrom(start, step.distance));
    return !step.done;
  });
}

/** Everything changed within one event is calculated together after it, then painted. */
export function queueCalculation(state: ChartState, dirty: number): void {
  state.calculation.dirty |= dirty;
  if (state.calculation.queued) return;
  state.calculation.queued = true;
  queueMicrotask(() => {
    state.calculation.queued = false;
    if (state.destroyed) return;
    state.indicators.calculate(barsOf(state));
    const due = state.calculation.dirty;
    state.calculation.dirty = 0;
    mark(state, due);
  });
}
