// How the diagnostics texts write their figures: a figure that is missing is "--", never 0.

import { finite } from '../../base/numbers';

export const MISSING = '--';

/** A value as text, "--" when missing or not finite. */
export function shown(value: unknown): string {
  if (value === null || value === undefined || value === '') return MISSING;
  if (typeof value === 'number' && !Number.isFinite(value)) return MISSING;
  return String(value);
}

/** Bytes in MB: whole from 100 MB up, one decimal below. */
export function formatMb(bytes: unknown): string {
  if (!finite(bytes) || bytes <= 0) return MISSING;
  const mb = bytes / 1048576;
  return `${mb >= 100 ? mb.toFixed(0) : mb.toFixed(1)} MB`;
}

/** Whole milliseconds. */
export function formatMs(ms: unknown): string {
  return finite(ms) ? `${Math.round(ms)}ms` : MISSING;
}

export function formatRate(perMinute: unknown): string {
  return finite(perMinute) ? `${perMinute.toFixed(1)} 次/分钟` : MISSING;
}

/** A fraction as a percentage with one decimal. */
export function formatShare(fraction: unknown): string {
  return finite(fraction) ? `${(fraction * 100).toFixed(1)}%` : MISSING;
}

/** "browser 3 / shell 1" for every transport with a count, "无" when none. */
export function formatCounters(
  counts: Readonly<Record<string, number>> | null | undefined,
): string {
  const parts = Object.entries(counts ?? {})
    .filter(([, count]) => finite(count) && count > 0)
    .map(([key, count]) => `${key} ${count}`);
  return parts.length > 0 ? parts.join(' / ') : '无';
}

export const yesNo = (value: unknown): string => (value ? '是' : '否');
