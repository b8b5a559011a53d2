// Eastmoney's public quote service: the secid rules every layer uses as an instrument's
// identity, the YYYYMMDD date key, K-line history and the quote snapshot. No state, no
// cache: each call is one request through the pipeline.

import { member, toNumber } from './jsonValues';
import { eastmoneyHistoryHost, eastmoneyQuoteHost } from './config';
import { requestJson as pipelineRequest, type RequestJson, type RequestOptions } from './request';
import type { Bar, Exchange, KlineRequest, QuoteSnapshot } from './types';

const SECID_PATTERN = /^[01]\.[0-9]{6}$/;

/** Exactly "0." or "1." and six digits. Values from outside are trimmed by the caller first. */
export function isSecid(text: unknown): text is string {
  return typeof text === 'string' && SECID_PATTERN.test(text);
}

/** Does not fit index codes (000001 is 平安银行 as 0.000001, 上证指数 as 1.000001): indices carry their secid. */
export function toSecid(ticker: string, secid?: string | null): string {
  const given = typeof secid === 'string' ? secid.trim() : '';
  if (isSecid(given)) return given;
  const code = String(ticker ?? '').trim();
  return /^[569]/.test(code) ? `1.${code}` : `0.${code}`;
}

export function exchangeOf(secid: string): Exchange {
  return String(secid).startsWith('1.') ? 'SH' : 'SZ';
}

const pad = (value: number, width: number): string => String(value).padStart(width, '0');

/** The local calendar date of the timestamp, moved by whole days, as YYYYMMDD. */
export function dateKey(timestamp: number, dayOffset = 0): string {
  const date = new Date(timestamp);
  date.setDate(date.getDate() + dayOffset);
  return `${pad(date.getFullYear(), 4)}${pad(date.getMonth() + 1, 2)}${pad(date.getDate(), 2)}`;
}

/** "YYYY-MM-DD[ HH:MM]" read as local wall-clock time; NaN when it does not read. */
export function parseServiceDateTime(text: string): number {
  const [datePart = '', timePart = ''] = text.trim().split(/\s+/);
  const [year, month = '1', day = '1'] = datePart.split('-');
  const [hour = '0', minute = '0'] = timePart ? timePart.split(':') : [];
  const fields = [year, month, day, hour, minute].map(toNumber);
  if (!fields.every(Number.isFinite)) return NaN;
  const [y, mo, d, h, mi] = fields as [number, number, number, number, number];
  return new Date(y, mo - 1, d, h, mi).getTime();
}

const KLINE_FIELDS1 = 'f1,f2,f3,f4,f5,f6';
const KLINE_FIELDS2 = 'f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61';
const QUOTE_FIELDS = 'f43,f44,f45,f46,f47,f48,f57,f58,f59,f60,f86,f168,f169,f170,f171';

export function eastmoneyKlineUrl(request: KlineRequest): string {
  const query = [
    `secid=${encodeURIComponent(request.secid)}`,
    `fields1=${KLINE_FIELDS1}`,
    `fields2=${KLINE_FIELDS2}`,
    `klt=${request.klt}`,
    `fqt=${request.fqt ?? 1}`,
    `end=${encodeURIComponent(request.end ?? '20500101')}`,
    `lmt=${request.limit ?? 320}`,
  ];
  return `${eastmoneyHistoryHost}/api/qt/stock/kline/get?${query.join('&')}`;
}

export function eastmoneyQuoteUrl(secid: string): string {
  return `${eastmoneyQuoteHost}/api/qt/stock/get?secid=${encodeURIComponent(secid)}&fields=${QUOTE_FIELDS}`;
}

// Columns follow fields2: date, open, close, high, low, volume, amount, then four unused.
function parseKlineLine(line: unknown): Bar | null {
  if (typeof line !== 'string') return null;
  const [date = '', open, close, high, low, volume, amount] = line.split(',');
  const bar: Bar = {
    timestamp: parseServiceDateTime(date),
    open: toNumber(open),
    high: toNumber(high),
    low: toNumber(low),
    close: toNumber(close),
    volume: toNumber(volume),
    turnover: toNumber(amount),
  };
  return Number.isFinite(bar.timestamp) && Number.isFinite(bar.open) && Number.isFinite(bar.close)
    ? bar
    : null;
}

/** Bars of the answer: first of each timestamp kept, ascending; no `data` or `klines` is no bars. */
export function parseEastmoneyKlines(answer: unknown): Bar[] {
  const lines = member(member(answer, 'data'), 'klines');
  if (!Array.isArray(lines)) return [];
  const seen = new Set<number>();
  const bars: Bar[] = [];
  for (const line of lines) {
    const bar = parseKlineLine(line);
    if (!bar || seen.has(bar.timestamp)) continue;
    seen.add(bar.timestamp);
    bars.push(bar);
  }
  return bars.sort((a, b) => a.timestamp - b.timestamp);
}

function orNull(value: number): number | null {
  return Number.isFinite(value) ? value : null;
}

function orZero(value: unknown): number {
  const number = toNumber(value);
  return Number.isFinite(number) ? number : 0;
}

function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function parseEastmoneyQuote(secid: string, answer: unknown): QuoteSnapshot {
  const data = member(answer, 'data');
  if (typeof data !== 'object' || data === null) throw new Error('行情快照暂无数据');
  const field = (code: string): unknown => (data as Record<string, unknown>)[code];
  const decimal = orZero(field('f59'));
  const scale = 10 ** decimal;
  const price = (code: string) => orNull(toNumber(field(code)) / scale);
  const rate = (code: string) => orNull(toNumber(field(code)) / 10000);
  return {
    secid,
    ticker: textOf(field('f57')),
    name: textOf(field('f58')),
    decimal,
    price: price('f43'),
    open: price('f46'),
    high: price('f44'),
    low: price('f45'),
    lastClose: price('f60'),
    changeAmount: price('f169'),
    changePct: rate('f170'),
    turnoverRate: rate('f168'),
    amplitude: rate('f171'),
    volume: orZero(field('f47')),
    turnover: orZero(field('f48')),
  };
}

/** The caller's `priority`, `timeout`, `retries` and `track` pass through; the label is "K线". */
export async function fetchEastmoneyKlines(
  request: KlineRequest,
  options: RequestOptions = {},
  requestJson: RequestJson = pipelineRequest,
): Promise<Bar[]> {
  return parseEastmoneyKlines(
    await requestJson(eastmoneyKlineUrl(request), { ...options, label: 'K线' }),
  );
}

/** Also takes the ids of other markets ("100.HSI") for the market overview. */
export async function fetchEastmoneyQuote(
  secid: string,
  options: RequestOptions = {},
  requestJson: RequestJson = pipelineRequest,
): Promise<QuoteSnapshot> {
  const answer = await requestJson(eastmoneyQuoteUrl(secid), { ...options, label: '行情快照' });
  return parseEastmoneyQuote(secid, answer);
}
