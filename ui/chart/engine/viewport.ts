// The time axis as pixels: how wide a bar is, where the newest bar sits, which bars are in
// view, and how zooming and scrolling move them. Plain records in, plain records out; the
// chart keeps one and replaces it on every change.

export interface BarSpaceLimit {
  min: number;
  max: number;
}

export interface Viewport {
  /** Pixels per bar. */
  barSpace: number;
  limits: BarSpaceLimit;
  /** Empty space kept right of the newest bar when scrolled to it, in pixels. */
  offsetRightDistance: number;
  /**
   * How far the newest bar's right side is from the right edge, in bars: positive leaves
   * empty space, negative means the newest bars are scrolled out of view.
   */
  rightGapBars: number;
  /** Width of the drawing area, in pixels. */
  width: number;
  /** Number of loaded bars. */
  count: number;
  /**
   * A fixed axis of `slots` places (the session views): every place in view, the bar space
   * the width shared among them, nothing to scroll or zoom. `freeSpace` is the bar space
   * to go back to without it.
   */
  fixed?: { slots: number; freeSpace: number };
}

export interface VisibleRange {
  from: number;
  to: number;
  realFrom: number;
  realTo: number;
}

/** Bars that always stay in view at either end, so the data cannot be scrolled away. */
const MIN_VISIBLE_BARS = 2;
// Zoom speed: one wheel notch (scale 1) changes the bar space by this fraction.
const ZOOM_STEP = 0.1;

export function createViewport(options: {
  limits: BarSpaceLimit;
  barSpace?: number;
  offsetRightDistance?: number;
}): Viewport {
  const barSpace = clampSpace(options.barSpace ?? 8, options.limits);
  const offsetRightDistance = options.offsetRightDistance ?? 80;
  return {
    barSpace,
    limits: { ...options.limits },
    offsetRightDistance,
    rightGapBars: offsetRightDistance / barSpace,
    width: 0,
    count: 0,
  };
}

function clampSpace(space: number, limits: BarSpaceLimit): number {
  return Math.min(limits.max, Math.max(limits.min, space));
}

/** A fixed axis: slot 0 at the left edge, the last slot at the right. */
function fitSlots(view: Viewport, slots: number): Viewport {
  const barSpace = view.width > 0 ? view.width / slots : view.barSpace;
  const rightGapBars = slots - view.count;
  return barSpace === view.barSpace && rightGapBars === view.rightGapBars
    ? view
    : { ...view, barSpace, rightGapBars };
}

/** Keeps at least a few bars in view at either end. */
function clampGap(view: Viewport): Viewport {
  if (view.fixed) return fitSlots(view, view.fixed.slots);
  const visible = view.width / view.barSpace;
  const keep = Math.min(MIN_VISIBLE_BARS, view.count);
  const max = visible - keep;
  const min = -view.count + keep;
  const rightGapBars = Math.max(min, Math.min(max, view.rightGapBars));
  return rightGapBars === view.rightGapBars ? view : { ...view, rightGapBars };
}

/**
 * Width of a drawn candle body: a little narrower than the bar space so neighbours stay
 * apart (the gap grows with the zoom), odd so the wick sits on the middle pixel.
 */
export function bodyWidth(barSpace: number): number {
  const ratio = 1 - (0.2 * Math.atan(Math.max(4, barSpace) - 4)) / (Math.PI / 2);
  const width = Math.floor(barSpace * ratio);
  return Math.max(1, width % 2 === 0 ? width - 1 : width);
}

/** Thickness of an OHLC bar's line and ticks: a quarter of the bar space, at least 1 px. */
export function ohlcLineWidth(barSpace: number): number {
  return Math.max(1, Math.round(barSpace / 4));
}

export function visibleRange(view: Viewport): VisibleRange {
  // Bar i spans i .. i + 1 counted from the left; the right edge sits at count + gap. A
  // bar is in view when any part of it is (the epsilon keeps float noise out).
  const right = view.count + view.rightGapBars;
  const realTo = Math.ceil(right - 1e-6);
  const realFrom = Math.floor(right - view.width / view.barSpace + 1e-6);
  return {
    from: Math.min(view.count, Math.max(0, realFrom)),
    to: Math.max(0, Math.min(view.count, realTo)),
    realFrom,
    realTo,
  };
}

/** Centre of bar `index` in pixels from the left edge (whole pixels). */
export function indexToX(view: Viewport, index: number): number {
  const fromRight = view.count + view.rightGapBars - index;
  return Math.floor(view.width - (fromRight - 0.5) * view.barSpace + 0.5);
}

/** The bar position under pixel `x`, as a fraction (bar i spans i .. i + 1). */
export function xToFloatIndex(view: Viewport, x: number): number {
  const fromRight = (view.width - x) / view.barSpace;
  return Math.round((view.count + view.rightGapBars - fromRight) * 1e6) / 1e6;
}

/** Index of the bar under pixel `x`; may lie outside the loaded bars. */
export function xToIndex(view: Viewport, x: number): number {
  return Math.floor(xToFloatIndex(view, x));
}

export function withSize(view: Viewport, width: number): Viewport {
  return width === view.width ? view : clampGap({ ...view, width });
}

/**
 * New bar count. The gap is counted from the newest bar, so older bars put before the list
 * leave the view on the same bars and an appended bar moves the view along with it; a
 * reset puts the newest bar at the right offset.
 */
export function withCount(view: Viewport, count: number, reset = false): Viewport {
  if (reset)
    return clampGap({ ...view, count, rightGapBars: view.offsetRightDistance / view.barSpace });
  return count === view.count ? view : clampGap({ ...view, count });
}

/**
 * A fixed axis of `slots` places, or with null the free axis again at the bar space it had
 * before, the newest bar at the right offset.
 */
export function withSlots(view: Viewport, slots: number | null): Viewport {
  if (slots !== null && slots > 0) {
    if (view.fixed?.slots === slots) return view;
    const fixed = { slots, freeSpace: view.fixed?.freeSpace ?? view.barSpace };
    return fitSlots({ ...view, fixed }, slots);
  }
  if (!view.fixed) return view;
  const { fixed, ...free } = view;
  return clampGap({
    ...free,
    barSpace: fixed.freeSpace,
    rightGapBars: view.offsetRightDistance / fixed.freeSpace,
  });
}

/** Applies a bar space within the limits; the newest bar keeps its distance in bars. */
export function withBarSpace(view: Viewport, space: number): Viewport {
  if (view.fixed) return view;
  if (!(space >= view.limits.min && space <= view.limits.max) || space === view.barSpace)
    return view;
  return clampGap({ ...view, barSpace: space });
}

/** Zooms around pixel `x`: the bar under it stays under it. `scale` > 0 zooms in. */
export function zoomAt(view: Viewport, scale: number, x: number): Viewport {
  return zoomedBy(view, 1 + scale * ZOOM_STEP, x);
}

/** The bar space times `factor`, around pixel `x` as `zoomAt`. */
export function zoomedBy(view: Viewport, factor: number, x: number): Viewport {
  if (view.fixed) return view;
  const space = clampSpace(view.barSpace * factor, view.limits);
  if (space === view.barSpace) return view;
  const anchor = xToFloatIndex(view, x);
  const zoomed = { ...view, barSpace: space };
  zoomed.rightGapBars += anchor - xToFloatIndex(zoomed, x);
  return clampGap(zoomed);
}

/** Moves the view by `distance` pixels from where a scroll started; positive shows older bars. */
export function scrolledFrom(start: Viewport, distance: number): Viewport {
  if (start.fixed) return start;
  return clampGap({ ...start, rightGapBars: start.rightGapBars - distance / start.barSpace });
}

export function withOffsetRightDistance(view: Viewport, distance: number): Viewport {
  return clampGap({
    ...view,
    offsetRightDistance: distance,
    rightGapBars: distance / view.barSpace,
  });
}

/** The newest bar at the right offset. */
export function atRealTime(view: Viewport): Viewport {
  return clampGap({ ...view, rightGapBars: view.offsetRightDistance / view.barSpace });
}

/** Bar `index` at the right edge of the view. */
export function withIndexAtRight(view: Viewport, index: number): Viewport {
  return clampGap({ ...view, rightGapBars: index + 1 - view.count });
}

/** Whether the newest bar is in view (a live update then keeps following it). */
export function showsNewest(view: Viewport): boolean {
  return visibleRange(view).realTo >= view.count;
}
