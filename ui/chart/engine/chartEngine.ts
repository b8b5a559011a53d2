// ChartEngine: the chart component the cells draw with, on Canvas 2D. This module is its
// public face: the operations and records the page uses, and the page-wide registries of
// locale texts, indicator templates and drawing templates. The chart itself is built in
// canvasChart.ts from small modules (viewport, scales, ticks, layout, stores, painters).
import { createCanvasChart } from './canvasChart';
import type { ChartHandle, ChartOptions } from './chartApi';

export { addIndicatorTemplate } from './indicatorStore';
export { addOverlayTemplate } from './overlayStore';

export type {
  ActionType,
  ChartEngineChart,
  ChartHandle,
  ChartOptions,
  SessionView,
} from './chartApi';
export type { BarSpaceLimit } from './viewport';

const localeTexts = new Map<string, Record<string, string>>();

/**
 * The page's texts for a locale. The chart draws no tooltip of its own (the cells draw
 * their legend), so they are only kept for any later text the chart may show.
 */
export function addLocaleTexts(locale: string, texts: Record<string, string>): void {
  localeTexts.set(locale, { ...localeTexts.get(locale), ...texts });
}

/** A chart in the given area, or nothing when the area does not exist. */
export function createChart(
  container: HTMLElement | null | undefined,
  options: ChartOptions = {},
): ChartHandle | undefined {
  return createCanvasChart(container, options);
}
