// The union of two bar lists by time, the way every holder of a series takes new bars in.
import { finite } from '../base/numbers';

/** Union by timestamp, ascending; bars of `b` win over bars of `a` at the same time. */
export function mergeBars<T extends { timestamp: number }>(a: readonly T[], b: readonly T[]): T[] {
  const byTime = new Map<number, T>();
  for (const bar of [...a, ...b]) if (finite(bar?.timestamp)) byTime.set(bar.timestamp, bar);
  return [...byTime.values()].sort((x, y) => x.timestamp - y.timestamp);
}
