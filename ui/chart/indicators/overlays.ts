// Indicators drawn over the candles: MA, EMA, BOLL, BBI and SAR.
import {
  closes,
  gaps,
  numbered,
  sma,
  seededEma,
  toRows,
  windowOf,
  type IndicatorBar,
  type IndicatorRow,
} from './series';

export function calcMa(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  return toRows(
    bars.length,
    numbered('ma', params, (p) => sma(c, p)),
  );
}

export function calcEma(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  return toRows(
    bars.length,
    numbered('ema', params, (p) => seededEma(c, p)),
  );
}

export function calcBoll(
  bars: readonly IndicatorBar[],
  [n = 20, k = 2]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const p = windowOf(n);
  const mid = sma(c, p);
  const up = gaps(c.length);
  const dn = gaps(c.length);
  for (let i = p - 1; p > 0 && i < c.length; i++) {
    const mean = mid[i] as number;
    let squares = 0;
    for (let j = i - p + 1; j <= i; j++) squares += ((c[j] as number) - mean) ** 2;
    const sd = Math.sqrt(squares / p);
    up[i] = mean + k * sd;
    dn[i] = mean - k * sd;
  }
  return toRows(c.length, { up, mid, dn });
}

export function calcBbi(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  const windows = params.map(windowOf);
  if (windows.length === 0) return toRows(c.length, { bbi: new Float64Array(c.length) });
  const bbi = gaps(c.length);
  const longest = Math.max(...windows);
  const sums = new Float64Array(windows.length);
  // One pass with a running sum per period; a period that cannot be a window leaves gaps.
  for (let i = 0; !windows.includes(0) && i < c.length; i++) {
    let total = 0;
    for (let k = 0; k < windows.length; k++) {
      const w = windows[k] as number;
      sums[k] = (sums[k] as number) + (c[i] as number) - (i >= w ? (c[i - w] as number) : 0);
      total += (sums[k] as number) / w;
    }
    if (i >= longest - 1) bbi[i] = total / windows.length;
  }
  return toRows(c.length, { bbi });
}

interface SarState {
  sar: number;
  factor: number;
  /** The trend's extreme so far; NaN right after a turn. */
  extremeValue: number;
  rising: boolean;
}

interface SarFactors {
  start: number;
  step: number;
  max: number;
}

/**
 * One bar: the SAR closes in on the trend's extreme, faster with every new extreme; a price
 * through it turns the trend, otherwise it stays beyond this bar's and the previous one's range.
 */
function sarStep(
  state: SarState,
  factors: SarFactors,
  bar: IndicatorBar,
  prevBar: IndicatorBar,
): void {
  const up = state.rising;
  const extreme = up ? bar.high : bar.low;
  const further = up ? state.extremeValue < extreme : state.extremeValue > extreme;
  if (Number.isNaN(state.extremeValue) || further) {
    state.extremeValue = extreme;
    state.factor = Math.min(state.factor + factors.step, factors.max);
  }
  state.sar += state.factor * (state.extremeValue - state.sar);
  if (up ? state.sar > bar.low : state.sar < bar.high) {
    state.sar = state.extremeValue;
    state.factor = factors.start;
    state.extremeValue = NaN;
    state.rising = !up;
    return;
  }
  const limit = up ? Math.min(prevBar.low, bar.low) : Math.max(prevBar.high, bar.high);
  if (up ? state.sar > limit : state.sar < limit) state.sar = limit;
}

/**
 * Parabolic SAR; parameters are percentages. Every bar has a value. It reads the bars and
 * writes its column in one pass.
 */
export function calcSar(
  bars: readonly IndicatorBar[],
  [start = 2, step = 2, max = 20]: readonly number[],
): IndicatorRow[] {
  const factors = { start: start / 100, step: step / 100, max: max / 100 };
  const out = new Float64Array(bars.length);
  const state: SarState = { sar: 0, factor: factors.start, extremeValue: NaN, rising: false };
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i] as IndicatorBar;
    sarStep(state, factors, bar, (bars[i - 1] ?? bar) as IndicatorBar);
    out[i] = state.sar;
  }
  return toRows(bars.length, { sar: out });
}
