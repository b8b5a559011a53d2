// Number formatters of every panel. A missing or non-finite value is shown as "--",
// never as 0. Units in: prices, fractions, lots, yuan; units out: "%", "万", "亿", "手".

import { finite } from '../base/numbers';

const MISSING = '--';
const YI = 100000000;
const WAN = 10000;

// toFixed rounds the exact stored value and treats the sign apart from the magnitude,
// so halves go away from zero (0.125 -> 0.13, 1.2345 stored below -> 1.234).
function fixed(value: number, decimals: number): string {
  return value.toFixed(decimals);
}

// toFixed throws outside 0..100; a broken `decimal` from a service falls back instead.
function decimalsOr(decimals: unknown, fallback: number): number {
  return finite(decimals) ? Math.min(20, Math.max(0, Math.trunc(decimals))) : fallback;
}

export function formatPrice(value: unknown, decimals: unknown = 3): string {
  return finite(value) ? fixed(value, decimalsOr(decimals, 3)) : MISSING;
}

export function formatSigned(value: unknown, decimals: unknown = 3): string {
  if (!finite(value)) return MISSING;
  const text = fixed(value, decimalsOr(decimals, 3));
  return value > 0 ? `+${text}` : text;
}

export function formatPercent(fraction: unknown, decimals: unknown = 2): string {
  return finite(fraction) ? `${fixed(fraction * 100, decimalsOr(decimals, 2))}%` : MISSING;
}

export function formatSignedPercent(fraction: unknown, decimals: unknown = 2): string {
  if (!finite(fraction)) return MISSING;
  const text = `${fixed(fraction * 100, decimalsOr(decimals, 2))}%`;
  return fraction > 0 ? `+${text}` : text;
}

/** Also the chart's big-number formatter, which hands over texts as well as numbers. */
export function formatBigNumber(value: unknown): string {
  const number = Number(value);
  if (!Number.isFinite(number)) return String(value);
  const magnitude = Math.abs(number);
  if (magnitude >= YI) return `${fixed(number / YI, 2)}亿`;
  if (magnitude >= WAN) return `${Math.round(number / WAN)}万`;
  // Through Number to drop trailing zeros (and a "-0" left by rounding).
  return String(Number(fixed(number, 2)) + 0);
}

function formatScaled(value: unknown, units: { yi: string; wan: string; one: string }): string {
  if (!finite(value) || value <= 0) return MISSING;
  if (value >= YI) return `${fixed(value / YI, 2)}${units.yi}`;
  if (value >= WAN) return `${fixed(value / WAN, 2)}${units.wan}`;
  return `${Math.round(value)}${units.one}`;
}

export function formatVolumeLots(lots: unknown): string {
  return formatScaled(lots, { yi: '亿手', wan: '万手', one: '手' });
}

export function formatAmount(yuan: unknown): string {
  return formatScaled(yuan, { yi: '亿', wan: '万', one: '' });
}

export type ChangeClass = 'up' | 'down' | 'flat';

export function changeClass(value: unknown): ChangeClass {
  if (typeof value !== 'number') return 'flat';
  if (value > 0) return 'up';
  if (value < 0) return 'down';
  return 'flat';
}

// Panels format times on every poll: each formatter is made once, not per call (making one
// costs far more than using it).
/** Every field of a date and time, as numbers. */
export const NUMERIC_DATE_TIME = {
  year: 'numeric',
  month: 'numeric',
  day: 'numeric',
  hour: 'numeric',
  minute: 'numeric',
  second: 'numeric',
} as const satisfies Intl.DateTimeFormatOptions;

const LOCAL_DATE_TIME = new Intl.DateTimeFormat('zh-CN', { hour12: false, ...NUMERIC_DATE_TIME });
const LOCAL_DATE = new Intl.DateTimeFormat('zh-CN');
const LOCAL_TIME = new Intl.DateTimeFormat('zh-CN', {
  hour12: false,
  hour: '2-digit',
  minute: '2-digit',
  second: '2-digit',
});

/** Local date and time in the zh-CN form, 24-hour: "2026/12/15 09:05:07". */
export const formatLocalDateTime = (at: Date | number): string => LOCAL_DATE_TIME.format(at);
/** Local date in the zh-CN form: "2026/12/15". */
export const formatLocalDate = (at: Date | number): string => LOCAL_DATE.format(at);
/** Local time of day, two digits each: "09:05:07". */
export const formatLocalTime = (at: Date | number): string => LOCAL_TIME.format(at);
