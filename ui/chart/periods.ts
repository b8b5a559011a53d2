// The chart's side of the periods: the history screen and the K-line code of an engine
// period record. The period table itself is the lowest layer's.
import { CHART_PERIODS } from '../base/periods';

export {
  CHART_PERIODS,
  DEFAULT_PERIOD_KEY,
  isPeriodKey,
  isSessionPeriodKey,
  isViewPeriodKey,
  periodOf,
  sessionPeriodOf,
  SESSION_PERIODS,
  VIEW_PERIODS,
  viewPeriodOf,
  type ChartPeriodEntry,
  type PeriodKey,
  type PeriodRecord,
  type PeriodType,
  type SessionPeriodEntry,
  type SessionPeriodKey,
  type ViewPeriodEntry,
  type ViewPeriodKey,
} from '../base/periods';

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
