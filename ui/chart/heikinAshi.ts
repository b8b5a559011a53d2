// Heikin-Ashi candles and the merge of bar lists by time.
import { finite } from '../base/numbers';
import type { Bar } from '../data/types';

/** Each bar keeps its other fields (volume, turnover); only the four prices change. */
export function heikinAshi<T extends Bar>(bars: readonly T[]): T[] {
  const out: T[] = [];
  let prevOpen = NaN;
  let prevClose = NaN;
  for (const bar of bars) {
    if (![bar.timestamp, bar.open, bar.high, bar.low, bar.close].every(finite)) continue;
    const close = (bar.open + bar.high + bar.low + bar.close) / 4;
    const open = out.length === 0 ? (bar.open + bar.close) / 2 : (prevOpen + prevClose) / 2;
    out.push({
      ...bar,
      open,
      close,
      high: Math.max(bar.high, open, close),
      low: Math.min(bar.low, open, close),
    });
    prevOpen = open;
    prevClose = close;
  }
  return out;
}

export { mergeBars } from '../data/barMerge';
