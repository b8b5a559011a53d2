// The 五档 order book and the latest trades of one security, and the parsers of both
// services' answers. An empty level ("-" or zeros: a closed security, an index, a
// cleared book after hours) is missing, never a level at price 0.

import { shapeError } from './intraday';
import { member, toNumber } from './jsonValues';

export interface BookLevel {
  price: number;
  /** Lots. */
  volume: number;
}

export interface OrderBook {
  secid: string;
  /** 买一 … 买五; null for an empty level. */
  bids: (BookLevel | null)[];
  /** 卖一 … 卖五; null for an empty level. */
  asks: (BookLevel | null)[];
  /** 外盘 (buyer-initiated lots). */
  outerVolume: number | null;
  /** 内盘 (seller-initiated lots). */
  innerVolume: number | null;
  /** 委比 as a fraction: (bid lots − ask lots) / (bid lots + ask lots); null for an empty book. */
  bidAskRatio: number | null;
  /** 委差: bid lots − ask lots over the five levels; null for an empty book. */
  bidAskDiff: number | null;
  previousClose: number | null;
  decimal: number | null;
}

export type TradeDirection = 'buy' | 'sell' | 'neutral';

export interface Trade {
  /** HH:MM:SS, China time of the latest session. */
  time: string;
  price: number;
  /** Lots. */
  volume: number;
  direction: TradeDirection;
}

export const BOOK_LEVELS = 5;

const finiteOrNull = (value: unknown): number | null => {
  const n = toNumber(value);
  return Number.isFinite(n) ? n : null;
};

function level(price: number | null, volume: number | null): BookLevel | null {
  return price !== null && price > 0 && volume !== null && volume > 0 ? { price, volume } : null;
}

/** Fills the derived fields of a book from its levels. */
export function completeBook(book: Omit<OrderBook, 'bidAskRatio' | 'bidAskDiff'>): OrderBook {
  const lots = (levels: (BookLevel | null)[]) => levels.reduce((s, l) => s + (l?.volume ?? 0), 0);
  const bid = lots(book.bids);
  const ask = lots(book.asks);
  const total = bid + ask;
  return {
    ...book,
    bidAskRatio: total > 0 ? (bid - ask) / total : null,
    bidAskDiff: total > 0 ? bid - ask : null,
  };
}

/** An order book with nothing in it (the service answered no data). */
export function emptyBook(secid: string): OrderBook {
  const none = Array.from({ length: BOOK_LEVELS }, () => null);
  return completeBook({
    secid,
    bids: none,
    asks: [...none],
    outerVolume: null,
    innerVolume: null,
    previousClose: null,
    decimal: null,
  });
}

// Field codes of the five levels, 一 to 五: price then lots.
const EASTMONEY_BIDS = [19, 17, 15, 13, 11];
const EASTMONEY_ASKS = [39, 37, 35, 33, 31];

/** The stock/get fields the book is read from; the request lists every one of them. */
export const EASTMONEY_BOOK_FIELDS = [
  ...EASTMONEY_BIDS.flatMap((f) => [f, f + 1]),
  ...EASTMONEY_ASKS.flatMap((f) => [f, f + 1]),
  49,
  59,
  60,
  161,
]
  .map((f) => `f${f}`)
  .join(',');

/**
 * Eastmoney stock/get asked without `fltt`: prices are integers scaled by 10^f59. No
 * `data` is an empty book.
 */
export function parseEastmoneyBook(secid: string, answer: unknown): OrderBook {
  const data = member(answer, 'data');
  if (typeof data !== 'object' || data === null) return emptyBook(secid);
  const field = (code: number) => finiteOrNull((data as Record<string, unknown>)[`f${code}`]);
  const decimal = field(59);
  const scale = 10 ** (decimal ?? 0);
  const price = (code: number) => {
    const raw = field(code);
    // Asked without fltt, prices are integers; a decimal means the answer is in yuan already.
    if (raw !== null && !Number.isInteger(raw)) throw shapeError('五档盘口价格格式异常');
    return raw === null ? null : raw / scale;
  };
  const levels = (codes: number[]) => codes.map((code) => level(price(code), field(code + 1)));
  return completeBook({
    secid,
    bids: levels(EASTMONEY_BIDS),
    asks: levels(EASTMONEY_ASKS),
    outerVolume: field(49),
    innerVolume: field(161),
    previousClose: price(60),
    decimal,
  });
}

function decimalsOfText(value: unknown): number | null {
  const text = String(value ?? '').trim();
  if (!Number.isFinite(Number(text)) || text === '') return null;
  const m = /\.(\d+)$/.exec(text);
  return m ? m[1]!.length : 2;
}

/** Tencent's quote list: [7] 外盘, [8] 内盘, bids from [9], asks from [19], price and lots. */
export function parseTencentBook(secid: string, list: readonly unknown[]): OrderBook {
  const levels = (from: number) =>
    Array.from({ length: BOOK_LEVELS }, (_, i) =>
      level(finiteOrNull(list[from + i * 2]), finiteOrNull(list[from + i * 2 + 1])),
    );
  return completeBook({
    secid,
    bids: levels(9),
    asks: levels(19),
    outerVolume: finiteOrNull(list[7]),
    innerVolume: finiteOrNull(list[8]),
    previousClose: finiteOrNull(list[4]),
    decimal: decimalsOfText(list[3]),
  });
}

const TIME_PATTERN = /^\d{2}:\d{2}:\d{2}$/;

function trade(time: string, price: unknown, lots: unknown, direction: TradeDirection) {
  const record = { time: time.trim(), price: toNumber(price), volume: toNumber(lots), direction };
  return TIME_PATTERN.test(record.time) &&
    Number.isFinite(record.price) &&
    record.price > 0 &&
    Number.isFinite(record.volume)
    ? [record]
    : [];
}

const EASTMONEY_DIRECTIONS: Record<string, TradeDirection> = { '1': 'sell', '2': 'buy' };

/** Eastmoney details: "HH:MM:SS,price,lots,merged,direction", oldest first; the last `count`. */
export function parseEastmoneyTrades(answer: unknown, count: number): Trade[] {
  const lines = member(member(answer, 'data'), 'details');
  if (!Array.isArray(lines)) return [];
  const trades = lines.flatMap((line) => {
    if (typeof line !== 'string') return [];
    const [time = '', price, lots, , direction = ''] = line.split(',');
    return trade(time, price, lots, EASTMONEY_DIRECTIONS[direction.trim()] ?? 'neutral');
  });
  return trades.slice(-Math.max(0, count));
}

const TENCENT_DIRECTIONS: Record<string, TradeDirection> = { B: 'buy', S: 'sell' };

/**
 * Tencent's quote list entry [29]: "time/price/lots/B|S|M/…" joined by "|", often empty.
 * Ordered by time here, whatever order the service lists them in; the last `count`.
 */
export function parseTencentTrades(list: readonly unknown[], count: number): Trade[] {
  const text = typeof list[29] === 'string' ? list[29] : '';
  const trades = text.split('|').flatMap((entry) => {
    const [time = '', price, lots, direction = ''] = entry.split('/');
    return trade(time, price, lots, TENCENT_DIRECTIONS[direction.trim()] ?? 'neutral');
  });
  const ordered = trades
    .map((t, index) => ({ t, index }))
    .sort((a, b) => a.t.time.localeCompare(b.t.time) || a.index - b.index)
    .map(({ t }) => t);
  return ordered.slice(-Math.max(0, count));
}
