// Recently used securities, newest first, unique by secid, at most eight. They feed the
// symbol search dialog and the comparison picker together with the default indices and the
// watchlist.

import type { Security } from '../../data/types';
import { exchangeOf, toSecid } from '../../data/eastmoney';
import { readRecord, writeRecord, type KeyValueStore } from './keyValueStore';
import { STORE_KEYS } from './keys';
import { asObject, tickerOf, trimmedText, uniqueBy, validSecid } from './fields';
import { defaultWatchlist, type WatchlistEntry } from './watchlist';

export const RECENT_SYMBOL_LIMIT = 8;

const KINDS = ['指数', 'ETF', '股票'];

function kindOf(stored: string, name: string): string {
  if (KINDS.includes(stored)) return stored;
  return /etf/i.test(name) ? 'ETF' : '股票';
}

/** A complete `Security` from a stored or searched record, or undefined without a six-digit ticker. */
export function normalizeSecurity(value: unknown): Security | undefined {
  const input = asObject(value);
  const ticker = tickerOf(input?.ticker);
  if (!input || !ticker) return undefined;
  const secid = validSecid(input.secid) ?? toSecid(ticker);
  const name = trimmedText(input.name) || ticker;
  return {
    ticker,
    secid,
    name,
    pinyin: trimmedText(input.pinyin),
    kind: kindOf(trimmedText(input.kind), name),
    exchange: exchangeOf(secid),
  };
}

export function readRecentSymbols(kv: KeyValueStore): Security[] {
  const stored = readRecord(kv, STORE_KEYS.recentSymbols, []);
  if (!Array.isArray(stored)) return [];
  return stored.map(normalizeSecurity).filter((security) => security !== undefined);
}

/**
 * The list offered when nothing is typed: the recent symbols, then the default indices,
 * then the watchlist, each security once (by secid), the first `limit` of them.
 */
export function listRecentSymbols(
  recent: readonly Security[],
  watchlist: readonly WatchlistEntry[],
  limit = 10,
): Security[] {
  const indices = defaultWatchlist().map((entry) => normalizeSecurity({ ...entry, kind: '指数' }));
  const fromWatchlist = watchlist.map(normalizeSecurity);
  const all = [...recent, ...indices, ...fromWatchlist].filter(
    (security) => security !== undefined,
  );
  return uniqueBy(all, (security) => security.secid).slice(0, Math.max(0, limit));
}

export interface RecentSymbols {
  list(): Security[];
  /** Puts the security first (once) and saves; an invalid record changes nothing. */
  remember(symbol: unknown): void;
}

/** The recent symbols in memory, read once and written through at every change. */
export function createRecentSymbols(kv: KeyValueStore): RecentSymbols {
  let recent = readRecentSymbols(kv);
  return {
    list: () => recent.map((security) => ({ ...security })),
    remember(symbol) {
      const security = normalizeSecurity(symbol);
      if (!security) return;
      recent = [security, ...recent.filter((other) => other.secid !== security.secid)].slice(
        0,
        RECENT_SYMBOL_LIMIT,
      );
      writeRecord(kv, STORE_KEYS.recentSymbols, recent);
    },
  };
}
