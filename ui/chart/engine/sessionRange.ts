// The price axis of the session views: symmetric around the baseline (yesterday's close) so
// its middle is "unchanged", wide enough for the farthest price or average, and a percent
// scale against the baseline whose labels read as up or down.
import type { ChartBar } from './types';
import type { ValueRange } from './valueRange';
import { groupThousands, type ValueTick } from './valueTicks';

// Share of the deviation added above and below so the line keeps off the pane's edges.
const PAD = 0.08;
// A price that never moved still gets an axis: this share of the baseline either way.
const FLAT_SHARE = 0.01;
// Labels keep at least this many text heights between their centres.
const SPACING_IN_TEXT_HEIGHTS = 2.5;
const MAX_STEPS_PER_HALF = 4;

export interface SessionRange extends ValueRange {
  /** The value at the middle of the axis: the baseline, else the middle of the values. */
  centre: number;
  /** The farthest value's distance from the centre (never zero). */
  deviation: number;
}

/** The range around `baseline` (or the values' middle without one) of every close and average. */
export function sessionRange(
  bars: readonly ChartBar[],
  baseline: number | null,
): SessionRange | null {
  let low = Infinity;
  let high = -Infinity;
  for (const bar of bars)
    for (const value of [bar.close, bar.average])
      if (typeof value === 'number' && Number.isFinite(value)) {
        if (value < low) low = value;
        if (value > high) high = value;
      }
  if (baseline === null && low > high) return null;
  const centre = baseline ?? (low + high) / 2;
  const farthest = low > high ? 0 : Math.max(high - centre, centre - low);
  const deviation = farthest > 0 ? farthest : Math.abs(centre) * FLAT_SHARE || 1;
  const half = deviation * (1 + PAD);
  return { from: centre - half, to: centre + half, centre, deviation };
}

export interface SessionTickOptions {
  height: number;
  textHeight: number;
  precision: number;
}

/**
 * Labels at the centre and at even steps of the deviation above and below it, as many as
 * the pane's height leaves room for; none cut off at the pane's edges.
 */
export function sessionTicks(range: SessionRange, options: SessionTickOptions): ValueTick[] {
  const { height, textHeight } = options;
  const span = range.to - range.from;
  if (!(height > 0) || !(span > 0)) return [];
  const room = (height / 2) * (range.deviation / (span / 2));
  const steps = Math.min(
    MAX_STEPS_PER_HALF,
    Math.max(1, Math.floor(room / (textHeight * SPACING_IN_TEXT_HEIGHTS))),
  );
  const ticks: ValueTick[] = [];
  for (let j = steps; j >= -steps; j -= 1) {
    const value = range.centre + (range.deviation * j) / steps;
    const y = height - ((value - range.from) / span) * height;
    if (y - textHeight / 2 < 0 || y + textHeight / 2 > height) continue;
    ticks.push({ value, y, text: groupThousands(value.toFixed(options.precision)) });
  }
  return ticks;
}

/** A value as percent of the baseline: "+1.25%", "-0.40%", "0.00%". */
export function percentText(value: number, baseline: number): string {
  const percent = ((value - baseline) / baseline) * 100;
  const rounded = Math.round(percent * 100) / 100;
  if (rounded === 0) return '0.00%';
  return `${rounded > 0 ? '+' : ''}${rounded.toFixed(2)}%`;
}
