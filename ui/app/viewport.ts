// How many cells the screen allows and how they are arranged. The profile is computed from
// plain metrics so that every posture (phone, folded phone, dual-screen, tablet, desktop
// window) can be checked without a device; only `readViewportMetrics` looks at the page.

import { LAYOUTS, type Layout } from './state/settings';

export const LIMIT_FOLDED_OR_COMPACT = 2;
export const LIMIT_OTHERWISE = 8;
export const PHYSICAL_THRESHOLD = 1500;
export const NARROW_WIDTH = 640;
export const SHORT_HEIGHT = 500;
export const SMALL_SCREEN_WIDTH = 1000;
/** Mobile mode: a coarse pointer up to this width, or any pointer up to the next. */
export const MOBILE_TOUCH_MAX_WIDTH = 1400;
export const MOBILE_MAX_WIDTH = 900;

export type Orientation = 'portrait' | 'landscape';

export interface ViewportMetrics {
  touch: boolean;
  width: number;
  height: number;
  screenWidth: number;
  screenHeight: number;
  devicePixelRatio?: number;
  horizontalSegments?: number;
  verticalSegments?: number;
  /** The screen orientation type as the platform reports it ("portrait-primary" …), if any. */
  orientationType?: string;
}

export interface ViewportProfile {
  folded: boolean;
  compact: boolean;
  segmented: boolean;
  smallScreen: boolean;
  maxLayout: 2 | 8;
  orientation: Orientation | 'unknown';
  physicalShortSide: number;
  viewportPhysicalShortSide: number;
  screenPhysicalShortSide: number;
  threshold: number;
  dpr: number;
}

const positive = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;

const shortSide = (a: number, b: number): number => (a > 0 && b > 0 ? Math.min(a, b) : 0);

function orientationOf(metrics: ViewportMetrics, width: number, height: number) {
  const type = typeof metrics.orientationType === 'string' ? metrics.orientationType : '';
  if (type.startsWith('portrait')) return 'portrait';
  if (type.startsWith('landscape')) return 'landscape';
  if (width > 0 && height > 0) return height >= width ? 'portrait' : 'landscape';
  return 'unknown';
}

/** The figures of the metrics, each a positive number or 0 where it is missing. */
function viewportSizes(metrics: ViewportMetrics) {
  const width = positive(metrics.width);
  const height = positive(metrics.height);
  const dpr = positive(metrics.devicePixelRatio) || 1;
  return {
    width,
    height,
    screenWidth: positive(metrics.screenWidth),
    dpr,
    viewportPhysical: shortSide(width, height) * dpr,
    screenPhysical: shortSide(positive(metrics.screenWidth), positive(metrics.screenHeight)) * dpr,
    segments: Math.max(positive(metrics.horizontalSegments), positive(metrics.verticalSegments)),
  };
}

export function computeViewportProfile(metrics: ViewportMetrics): ViewportProfile {
  const sizes = viewportSizes(metrics);
  const { width, height, dpr, viewportPhysical, screenPhysical } = sizes;
  const touch = metrics.touch === true;
  const physical = Math.max(viewportPhysical, screenPhysical);
  const segmented = sizes.segments >= 2;
  const narrow = width > 0 && width <= NARROW_WIDTH;
  const shortHeight = height > 0 && height <= SHORT_HEIGHT;
  const compact = touch && (narrow || shortHeight);
  const smallScreen = sizes.screenWidth === 0 || sizes.screenWidth <= SMALL_SCREEN_WIDTH;
  const small = physical > 0 ? physical < PHYSICAL_THRESHOLD : narrow || shortHeight;
  const folded = touch && !segmented && smallScreen && small;

  return {
    folded,
    compact,
    segmented,
    smallScreen,
    maxLayout: folded || compact ? LIMIT_FOLDED_OR_COMPACT : LIMIT_OTHERWISE,
    orientation: orientationOf(metrics, width, height),
    physicalShortSide: Math.round(physical),
    viewportPhysicalShortSide: Math.round(viewportPhysical),
    screenPhysicalShortSide: Math.round(screenPhysical),
    threshold: PHYSICAL_THRESHOLD,
    dpr,
  };
}

/** The layout to show: a known layout (else 1), at most the profile's limit. */
export function clampLayout(layout: unknown, profile?: ViewportProfile | null): Layout {
  const known = LAYOUTS.includes(layout as Layout) ? (layout as Layout) : 1;
  const limit = profile?.maxLayout ?? LIMIT_OTHERWISE;
  return known <= limit ? known : (Math.max(...LAYOUTS.filter((l) => l <= limit)) as Layout);
}

export function allowedLayouts(profile?: ViewportProfile | null): Layout[] {
  const limit = profile?.maxLayout ?? LIMIT_OTHERWISE;
  return LAYOUTS.filter((layout) => layout <= limit);
}

export function isMobileMode(coarsePointer: boolean, width: number): boolean {
  return (coarsePointer && width <= MOBILE_TOUCH_MAX_WIDTH) || width <= MOBILE_MAX_WIDTH;
}

export interface Arrangement {
  columns: number;
  rows: number;
}

const NORMAL_ARRANGEMENTS: Readonly<Record<Layout, Arrangement>> = {
  1: { columns: 1, rows: 1 },
  2: { columns: 2, rows: 1 },
  4: { columns: 2, rows: 2 },
  6: { columns: 3, rows: 2 },
  8: { columns: 4, rows: 2 },
};

/** Columns and rows of a shown layout; cells fill them row by row in slot order. */
export function arrangementOf(
  layout: Layout,
  profile: ViewportProfile,
  mobile: boolean,
): Arrangement {
  const normal = NORMAL_ARRANGEMENTS[layout];
  if (!mobile) return normal;
  const portrait = profile.orientation === 'portrait';
  if (profile.folded) {
    return layout === 2 && profile.orientation !== 'landscape' ? { columns: 1, rows: 2 } : normal;
  }
  if (portrait && (layout === 6 || layout === 8))
    return { columns: normal.rows, rows: normal.columns };
  return normal;
}
