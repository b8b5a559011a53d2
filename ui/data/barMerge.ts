// Bar lists as holders of a series take them in: the bars a payload carries, and the union
// of two lists by time.
import { finite } from '../base/numbers';
import type { Bar } from './types';

/** The payload's bars; nothing when it carries no list. */
export function barsOf(payload: { bars?: unknown } | null | undefined): Bar[] {
  return Array.isArray(payload?.bars) ? (payload.bars as Bar[]) : [];
}

/** Union by timestamp, ascending; bars of `b` win over bars of `a` at the same time. */
export function mergeBars<T extends { timestamp: number }>(a: readonly T[], b: readonly T[]): T[] {
  const byTime = new Map<number, T>();
  for (const bar of [...a, ...b]) if (finite(bar?.timestamp)) byTime.set(bar.timestamp, bar);
  return [...byTime.values()].sort((x, y) => x.timestamp - y.timestamp);
}
