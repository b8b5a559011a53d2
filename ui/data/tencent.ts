// Tencent's public quote service: the second direct source of K-lines and quote
// snapshots. Three hosts are tried in a fixed order, and each fetched series is kept
// for 30 s, so the bar feed's frequent three-bar polls cost at most one request per
// series and half minute.

import { adjustOf, periodOfKlt } from '../base/periods';
import { tencentProxyHost, tencentQuoteHost, tencentWebHost } from './config';
import { member, toNumber } from './jsonValues';
import { isSecid } from './eastmoney';
import { requestJson as pipelineRequest, type RequestJson, type RequestOptions } from './request';
import type { Bar, KlineRequest, QuoteSnapshot } from './types';

/** HTTPS base URLs, without a trailing slash. */
export interface TencentHosts {
  proxy: string;
  quote: string;
  web: string;
}

export interface TencentDeps {
  requestJson?: RequestJson;
  hosts?: TencentHosts;
  now?: () => number;
}

export interface TencentProvider {
  fetchTencentKlines(request: KlineRequest, options?: RequestOptions): Promise<Bar[]>;
  fetchTencentQuote(secid: string, options?: RequestOptions): Promise<QuoteSnapshot>;
  tryTencentEndpoints(
    urls: readonly string[],
    label: string,
    accept: (answer: unknown) => boolean,
    options?: RequestOptions,
  ): Promise<unknown>;
}

const KLINE_LABEL = '腾讯K线';
const QUOTE_LABEL = '腾讯快照';
const BARS_PER_REQUEST = 1024;
const SERIES_LIFETIME_MS = 30_000;
const DEFAULT_LIMIT = 320;
const QUOTE_MIN_ENTRIES = 35;

type Flags = Record<string, unknown>;

function flaggedError(message: string, flags: Flags): Error {
  return Object.assign(new Error(message), flags);
}

function unsupported(message: string): Error {
  return flaggedError(message, { isSourceUnsupported: true });
}

/** "sh" or "sz" and the six digits for an A-share secid; null for any other id. */
export function toTencentCode(secid: string): string | null {
  const id = String(secid ?? '').trim();
  if (!isSecid(id)) return null;
  return (id.startsWith('1.') ? 'sh' : 'sz') + id.slice(2);
}

export function tencentPeriod(klt: number): string | null {
  return periodOfKlt(klt)?.tencent ?? null;
}

export function tencentAdjust(fqt: unknown): string {
  return adjustOf(fqt).tencent;
}

/**
 * Whether an error lets a chain of sources or hosts move on: unsupported, network and
 * data errors, and server errors (5xx). The pipeline wraps its final failures, keeping
 * the original flags on `cause`, so the causes are searched too.
 */
export function isFailover(error: unknown): boolean {
  const seen = new Set<unknown>();
  let current: unknown = error;
  while (current !== null && typeof current === 'object' && !seen.has(current)) {
    seen.add(current);
    const e = current as Flags;
    if (e.isSourceUnsupported || e.isNetworkError || e.isDataError) return true;
    if (e.isHttpError && Number(e.status) >= 500) return true;
    current = e.cause;
  }
  return false;
}

function finiteOrNull(value: unknown): number | null {
  const n = toNumber(value);
  return Number.isFinite(n) ? n : null;
}

function scaled(value: unknown, factor: number): number | null {
  const n = finiteOrNull(value);
  return n === null ? null : n * factor;
}

function rowTime(value: unknown, minute: boolean): number | null {
  const text = typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
  if (minute) {
    const m = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})$/.exec(text);
    if (!m) return null;
    return new Date(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!).getTime();
  }
  const d = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!d) return null;
  return new Date(+d[1]!, +d[2]! - 1, +d[3]!).getTime();
}

function parseRows(rows: unknown, minute: boolean): Bar[] {
  if (!Array.isArray(rows)) return [];
  const seen = new Set<number>();
  const bars: Bar[] = [];
  for (const row of rows) {
    if (!Array.isArray(row) || row.length < 6) continue;
    const timestamp = rowTime(row[0], minute);
    const open = toNumber(row[1]);
    const close = toNumber(row[2]);
    if (timestamp === null || !Number.isFinite(open) || !Number.isFinite(close)) continue;
    if (seen.has(timestamp)) continue;
    seen.add(timestamp);
    bars.push({
      timestamp,
      open,
      high: toNumber(row[3]),
      low: toNumber(row[4]),
      close,
      volume: toNumber(row[5]),
    });
  }
  return bars.sort((a, b) => a.timestamp - b.timestamp);
}

/**
 * The rows of a series node. Adjusted requests of stocks and funds are answered under
 * the adjustment-prefixed name ("qfqday", "hfqweek"); unadjusted requests, indices and
 * minute periods under the plain period name.
 */
function seriesRows(node: unknown, period: string, adjust: string): unknown {
  const prefixed = adjust ? member(node, adjust + period) : undefined;
  return Array.isArray(prefixed) ? prefixed : member(node, period);
}

/** Last moment of the `end` date (YYYYMMDD or YYYY-MM-DD), or null when it has another shape. */
function endOfDay(end: unknown): number | null {
  if (typeof end !== 'string') return null;
  const m = /^(\d{4})(\d{2})(\d{2})$/.exec(end.replace(/-/g, ''));
  if (!m) return null;
  return new Date(+m[1]!, +m[2]! - 1, +m[3]!, 23, 59, 59, 999).getTime();
}

function wantedCount(limit: unknown): number {
  const n = Math.floor(Number(limit));
  if (!Number.isFinite(n) || n === 0) return DEFAULT_LIMIT;
  return Math.max(1, n);
}

function decimalsOf(priceText: unknown): number {
  const text =
    typeof priceText === 'number'
      ? String(priceText)
      : typeof priceText === 'string'
        ? priceText.trim()
        : '';
  const m = /\.(\d+)$/.exec(text);
  return m ? m[1]!.length : 2;
}

function quoteFromList(secid: string, list: readonly unknown[]): QuoteSnapshot {
  return {
    secid,
    ticker: String(list[2] ?? '').trim(),
    name: String(list[1] ?? '').trim(),
    decimal: decimalsOf(list[3]),
    price: finiteOrNull(list[3]),
    open: finiteOrNull(list[5]),
    high: finiteOrNull(list[33]),
    low: finiteOrNull(list[34]),
    lastClose: finiteOrNull(list[4]),
    changeAmount: finiteOrNull(list[31]),
    changePct: scaled(list[32], 1 / 100),
    turnoverRate: scaled(list[38], 1 / 100),
    amplitude: scaled(list[43], 1 / 100),
    volume: finiteOrNull(list[6]) ?? 0,
    turnover: scaled(list[37], 10_000) ?? 0,
  };
}

export function createTencentProvider(deps: TencentDeps = {}): TencentProvider {
  const requestJson = deps.requestJson ?? pipelineRequest;
  const now = deps.now ?? Date.now;
  const { proxy, quote, web } = deps.hosts ?? {
    proxy: tencentProxyHost,
    quote: tencentQuoteHost,
    web: tencentWebHost,
  };
  const dailyEndpoints = [
    `${proxy}/ifzqgtimg/appstock/app/fqkline/get`,
    `${quote}/appstock/app/fqkline/get`,
    `${web}/appstock/app/fqkline/get`,
  ];
  const minuteEndpoints = [
    `${proxy}/ifzqgtimg/appstock/app/kline/mkline`,
    `${quote}/appstock/app/kline/mkline`,
  ];
  const seriesCache = new Map<string, { at: number; bars: Bar[] }>();

  async function tryTencentEndpoints(
    urls: readonly string[],
    label: string,
    accept: (answer: unknown) => boolean,
    options: RequestOptions = {},
  ): Promise<unknown> {
    let lastError: unknown = flaggedError(`${label}返回值缺少行情数据`, { isDataError: true });
    for (const url of urls) {
      let answer: unknown;
      try {
        answer = await requestJson(url, { ...options, label });
      } catch (error) {
        if (!isFailover(error)) throw error;
        lastError = error;
        continue;
      }
      if (accept(answer)) return answer;
      lastError = flaggedError(`${label}返回值缺少行情数据`, { isDataError: true, cause: answer });
    }
    throw lastError;
  }

  // Query values go out unencoded: the service expects its commas as commas.
  const withParam = (urls: readonly string[], param: string) =>
    urls.map((u) => `${u}?param=${param}`);

  async function fetchSeries(
    code: string,
    klt: number,
    fqt: unknown,
    options?: RequestOptions,
  ): Promise<Bar[]> {
    const key = `${code}:${klt}:${fqt}`;
    const cached = seriesCache.get(key);
    if (cached && now() - cached.at < SERIES_LIFETIME_MS) return cached.bars;

    const { tencent: period, intraday: minute } = periodOfKlt(klt)!;
    const adjust = minute ? '' : tencentAdjust(fqt);
    const urls = minute
      ? withParam(minuteEndpoints, `${code},${period},,${BARS_PER_REQUEST}`)
      : withParam(dailyEndpoints, `${code},${period},,,${BARS_PER_REQUEST},${adjust}`);
    const answer = await tryTencentEndpoints(
      urls,
      KLINE_LABEL,
      (a) => member(member(a, 'data'), code) !== undefined,
      options,
    );
    const node = member(member(answer, 'data'), code);
    const bars = parseRows(seriesRows(node, period, adjust), minute);
    seriesCache.set(key, { at: now(), bars });
    return bars;
  }

  async function fetchTencentKlines(
    request: KlineRequest,
    options?: RequestOptions,
  ): Promise<Bar[]> {
    const code = toTencentCode(request.secid);
    if (!code) throw unsupported('腾讯数据源只支持 A 股代码');
    if (!tencentPeriod(request.klt)) throw unsupported(`腾讯数据源不支持该周期：${request.klt}`);
    const bars = await fetchSeries(code, request.klt, request.fqt, options);
    const last = endOfDay(request.end);
    const upToEnd = last === null ? bars : bars.filter((b) => b.timestamp <= last);
    return upToEnd.slice(-wantedCount(request.limit));
  }

  async function fetchTencentQuote(
    secid: string,
    options?: RequestOptions,
  ): Promise<QuoteSnapshot> {
    const code = toTencentCode(secid);
    if (!code) throw unsupported('腾讯数据源只支持 A 股代码');
    const quoteList = (a: unknown) => member(member(member(member(a, 'data'), code), 'qt'), code);
    const answer = await tryTencentEndpoints(
      withParam(dailyEndpoints, `${code},day,,,1,qfq`),
      QUOTE_LABEL,
      (a) => Array.isArray(quoteList(a)),
      options,
    );
    const list = quoteList(answer) as unknown[];
    if (list.length < QUOTE_MIN_ENTRIES)
      throw flaggedError('腾讯行情快照暂无数据', { isDataError: true });
    return quoteFromList(secid, list);
  }

  return { fetchTencentKlines, fetchTencentQuote, tryTencentEndpoints };
}

const defaultProvider = createTencentProvider();

/** The program's provider, on the program's pipeline. */
export const { fetchTencentKlines, fetchTencentQuote, tryTencentEndpoints } = defaultProvider;
