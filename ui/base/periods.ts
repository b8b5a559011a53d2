// The chart periods and the three price adjustments, with the code or name each party
// gives them: the chart's buttons and engine, the Eastmoney service (`klt`, `fqt`), the
// Tencent service and our market gateway. Every layer reads these facts here.
//
// Two kinds of period: the seven K-line periods (`CHART_PERIODS`, `PeriodKey`), which the
// services and the gateway know by their codes, and the session views 分时 and 五日
// (`SESSION_PERIODS`), drawn from the minute line of one or five sessions and never asked
// for as K-lines. A cell, the buttons and the stored workspace take either (`ViewPeriodKey`).

/** A K-line period. */
export type PeriodKey = '5m' | '15m' | '30m' | '60m' | 'day' | 'week' | 'month';
/** Eastmoney's K-line period code. */
export type Klt = 5 | 15 | 30 | 60 | 101 | 102 | 103;
/** Eastmoney's price adjustment code: 0 none, 1 forward, 2 backward. */
export type Fqt = 0 | 1 | 2;
export type PeriodType = 'minute' | 'hour' | 'day' | 'week' | 'month';

/** The chart engine's record of a period. */
export interface PeriodRecord {
  type: PeriodType;
  span: number;
}

export interface ChartPeriodEntry {
  /** Also the gateway's name of the period. */
  key: PeriodKey;
  label: string;
  period: PeriodRecord;
  klt: Klt;
  tencent: string;
  /** Bars shorter than a trading day. */
  intraday: boolean;
}

export const CHART_PERIODS: readonly ChartPeriodEntry[] = [
  {
    key: '5m',
    label: '5分',
    period: { type: 'minute', span: 5 },
    klt: 5,
    tencent: 'm5',
    intraday: true,
  },
  {
    key: '15m',
    label: '15分',
    period: { type: 'minute', span: 15 },
    klt: 15,
    tencent: 'm15',
    intraday: true,
  },
  {
    key: '30m',
    label: '30分',
    period: { type: 'minute', span: 30 },
    klt: 30,
    tencent: 'm30',
    intraday: true,
  },
  {
    key: '60m',
    label: '60分',
    period: { type: 'hour', span: 1 },
    klt: 60,
    tencent: 'm60',
    intraday: true,
  },
  {
    key: 'day',
    label: '日线',
    period: { type: 'day', span: 1 },
    klt: 101,
    tencent: 'day',
    intraday: false,
  },
  {
    key: 'week',
    label: '周线',
    period: { type: 'week', span: 1 },
    klt: 102,
    tencent: 'week',
    intraday: false,
  },
  {
    key: 'month',
    label: '月线',
    period: { type: 'month', span: 1 },
    klt: 103,
    tencent: 'month',
    intraday: false,
  },
];

export const DEFAULT_PERIOD_KEY: PeriodKey = '5m';

const DEFAULT_PERIOD = CHART_PERIODS[0] as ChartPeriodEntry;

export function isPeriodKey(key: unknown): key is PeriodKey {
  return CHART_PERIODS.some((entry) => entry.key === key);
}

/** The entry of a period key; the default period for anything else. */
export function periodOf(key: unknown): ChartPeriodEntry {
  return CHART_PERIODS.find((entry) => entry.key === key) ?? DEFAULT_PERIOD;
}

/** The entry of a K-line code; undefined for a code outside the table. */
export function periodOfKlt(klt: unknown): ChartPeriodEntry | undefined {
  return CHART_PERIODS.find((entry) => entry.klt === klt);
}

export type SessionPeriodKey = 'intraday' | 'fiveday';

export interface SessionPeriodEntry {
  key: SessionPeriodKey;
  label: string;
  /** Sessions shown side by side. */
  days: 1 | 5;
  /** The chart engine's record: one bar per minute. */
  period: PeriodRecord;
}

export const SESSION_PERIODS: readonly SessionPeriodEntry[] = [
  { key: 'intraday', label: '分时', days: 1, period: { type: 'minute', span: 1 } },
  { key: 'fiveday', label: '五日', days: 5, period: { type: 'minute', span: 1 } },
];

/** Any period a chart cell shows. */
export type ViewPeriodKey = SessionPeriodKey | PeriodKey;

export type ViewPeriodEntry = SessionPeriodEntry | ChartPeriodEntry;

/** In the order of the period buttons: the session views first. */
export const VIEW_PERIODS: readonly ViewPeriodEntry[] = [...SESSION_PERIODS, ...CHART_PERIODS];

export function isSessionPeriodKey(key: unknown): key is SessionPeriodKey {
  return SESSION_PERIODS.some((entry) => entry.key === key);
}

export function isViewPeriodKey(key: unknown): key is ViewPeriodKey {
  return isSessionPeriodKey(key) || isPeriodKey(key);
}

/** The entry of any period key; the default period for anything else. */
export function viewPeriodOf(key: unknown): ViewPeriodEntry {
  return SESSION_PERIODS.find((entry) => entry.key === key) ?? periodOf(key);
}

/** The session entry of a key, or undefined for a K-line period or anything else. */
export function sessionPeriodOf(key: unknown): SessionPeriodEntry | undefined {
  return SESSION_PERIODS.find((entry) => entry.key === key);
}

export type AdjustName = 'none' | 'qfq' | 'hfq';

export interface AdjustEntry {
  fqt: Fqt;
  /** The gateway's name of the adjustment. */
  name: AdjustName;
  label: string;
  /** The Tencent service's prefix ("" for unadjusted prices). */
  tencent: string;
}

export const ADJUSTMENTS: readonly AdjustEntry[] = [
  { fqt: 0, name: 'none', label: '不复权', tencent: '' },
  { fqt: 1, name: 'qfq', label: '前复权', tencent: 'qfq' },
  { fqt: 2, name: 'hfq', label: '后复权', tencent: 'hfq' },
];

export const DEFAULT_FQT: Fqt = 1;

export const isFqt = (value: unknown): value is Fqt =>
  ADJUSTMENTS.some((entry) => entry.fqt === value);

/** The entry of an adjustment code; forward adjustment for anything else. */
export function adjustOf(fqt: unknown): AdjustEntry {
  return (
    ADJUSTMENTS.find((entry) => entry.fqt === fqt) ?? (ADJUSTMENTS[DEFAULT_FQT] as AdjustEntry)
  );
}
