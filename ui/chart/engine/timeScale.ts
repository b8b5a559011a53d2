// Which time belongs to which place on the time axis. The candle chart counts one place per
// loaded bar and extends the count by whole periods beyond either end; a view of fixed
// session slots (a trading day's minutes, several days) supplies its own scale instead, so
// the axis, the crosshair and the drawings only ever speak of places and times through this.
import type { PeriodRecord } from './types';

export interface TimeScale {
  /** Time of place `index`: a bar's own time inside the list, extrapolated outside it. */
  timeAt(index: number): number | undefined;
  /** Place of `timestamp`: the nearest bar inside the list, whole periods counted outside. */
  indexOf(timestamp: number): number;
}

const MINUTE = 60_000;
const FIXED_LENGTHS: Record<string, number> = {
  minute: MINUTE,
  hour: 60 * MINUTE,
  day: 24 * 60 * MINUTE,
  week: 7 * 24 * 60 * MINUTE,
};

/** The same day of the month `months` months on, clipped to that month's last day. */
function addMonths(timestamp: number, months: number): number {
  const date = new Date(timestamp);
  const day = date.getDate();
  date.setDate(1);
  date.setMonth(date.getMonth() + months);
  const last = new Date(date.getFullYear(), date.getMonth() + 1, 0).getDate();
  date.setDate(Math.min(day, last));
  return date.getTime();
}

function monthsBetween(from: number, to: number): number {
  const a = new Date(from);
  const b = new Date(to);
  return (b.getFullYear() - a.getFullYear()) * 12 + b.getMonth() - a.getMonth();
}

/** Time `periods` whole periods after `timestamp` (before it when negative). */
export function shiftByPeriods(timestamp: number, period: PeriodRecord, periods: number): number {
  const span = Math.max(1, period.span);
  if (period.type === 'month') return addMonths(timestamp, span * periods);
  return timestamp + (FIXED_LENGTHS[period.type] ?? MINUTE) * span * periods;
}

/** Whole periods from `from` to `to`, rounded to the nearest. */
function periodsBetween(from: number, to: number, period: PeriodRecord): number {
  const span = Math.max(1, period.span);
  if (period.type === 'month') return Math.round(monthsBetween(from, to) / span);
  return Math.round((to - from) / ((FIXED_LENGTHS[period.type] ?? MINUTE) * span));
}

/** Index of the bar nearest `timestamp` in an ascending list that spans it. */
function nearestIndex(bars: readonly { timestamp: number }[], timestamp: number): number {
  let low = 0;
  let high = bars.length - 1;
  while (high - low > 1) {
    const middle = (low + high) >> 1;
    if ((bars[middle] as { timestamp: number }).timestamp <= timestamp) low = middle;
    else high = middle;
  }
  const below = (bars[low] as { timestamp: number }).timestamp;
  const above = (bars[high] as { timestamp: number }).timestamp;
  return timestamp - below <= above - timestamp ? low : high;
}

/** One place per loaded bar. */
export function barTimeScale(
  bars: readonly { timestamp: number }[],
  period: PeriodRecord | null,
): TimeScale {
  return {
    timeAt(index) {
      const inside = bars[index];
      if (inside) return inside.timestamp;
      const first = bars[0];
      const last = bars.at(-1);
      if (!first || !last || !period || !Number.isInteger(index)) return undefined;
      return index < 0
        ? shiftByPeriods(first.timestamp, period, index)
        : shiftByPeriods(last.timestamp, period, index - (bars.length - 1));
    },
    indexOf(timestamp) {
      const first = bars[0];
      const last = bars.at(-1);
      if (!first || !last) return 0;
      if (timestamp < first.timestamp)
        return period ? periodsBetween(first.timestamp, timestamp, period) : 0;
      if (timestamp > last.timestamp)
        return bars.length - 1 + (period ? periodsBetween(last.timestamp, timestamp, period) : 0);
      return nearestIndex(bars, timestamp);
    },
  };
}
