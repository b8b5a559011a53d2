// What the quote panel and the watchlist rows show of a quote: texts and state classes,
// computed without the page so the rules are tested on their own.

import { exchangeOf } from '../../data/eastmoney';
import {
  changeClass,
  formatAmount,
  formatPercent,
  formatPrice,
  formatSigned,
  formatSignedPercent,
  formatVolumeLots,
  type ChangeClass,
} from '../../data/format';
import type { QuoteSnapshot } from '../../data/types';
import type { WatchlistEntry } from '../state/watchlist';

const decimalsOf = (quote: { decimal?: unknown } | null | undefined): number =>
  typeof quote?.decimal === 'number' && Number.isFinite(quote.decimal) ? quote.decimal : 3;

export interface QuoteHeader {
  code: string;
  market: string;
  name: string;
}

export interface QuotePanelTexts extends QuoteHeader {
  /** Element id → text. */
  fields: Record<string, string>;
  change: ChangeClass;
}

export function quoteHeader(ticker: string, secid: string, name: string): QuoteHeader {
  return { code: ticker, market: exchangeOf(secid), name: name.trim() || ticker };
}

export function quotePanelTexts(quote: QuoteSnapshot): QuotePanelTexts {
  const decimals = decimalsOf(quote);
  return {
    ...quoteHeader(quote.ticker, quote.secid, quote.name ?? ''),
    change: changeClass(quote.changePct),
    fields: {
      'q-price': formatPrice(quote.price, decimals),
      'q-change': formatSigned(quote.changeAmount, decimals),
      'q-pct': formatSignedPercent(quote.changePct),
      'q-open': formatPrice(quote.open, decimals),
      'q-high': formatPrice(quote.high, decimals),
      'q-low': formatPrice(quote.low, decimals),
      'q-prev': formatPrice(quote.lastClose, decimals),
      'q-volume': formatVolumeLots(quote.volume),
      'q-amount': formatAmount(quote.turnover),
      'q-turnover': formatPercent(quote.turnoverRate),
      'q-amplitude': formatPercent(quote.amplitude),
    },
  };
}

export interface WatchlistRow {
  ticker: string;
  secid: string;
  name: string;
  price: string;
  pct: string;
  change: ChangeClass;
  shown: boolean;
}

export function watchlistRows(
  entries: readonly WatchlistEntry[],
  quotes: ReadonlyMap<string, QuoteSnapshot>,
  shownSecids: ReadonlySet<string>,
  toSecid: (ticker: string, secid?: string) => string,
): WatchlistRow[] {
  return entries.map((entry) => {
    const secid = toSecid(entry.ticker, entry.secid);
    const quote = quotes.get(secid);
    return {
      ticker: entry.ticker,
      secid,
      name: quote?.name?.trim() || entry.name || entry.ticker,
      price: formatPrice(quote?.price, decimalsOf(quote)),
      pct: formatSignedPercent(quote?.changePct),
      change: quote ? changeClass(quote.changePct) : 'flat',
      shown: shownSecids.has(secid),
    };
  });
}
