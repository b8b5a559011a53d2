// The watchlist record: its entries, the default list, and its repair and migration when
// read. An absent key gives the default list; a stored empty list stays empty.

import { readRecord, writeRecord, type KeyValueStore } from './keyValueStore';
import { STORE_KEYS } from './keys';
import { securityKey } from '../../chart/comparison';
import { asObject, tickerOf, trimmedText, uniqueBy, validSecid } from './fields';

export interface WatchlistEntry {
  ticker: string;
  /** Empty when unknown or equal to the ticker. */
  name: string;
  /** Only a valid id. */
  secid?: string;
}

const DEFAULT_WATCHLIST: readonly Readonly<Required<WatchlistEntry>>[] = [
  { ticker: '000001', name: '上证指数', secid: '1.000001' },
  { ticker: '399001', name: '深证成指', secid: '0.399001' },
  { ticker: '399006', name: '创业板指', secid: '0.399006' },
  { ticker: '000688', name: '科创50', secid: '1.000688' },
  { ticker: '000300', name: '沪深300', secid: '1.000300' },
  { ticker: '000016', name: '上证50', secid: '1.000016' },
  { ticker: '000905', name: '中证500', secid: '1.000905' },
  { ticker: '000852', name: '中证1000', secid: '1.000852' },
];

/**
 * The most entries the watchlist holds: every entry is a row and a quote to fetch on every
 * poll. A longer stored list keeps its first readable entries; additions beyond it are refused.
 */
export const WATCHLIST_LIMIT = 200;

/** The six ETFs of the first release's default list; wherever found whole, they are replaced. */
export const OLD_DEFAULT_TICKERS: readonly string[] = [
  '513090',
  '513050',
  '588000',
  '510300',
  '159920',
  '512880',
];

/** A fresh copy of the eight default indices. */
export function defaultWatchlist(): Required<WatchlistEntry>[] {
  return DEFAULT_WATCHLIST.map((entry) => ({ ...entry }));
}

/** A repaired entry, or undefined when the value has no six-digit `ticker`. */
export function normalizeWatchlistEntry(value: unknown): WatchlistEntry | undefined {
  const input = asObject(value);
  const ticker = tickerOf(input?.ticker);
  if (!input || !ticker) return undefined;
  const name = trimmedText(input.name);
  const secid = validSecid(input.secid);
  return { ticker, name: name === ticker ? '' : name, ...(secid ? { secid } : {}) };
}

/**
 * Valid entries of a stored list, without repeats, with the old default list migrated: the
 * first `WATCHLIST_LIMIT` of them.
 */
export function normalizeWatchlist(value: unknown): WatchlistEntry[] {
  if (!Array.isArray(value)) return [];
  const entries = value.map(normalizeWatchlistEntry).filter((entry) => entry !== undefined);
  const unique = uniqueBy(entries, securityKey).slice(0, WATCHLIST_LIMIT);
  const isOldDefault =
    unique.length === OLD_DEFAULT_TICKERS.length &&
    OLD_DEFAULT_TICKERS.every((ticker) => unique.some((entry) => entry.ticker === ticker));
  return isOldDefault ? defaultWatchlist() : unique;
}

export function readWatchlist(kv: KeyValueStore): WatchlistEntry[] {
  const stored = readRecord(kv, STORE_KEYS.watchlist, undefined);
  return stored === undefined ? defaultWatchlist() : normalizeWatchlist(stored);
}

export function writeWatchlist(kv: KeyValueStore, entries: readonly WatchlistEntry[]): void {
  writeRecord(
    kv,
    STORE_KEYS.watchlist,
    entries.map(({ ticker, name, secid }) => ({ ticker, name, ...(secid ? { secid } : {}) })),
  );
}
