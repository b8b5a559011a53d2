// The value range of a pane: what the visible bars and indicator outputs span, with a margin
// so nothing touches the pane's edges; and how a drag moves or stretches it by hand.
import type { ChartBar, IndicatorRow } from './types';

export interface ValueRange {
  from: number;
  to: number;
}

export interface RangeInput {
  bars: readonly ChartBar[];
  /** Visible bar indices, from .. to (exclusive). */
  from: number;
  to: number;
  /** Which bar values count: highs and lows, closes only (line charts), or none. */
  candles: 'highLow' | 'close' | 'none';
  /** Indicator outputs in the pane: their result rows and the keys drawn from them. */
  outputs: readonly { rows: readonly IndicatorRow[]; keys: readonly string[] }[];
  /** Values the range always includes (the volume pane's 0). */
  include: readonly number[];
}

// Share of the pane left empty above and below the values.
const MARGIN = 0.1;

/** The values' span with its margins, or nothing when no value is finite. */
export function autoRange(input: RangeInput): ValueRange | null {
  let low = Infinity;
  let high = -Infinity;
  const take = (value: number | undefined) => {
    if (typeof value !== 'number' || !Number.isFinite(value)) return;
    if (value < low) low = value;
    if (value > high) high = value;
  };
  const last = Math.min(input.to, input.bars.length);
  for (let i = Math.max(0, input.from); i < last; i += 1) {
    const bar = input.bars[i] as ChartBar;
    if (input.candles === 'highLow') {
      take(bar.high);
      take(bar.low);
    } else if (input.candles === 'close') take(bar.close);
  }
  for (const output of input.outputs) {
    const end = Math.min(input.to, output.rows.length);
    for (let i = Math.max(0, input.from); i < end; i += 1) {
      const row = output.rows[i];
      if (row) for (const key of output.keys) take(row[key]);
    }
  }
  if (low > high) return null;
  for (const value of input.include) take(value);
  if (high === low) {
    const pad = Math.abs(high) * 0.01 || 1;
    return { from: low - pad, to: high + pad };
  }
  const pad = ((high - low) * MARGIN) / (1 - 2 * MARGIN);
  return { from: low - pad, to: high + pad };
}

/** The range after a vertical drag of `dy` pixels (down is positive) over a pane `height` tall. */
export function pannedRange(range: ValueRange, dy: number, height: number): ValueRange {
  if (!(height > 0)) return range;
  const shift = (dy / height) * (range.to - range.from);
  return { from: range.from + shift, to: range.to + shift };
}

/**
 * The range stretched around its middle, as a drag on the value axis does: dragging down
 * (positive `dy`) widens it so the candles shrink, up narrows it.
 */
export function scaledRange(range: ValueRange, dy: number, height: number): ValueRange {
  if (!(height > 0)) return range;
  const factor = Math.max(0.1, Math.min(10, Math.exp((dy / height) * 2)));
  const middle = (range.from + range.to) / 2;
  const half = ((range.to - range.from) / 2) * factor;
  return { from: middle - half, to: middle + half };
}

/** Pixel row of `value` in a pane `height` tall showing `range`. */
export function valueToY(range: ValueRange, height: number, value: number): number {
  return height - ((value - range.from) / (range.to - range.from)) * height;
}

export function yToValue(range: ValueRange, height: number, y: number): number {
  return range.from + ((height - y) / height) * (range.to - range.from);
}
