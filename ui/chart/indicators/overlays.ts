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

/**
 * Parabolic SAR; parameters are percentages. Every bar has a value. It reads the bars and
 * writes its column in one pass.
 */
export function calcSar(
  bars: readonly IndicatorBar[],
  [start = 2, step = 2, max = 20]: readonly number[],
): IndicatorRow[] {
  const a = start / 100;
  const s = step / 100;
  const m = max / 100;
  const out = new Float64Array(bars.length);
  let factor = a;
  let extremeValue = NaN;
  let rising = false;
  let sar = 0;
  let before = bars[0];
  for (let i = 0; i < bars.length; i++) {
    const bar = bars[i] as IndicatorBar;
    const { high, low } = bar;
    const prevBar = before as IndicatorBar;
    before = bar;
    const prev = sar;
    if (rising) {
      if (Number.isNaN(extremeValue) || extremeValue < high) {
        extremeValue = high;
        factor = Math.min(factor + s, m);
      }
      sar = prev + factor * (extremeValue - prev);
      const lowLimit = Math.min(prevBar.low, low);
      if (sar > low) {
        sar = extremeValue;
        factor = a;
        extremeValue = NaN;
        rising = false;
      } else if (sar > lowLimit) {
        sar = lowLimit;
      }
    } else {
      if (Number.isNaN(extremeValue) || extremeValue > low) {
        extremeValue = low;
        factor = Math.min(factor + s, m);
      }
      sar = prev + factor * (extremeValue - prev);
      const highLimit = Math.max(prevBar.high, high);
      if (sar < high) {
        sar = extremeValue;
        factor = a;
        extremeValue = NaN;
        rising = true;
      } else if (sar < highLimit) {
        sar = highLimit;
      }
    }
    out[i] = sar;
  }
  return toRows(bars.length, { sar: out });
}
