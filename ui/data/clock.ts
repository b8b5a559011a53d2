// The market clock: calendar fields of an instant in a named zone (China time unless
// told otherwise, whatever the machine's zone), the A-share session, the open test of
// other markets, the countdown to the current bar's close, and the day change.

import { finite } from '../base/numbers';
import { isPeriodKey, periodOf, type PeriodKey } from '../base/periods';
import { NUMERIC_DATE_TIME } from './format';
import type { Bar } from './types';

export const CHINA_TIME_ZONE = 'Asia/Shanghai';

export interface TimeParts {
  year: number;
  /** 1–12. */
  month: number;
  day: number;
  /** 0–23. */
  hour: number;
  minute: number;
  second: number;
  /** 0 Sunday … 6 Saturday. */
  weekday: number;
  minuteOfDay: number;
  secondOfDay: number;
}

export type MarketSession = 'morning' | 'lunch' | 'afternoon' | 'closed';

export interface SessionRule {
  timeZone: string;
  weekdays: readonly number[];
  /** Minutes of the day, start included, end excluded. */
  ranges: readonly (readonly [number, number])[];
}

/** The chart's period record. */
export interface ChartPeriod {
  type: string;
  span?: number;
}

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const converters = new Map<string, Intl.DateTimeFormat>();

function converterFor(timeZone: string): Intl.DateTimeFormat {
  let converter = converters.get(timeZone);
  if (!converter) {
    converter = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      weekday: 'short',
      ...NUMERIC_DATE_TIME,
    });
    converters.set(timeZone, converter);
  }
  return converter;
}

// The price-axis countdown asks on every draw of every cell: the parts of the latest second
// are kept per zone (they have no finer resolution).
const lastParts = new Map<string, { second: number; parts: TimeParts }>();

export function chinaTimeParts(
  instant: number | Date = Date.now(),
  timeZone = CHINA_TIME_ZONE,
): TimeParts {
  const second = Math.floor(Number(instant) / 1000);
  const kept = lastParts.get(timeZone);
  if (kept?.second === second) return { ...kept.parts };
  const parts = readTimeParts(instant, timeZone);
  if (Number.isFinite(second)) lastParts.set(timeZone, { second, parts });
  return { ...parts };
}

function readTimeParts(instant: number | Date, timeZone: string): TimeParts {
  const fields: Record<string, string> = {};
  for (const part of converterFor(timeZone).formatToParts(instant)) fields[part.type] = part.value;
  const hour = Number(fields.hour);
  const minute = Number(fields.minute);
  const second = Number(fields.second);
  return {
    year: Number(fields.year),
    month: Number(fields.month),
    day: Number(fields.day),
    hour,
    minute,
    second,
    weekday: WEEKDAYS.indexOf(fields.weekday ?? ''),
    minuteOfDay: hour * 60 + minute,
    secondOfDay: hour * 3600 + minute * 60 + second,
  };
}

const MORNING = { start: 570, end: 690 };
const AFTERNOON = { start: 780, end: 900 };

function sessionOf(parts: TimeParts): MarketSession {
  if (parts.weekday < 1 || parts.weekday > 5) return 'closed';
  const m = parts.minuteOfDay;
  if (m >= MORNING.start && m < MORNING.end) return 'morning';
  if (m >= MORNING.end && m < AFTERNOON.start) return 'lunch';
  if (m >= AFTERNOON.start && m < AFTERNOON.end) return 'afternoon';
  return 'closed';
}

/** Public holidays are not known here: a weekday holiday counts as a trading day. */
// Every cell asks on every poll; the session only changes on a whole minute (China time has
// no odd offset), so the answer is kept for the minute it was found in.
let lastSession: { minute: number; session: MarketSession } | null = null;

export function marketSession(instant: number | Date = Date.now()): MarketSession {
  const minute = Math.floor(Number(instant) / 60_000);
  if (lastSession?.minute !== minute)
    lastSession = { minute, session: sessionOf(chinaTimeParts(instant)) };
  return lastSession.session;
}

export function isSessionOpen(instant: number | Date, rule: SessionRule): boolean {
  const parts = chinaTimeParts(instant, rule.timeZone);
  if (!rule.weekdays.includes(parts.weekday)) return false;
  return rule.ranges.some(([start, end]) => parts.minuteOfDay >= start && parts.minuteOfDay < end);
}

/** CME-style futures hours in New York time: Sunday 18:00 to Friday 17:00, daily pause 17:00–18:00. */
export function isFuturesSessionOpen(instant: number | Date): boolean {
  const { weekday, minuteOfDay } = chinaTimeParts(instant, 'America/New_York');
  const reopened = minuteOfDay >= 1080;
  const beforePause = minuteOfDay < 1020;
  if (weekday === 0) return reopened;
  if (weekday >= 1 && weekday <= 4) return beforePause || reopened;
  if (weekday === 5) return beforePause;
  return false;
}

const two = (value: number): string => String(value).padStart(2, '0');

export function formatCountdown(seconds: number): string {
  const total = Number.isFinite(seconds) ? Math.max(0, Math.trunc(seconds)) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = total % 60;
  return hours > 0 ? `${two(hours)}:${two(minutes)}:${two(rest)}` : `${two(minutes)}:${two(rest)}`;
}

/** Whether a bar of that time is of the same China date as `now`. */
function sameChinaDate(now: TimeParts, barTimestamp: number): boolean {
  // A bar's timestamp is the service's China wall-clock time read as local time, so its
  // local calendar fields are its China date on any machine.
  const bar = new Date(barTimestamp);
  return (
    now.year === bar.getFullYear() && now.month === bar.getMonth() + 1 && now.day === bar.getDate()
  );
}

/** Minutes of one bar of an intraday period (at least 1). */
function barMinutes(period: ChartPeriod): number {
  const span = typeof period.span === 'number' && Number.isFinite(period.span) ? period.span : 1;
  return Math.max(1, span * (period.type === 'hour' ? 60 : 1));
}

/** Time left until the current bar closes, or "" when no bar of the period is forming now. */
export function barCountdown(
  period: ChartPeriod,
  instant: number | Date,
  lastBarTimestamp: number | null | undefined,
): string {
  const intraday = period.type === 'minute' || period.type === 'hour';
  if (!intraday && period.type !== 'day') return '';
  if (typeof lastBarTimestamp !== 'number' || !Number.isFinite(lastBarTimestamp)) return '';
  const now = chinaTimeParts(instant);
  if (!sameChinaDate(now, lastBarTimestamp)) return '';
  const session = sessionOf(now);
  if (session !== 'morning' && session !== 'afternoon') return '';
  const half = session === 'morning' ? MORNING : AFTERNOON;
  let target = half.end;
  if (intraday) {
    const length = barMinutes(period);
    const elapsed = now.minuteOfDay - half.start;
    target = Math.min(half.start + (Math.floor(elapsed / length) + 1) * length, half.end);
  }
  return formatCountdown(Math.max(0, target * 60 - now.secondOfDay));
}

function positiveClose(bar: Bar | undefined): number | null {
  const close = bar?.close;
  return typeof close === 'number' && Number.isFinite(close) && close > 0 ? close : null;
}

/** The previous trading day's close as the bars show it; bars ascending, local-time days. */
export function previousDayClose(
  bars: readonly Bar[],
  periodKey: PeriodKey | string,
): number | null {
  if (bars.length < 2) return null;
  if (periodKey === 'day') return positiveClose(bars[bars.length - 2]);
  if (!isPeriodKey(periodKey) || !periodOf(periodKey).intraday) return null;
  const dayStart = new Date((bars[bars.length - 1] as Bar).timestamp).setHours(0, 0, 0, 0);
  for (let i = bars.length - 2; i >= 0; i -= 1) {
    const bar = bars[i] as Bar;
    if (bar.timestamp < dayStart) return positiveClose(bar);
  }
  return null;
}

export interface DayChangeInputs {
  /** The quote's change, a fraction. */
  quoteChangePct?: number | null;
  /** The quote's previous close. */
  previousClose?: number | null;
  bars?: readonly Bar[] | null;
  periodKey: PeriodKey | string;
  fallbackBase?: number | null;
}

/** The latest bar's change against the previous close, with the quote's own figure as fallback. */
export function dayChangePct(inputs: DayChangeInputs): number | null {
  const { quoteChangePct, previousClose, bars, periodKey, fallbackBase } = inputs;
  if (!bars || bars.length === 0) return finite(quoteChangePct) ? quoteChangePct : null;
  const lastClose = (bars[bars.length - 1] as Bar).close;
  if (!finite(lastClose)) return null;
  if (finite(previousClose) && previousClose > 0)
    return (lastClose - previousClose) / previousClose;
  if (finite(quoteChangePct)) return quoteChangePct;
  const base =
    finite(fallbackBase) && fallbackBase > 0 ? fallbackBase : previousDayClose(bars, periodKey);
  return base === null ? null : (lastClose - base) / base;
}
