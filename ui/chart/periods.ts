// The seven chart periods, their engine period records and Eastmoney K-line codes.
import type { PeriodKey } from '../data/clock';
import type { Klt } from '../data/types';

export type { PeriodKey };
export type PeriodType = 'minute' | 'hour' | 'day' | 'week' | 'month';

export interface PeriodRecord {
  type: PeriodType;
  span: number;
}

export interface ChartPeriodEntry {
  key: PeriodKey;
  label: string;
  period: PeriodRecord;
  klt: Klt;
}

export const CHART_PERIODS: readonly ChartPeriodEntry[] = [
  { key: '5m', label: '5分', period: { type: 'minute', span: 5 }, klt: 5 },
  { key: '15m', label: '15分', period: { type: 'minute', span: 15 }, klt: 15 },
  { key: '30m', label: '30分', period: { type: 'minute', span: 30 }, klt: 30 },
  { key: '60m', label: '60分', period: { type: 'hour', span: 1 }, klt: 60 },
  { key: 'day', label: '日线', period: { type: 'day', span: 1 }, klt: 101 },
  { key: 'week', label: '周线', period: { type: 'week', span: 1 }, klt: 102 },
  { key: 'month', label: '月线', period: { type: 'month', span: 1 }, klt: 103 },
];

export const DEFAULT_PERIOD_KEY: PeriodKey = '5m';

/** Bars in one history screen: the `limit` of every K-line request of a cell. */
export const HISTORY_SCREEN_BARS = 320;

const DEFAULT_ENTRY = CHART_PERIODS[0] as ChartPeriodEntry;

export function isPeriodKey(key: unknown): key is PeriodKey {
  return CHART_PERIODS.some((entry) => entry.key === key);
}

export function periodOf(key: unknown): ChartPeriodEntry {
  return CHART_PERIODS.find((entry) => entry.key === key) ?? DEFAULT_ENTRY;
}

/**
 * The K-line code of a period record. Records outside the table get the minutes they
 * span (which the service may not offer; the caller asked for it).
 */
export function kltOf(period: { type: string; span?: number }): number {
  const span = typeof period.span === 'number' && Number.isFinite(period.span) ? period.span : 1;
  const entry = CHART_PERIODS.find((e) => e.period.type === period.type && e.period.span === span);
  if (entry) return entry.klt;
  switch (period.type) {
    case 'minute':
      return span;
    case 'hour':
      return span * 60;
    case 'week':
      return 102;
    case 'month':
      return 103;
    default:
      return 101;
  }
}
