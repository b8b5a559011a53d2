// The 五档 order book and the 逐笔 trades of the details tab: their texts and classes
// (computed without the page), and the refresh that asks for both once per poll, only
// while the tab shows, dropping answers for a security the active cell has left.

import {
  formatPrice,
  formatSignedPercent,
  formatVolumeLots,
  changeClass,
  type ChangeClass,
} from '../../data/format';
import type { OrderBookPayload, TradesPayload } from '../../data/gatewayRequests';
import { BOOK_LEVELS, type BookLevel, type Trade } from '../../data/orderBook';
import type { QuoteSnapshot } from '../../data/types';

export const TRADE_ROWS = 20;
export const ASK_LABELS = ['卖五', '卖四', '卖三', '卖二', '卖一'] as const;
export const BID_LABELS = ['买一', '买二', '买三', '买四', '买五'] as const;
const MISSING = '--';

export interface BookRowTexts {
  label: string;
  price: string;
  volume: string;
  change: ChangeClass;
  /** Width of the volume bar, 0–100, against the largest level shown. */
  barPercent: number;
}

export interface BookTexts {
  /** 卖五 … 卖一, then 买一 … 买五. */
  rows: BookRowTexts[];
  outer: string;
  inner: string;
  ratio: string;
  ratioChange: ChangeClass;
  /** No level at all: the book shows "暂无数据". */
  empty: boolean;
}

export interface TradeRowTexts {
  time: string;
  price: string;
  volume: string;
  change: ChangeClass;
  side: 'B' | 'S' | '';
  sideChange: ChangeClass;
}

/** How prices are shown: coloured against the previous close, with the quote's decimals. */
export interface PriceBasis {
  previousClose: number | null;
  decimals: number;
}

const lots = (volume: number): string =>
  volume >= 10_000 ? `${(volume / 10_000).toFixed(2)}万` : String(Math.round(volume));

const against = (price: number, basis: PriceBasis): ChangeClass =>
  basis.previousClose === null ? 'flat' : changeClass(price - basis.previousClose);

export function bookTexts(book: OrderBookPayload | null, basis: PriceBasis): BookTexts {
  // 卖五 is the fifth ask level, 卖一 the first.
  const levels = [
    ...ASK_LABELS.map((label, i) => ({ label, level: book?.asks[BOOK_LEVELS - 1 - i] ?? null })),
    ...BID_LABELS.map((label, i) => ({ label, level: book?.bids[i] ?? null })),
  ];
  const largest = Math.max(0, ...levels.map(({ level }) => level?.volume ?? 0));
  const row = (label: string, level: BookLevel | null): BookRowTexts =>
    level
      ? {
          label,
          price: formatPrice(level.price, basis.decimals),
          volume: lots(level.volume),
          change: against(level.price, basis),
          barPercent: largest > 0 ? Math.round((level.volume / largest) * 100) : 0,
        }
      : { label, price: MISSING, volume: MISSING, change: 'flat', barPercent: 0 };
  return {
    rows: levels.map(({ label, level }) => row(label, level)),
    outer: formatVolumeLots(book?.outerVolume),
    inner: formatVolumeLots(book?.innerVolume),
    ratio: formatSignedPercent(book?.bidAskRatio),
    ratioChange: changeClass(book?.bidAskRatio),
    empty: largest === 0,
  };
}

const SIDES = { buy: ['B', 'up'], sell: ['S', 'down'], neutral: ['', 'flat'] } as const;

export function tradeTexts(trades: readonly Trade[], basis: PriceBasis): TradeRowTexts[] {
  return trades.slice(-TRADE_ROWS).map((trade) => {
    const [side, sideChange] = SIDES[trade.direction] ?? SIDES.neutral;
    return {
      time: trade.time,
      price: formatPrice(trade.price, basis.decimals),
      volume: lots(trade.volume),
      change: against(trade.price, basis),
      side,
      sideChange,
    };
  });
}

export interface MarketDepthView {
  renderBook(texts: BookTexts): void;
  renderTrades(rows: readonly TradeRowTexts[]): void;
}

export interface MarketDepthDeps {
  view: MarketDepthView;
  activeSecid(): string | null;
  /** Whether the details tab is the one on show. */
  isShown(): boolean;
  fetchOrderBook(secid: string, options: { retries: number }): Promise<OrderBookPayload>;
  fetchTrades(secid: string, count: number, options: { retries: number }): Promise<TradesPayload>;
}

export interface MarketDepth {
  /** The active quote arrived (once per poll): its close and decimals, and a refresh. */
  quoteArrived(quote: QuoteSnapshot): void;
  /** Asks for the book and trades when the tab shows and no request is under way. */
  refresh(): Promise<void>;
  /** Another security: the old one's book and trades go at once. */
  reset(): void;
}

export function createMarketDepth(deps: MarketDepthDeps): MarketDepth {
  const { view } = deps;
  let basis: PriceBasis & { secid: string } = { secid: '', previousClose: null, decimals: 3 };
  let running: string | null = null;

  function basisFor(secid: string, book: OrderBookPayload | null): PriceBasis {
    if (basis.secid === secid) return basis;
    return { previousClose: book?.previousClose ?? null, decimals: book?.decimal ?? 3 };
  }

  function reset(): void {
    view.renderBook(bookTexts(null, basis));
    view.renderTrades([]);
  }

  async function refresh(): Promise<void> {
    const secid = deps.activeSecid();
    if (!secid || !deps.isShown() || running === secid) return;
    running = secid;
    // The cycle's next poll is the retry.
    const options = { retries: 0 };
    const [book, trades] = await Promise.allSettled([
      deps.fetchOrderBook(secid, options),
      deps.fetchTrades(secid, TRADE_ROWS, options),
    ]);
    if (running === secid) running = null;
    if (deps.activeSecid() !== secid) return;
    const shownBook = book.status === 'fulfilled' ? book.value : null;
    const prices = basisFor(secid, shownBook);
    view.renderBook(bookTexts(shownBook, prices));
    view.renderTrades(trades.status === 'fulfilled' ? tradeTexts(trades.value.trades, prices) : []);
  }

  return {
    quoteArrived(quote) {
      const decimals = Number.isFinite(quote.decimal) ? quote.decimal : 3;
      basis = { secid: quote.secid, previousClose: quote.lastClose, decimals };
      void refresh();
    },
    refresh,
    reset,
  };
}
