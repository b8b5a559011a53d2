// The arithmetic of the cell's view: range presets, bar spacing, sub-pane heights, the
// navigation state and the bars that mirror another cell's view.
import type { ChartBar, VisibleRange } from '../engine/types';
import type { NavState, Viewport } from './types';

export const RANGE_KEYS = ['1D', '5D', '1M', '3M', '6M', 'YTD', '1Y', '5Y', 'All'] as const;
export type RangeKey = (typeof RANGE_KEYS)[number];
export const DEFAULT_RANGE: RangeKey = '5D';

const RANGE_DAYS: Record<Exclude<RangeKey, 'YTD' | 'All'>, number> = {
  '1D': 1,
  '5D': 5,
  '1M': 22,
  '3M': 66,
  '6M': 132,
  '1Y': 252,
  '5Y': 1260,
};

const DAY_MS = 86_400_000;

export function normalizeRangeKey(key: unknown): RangeKey {
  return RANGE_KEYS.includes(key as RangeKey) ? (key as RangeKey) : DEFAULT_RANGE;
}

function barsForDays(days: number, periodKey: string): number {
  switch (periodKey) {
    case '5m':
      return days * 48;
    case '15m':
      return days * 16;
    case '30m':
      return days * 8;
    case '60m':
      return days * 4;
    case 'week':
      return Math.ceil(days / 5);
    case 'month':
      return Math.ceil(days / 21);
    default:
      return days;
  }
}

/** How many of the `loaded` bars a range shows; YTD counts local days since 1 January. */
export function visibleBarCount(
  key: RangeKey,
  periodKey: string,
  loaded: number,
  now: number,
): number {
  if (loaded <= 0) return 0;
  if (key === 'All') return loaded;
  const days =
    key === 'YTD'
      ? Math.max(
          1,
          Math.ceil((now - new Date(new Date(now).getFullYear(), 0, 1).getTime()) / DAY_MS),
        )
      : RANGE_DAYS[key];
  const bars = barsForDays(days, periodKey);
  return Number.isFinite(bars) ? Math.max(1, Math.min(loaded, bars)) : Math.min(loaded, 120);
}

export interface BarSpaceLimit {
  min: number;
  max: number;
}

export const BAR_SPACE_LIMIT: BarSpaceLimit = { min: 2, max: 120 };

/** Pixels per bar so that `count` bars fill `width`, with a small gap kept free. */
export function rangeBarSpace(width: number, count: number, limit: BarSpaceLimit): number {
  const gap = Math.max(2, Math.min(18, width / Math.max(8, count * 10)));
  return Math.max(limit.min, Math.min(limit.max, width / Math.max(1, count - 1) - gap));
}

export function rightOffset(width: number): number {
  return Math.min(42, width * 0.06);
}

export function navigationStep(chartWidth: number): number {
  return Math.max(120, chartWidth * 0.55);
}

export const SUB_PANE_MIN_HEIGHT = 38;

/** Height of each of `visible` sub-panes in a chart area `height` pixels high (320 unknown). */
export function subPaneHeight(visible: number, height: number): number {
  const h = Number.isFinite(height) && height > 0 ? height : 320;
  const share = Math.min(h * 0.46, visible * 150) / Math.max(1, visible);
  return Math.max(42, Math.min(170, Math.round(share)));
}

export function navState(loaded: number, range: VisibleRange | null | undefined): NavState {
  if (loaded === 0 || !range) return { atStart: true, atLatest: true };
  return { atStart: range.from <= 0, atLatest: range.to >= loaded - 1 };
}

const clampIndex = (index: number, length: number) =>
  Math.max(0, Math.min(length - 1, Math.floor(index)));

export function viewportOf(bars: readonly ChartBar[], range: VisibleRange): Viewport | null {
  if (bars.length === 0) return null;
  const at = (index: number) => (bars[clampIndex(index, bars.length)] as ChartBar).timestamp;
  return { from: at(range.from), to: at(range.to), center: at((range.from + range.to) / 2) };
}

/** Index of the bar nearest `time`; the first of equally near bars. */
export function nearestIndex(bars: readonly ChartBar[], time: number): number {
  let best = 0;
  let bestDistance = Infinity;
  bars.forEach((bar, i) => {
    const distance = Math.abs(bar.timestamp - time);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  });
  return best;
}

/** Bar space and the bar to put at the right edge so that `from`…`to` fills the view. */
export function mirroredRange(
  bars: readonly ChartBar[],
  from: number,
  to: number,
  width: number | null,
): { barSpace: number | null; rightEdge: number } | null {
  if (bars.length === 0) return null;
  const first = nearestIndex(bars, from);
  const last = nearestIndex(bars, to);
  const count = Math.max(2, Math.abs(last - first) + 1);
  const barSpace = width ? Math.max(2, Math.min(120, width / Math.max(1, count - 1))) : null;
  return { barSpace, rightEdge: (bars[Math.max(first, last)] as ChartBar).timestamp };
}

/** The legend corner: within 248 px of the cell's left edge and 112 px of its top. */
export function inLegendCorner(position: { x: number; y: number } | null): boolean {
  return !!position && position.x >= 0 && position.y >= 0 && position.x <= 248 && position.y <= 112;
}
