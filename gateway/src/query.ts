// Validation of every query the gateway accepts. A bad value is refused with a 400 and an
// error record naming the parameter; nothing outside these rules reaches upstream.

import { isSecid } from '../../ui/data/eastmoney';
import { MAX_QUERY_LENGTH, MAX_SEARCH_LIMIT } from '../../ui/data/search';
import { ADJUSTMENTS, CHART_PERIODS, type Fqt, type Klt } from '../../ui/base/periods';

export interface ClientError {
  status: number;
  code: string;
  message: string;
}

export const clientError = (status: number, code: string, message: string): ClientError => ({
  status,
  code,
  message,
});

export function isClientError(value: unknown): value is ClientError {
  return (
    typeof value === 'object' &&
    value !== null &&
    typeof (value as ClientError).code === 'string' &&
    typeof (value as ClientError).status === 'number'
  );
}

export const PERIOD_KLT: Readonly<Record<string, Klt>> = Object.freeze(
  Object.fromEntries(CHART_PERIODS.map((entry) => [entry.key, entry.klt])),
);

export const ADJUST_FQT: Readonly<Record<string, Fqt>> = Object.freeze(
  Object.fromEntries(ADJUSTMENTS.map((entry) => [entry.name, entry.fqt])),
);

export const LIMITS = Object.freeze({
  klineBars: 1000,
  searchResults: MAX_SEARCH_LIMIT,
  searchText: MAX_QUERY_LENGTH,
  minIntervalMs: 1000,
  maxIntervalMs: 60_000,
});

/** One series: a security, a period and an adjustment, by their gateway names and codes. */
export interface SeriesQuery {
  secid: string;
  period: string;
  klt: Klt;
  adjust: string;
  fqt: Fqt;
}

export interface KlineQuery extends SeriesQuery {
  limit: number;
  end: string | undefined;
}

export interface StreamQuery extends SeriesQuery {
  intervalMs: number;
}

type Params = URLSearchParams;

const bad = (code: string, message: string) => clientError(400, code, message);

/** Exactly the allowed keys, each at most once. */
function checkKeys(params: Params, allowed: readonly string[], required: readonly string[]): void {
  const seen = new Set<string>();
  for (const key of params.keys()) {
    if (!allowed.includes(key))
      throw bad('UNKNOWN_PARAMETER', `unknown query parameter "${key.slice(0, 40)}"`);
    if (seen.has(key)) throw bad('DUPLICATE_PARAMETER', `query parameter "${key}" given twice`);
    seen.add(key);
  }
  for (const key of required)
    if (!params.get(key)) throw bad('MISSING_PARAMETER', `query parameter "${key}" is required`);
}

function secidParam(value: string, name = 'secid'): string {
  if (!isSecid(value)) throw bad('BAD_SECID', `${name} must be "0." or "1." and six digits`);
  return value;
}

function wholeNumber(
  params: Params,
  key: string,
  fallback: number,
  min: number,
  max: number,
): number {
  const text = params.get(key);
  if (text === null || text === '') return fallback;
  if (!/^\d{1,7}$/.test(text)) throw bad('BAD_NUMBER', `${key} must be a whole number`);
  const value = Number(text);
  if (value < min || value > max)
    throw bad('OUT_OF_RANGE', `${key} must lie between ${min} and ${max}`);
  return value;
}

function named<T>(
  table: Readonly<Record<string, T>>,
  params: Params,
  key: string,
  fallback: string,
): [string, T] {
  const text = params.get(key) || fallback;
  if (!Object.hasOwn(table, text))
    throw bad(`BAD_${key.toUpperCase()}`, `${key} must be one of ${Object.keys(table).join(', ')}`);
  return [text, table[text] as T];
}

function dateKey(params: Params): string | undefined {
  const text = params.get('end');
  if (text === null || text === '') return undefined;
  const match = /^(\d{4})(\d{2})(\d{2})$/.exec(text);
  const date = match
    ? new Date(Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3])))
    : null;
  if (
    !match ||
    !date ||
    date.getUTCDate() !== Number(match[3]) ||
    date.getUTCMonth() !== Number(match[2]) - 1
  )
    throw bad('BAD_END', 'end must be a date YYYYMMDD');
  return text;
}

function seriesQuery(params: Params): SeriesQuery {
  const [period, klt] = named(PERIOD_KLT, params, 'period', '');
  const [adjust, fqt] = named(ADJUST_FQT, params, 'adjust', 'qfq');
  return { secid: secidParam(params.get('secid') ?? ''), period, klt, adjust, fqt };
}

export function klineQuery(params: Params): KlineQuery {
  checkKeys(params, ['secid', 'period', 'limit', 'adjust', 'end'], ['secid', 'period']);
  return {
    ...seriesQuery(params),
    limit: wholeNumber(params, 'limit', 320, 1, LIMITS.klineBars),
    end: dateKey(params),
  };
}

export function streamQuery(params: Params): StreamQuery {
  checkKeys(params, ['secid', 'period', 'adjust', 'intervalMs'], ['secid', 'period']);
  return {
    ...seriesQuery(params),
    intervalMs: wholeNumber(params, 'intervalMs', 3000, LIMITS.minIntervalMs, LIMITS.maxIntervalMs),
  };
}

export function quoteQuery(params: Params): string {
  checkKeys(params, ['secid'], ['secid']);
  return secidParam(params.get('secid') ?? '');
}

export function snapshotQuery(params: Params, maxSecids: number): string[] {
  checkKeys(params, ['secids'], ['secids']);
  const ids = [...new Set((params.get('secids') ?? '').split(',').map((id) => id.trim()))];
  if (ids.length > maxSecids)
    throw bad('TOO_MANY_SECIDS', `at most ${maxSecids} secids per snapshot`);
  return ids.map((id) => secidParam(id, 'each of secids'));
}

export function searchQuery(params: Params): { text: string; limit: number } {
  checkKeys(params, ['q', 'limit'], ['q']);
  const text = (params.get('q') ?? '').trim();
  if (text === '') throw bad('MISSING_PARAMETER', 'query parameter "q" is required');
  if (text.length > LIMITS.searchText)
    throw bad('QUERY_TOO_LONG', `q must be at most ${LIMITS.searchText} characters`);
  return { text, limit: wholeNumber(params, 'limit', 20, 1, LIMITS.searchResults) };
}

export function noQuery(params: Params): void {
  checkKeys(params, [], []);
}
