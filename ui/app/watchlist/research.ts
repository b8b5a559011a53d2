// The research views of the context sidebar: the watchlist with its live quotes and its
// add form (which also searches by code, name or pinyin), the quote panel and news of the
// active security, the data window, and the operation that shows a security in the active
// cell. The logic lives here (the add form in watchlistAdd.ts); the page is reached through
// `ResearchView`.

import { toSecid } from '../../data/eastmoney';
import type { NewsResult } from '../../data/news';
import type { RequestOptions } from '../../data/request';
import { createBackoffGate, type BackoffPolicy } from '../../data/backoff';
import type { Bar, QuoteSnapshot } from '../../data/types';
import type { GridCell } from '../cellContract';
import { dataWindowTexts, type DataWindowTexts } from './dataWindow';
import type { Grid } from '../grid';
import {
  quoteHeader,
  quotePanelTexts,
  watchlistRows,
  type QuoteHeader,
  type QuotePanelTexts,
  type WatchlistRow,
} from './quotePanel';
import {
  createWatchlistAddForm,
  type WatchlistAddDeps,
  type WatchlistAddView,
} from './watchlistAdd';

export const NEWS_RELOAD_MS = 300_000;
export const NEWS_COUNT = 6;
/** Pause of the watchlist quotes after a cycle that got no quote at all: 4–5 s, doubling to a minute. */
const WATCHLIST_BACKOFF: BackoffPolicy = { baseMs: 2500, capMs: 60_000 };

export interface ResearchView extends WatchlistAddView {
  renderWatchlist(rows: readonly WatchlistRow[]): void;
  setCount(count: number): void;
  resetQuoteHeader(header: QuoteHeader): void;
  renderQuote(texts: QuotePanelTexts): void;
  showNewsEmpty(): void;
  renderNews(result: NewsResult): void;
  renderDataWindow(texts: DataWindowTexts): void;
  /** The cell's source and update labels as its header shows them. */
  cellLabels(cell: GridCell): { source: string; updated: string };
}

export interface ResearchDeps extends WatchlistAddDeps {
  view: ResearchView;
  grid(): Grid | null;
  pollMs(): number;
  getQuotes(
    secids: readonly string[],
    freshnessMs: number,
    options: RequestOptions,
  ): Promise<QuoteSnapshot[]>;
  fetchNews(secid: string, count: number): Promise<NewsResult>;
  refreshActiveQuote(force: boolean): Promise<void>;
  isMobile(): boolean;
  closeMobileSheet(): void;
  now?: () => number;
  random?: () => number;
}

export function quoteFreshness(pollMs: number): number {
  return Math.max(1000, pollMs - 250);
}

/** The data window's texts for the cell (none: the empty window) at the time, or its last bar. */
function dataWindowOf(
  view: ResearchView,
  cell: GridCell | undefined,
  timestamp?: number | null,
): DataWindowTexts {
  if (!cell) return dataWindowTexts(null);
  const bars = (cell.chart?.getDataList() ?? []) as readonly Bar[];
  const labels = view.cellLabels(cell);
  return dataWindowTexts(
    {
      ticker: cell.state.ticker,
      name: cell.state.name,
      decimal: cell.state.decimal,
      bars,
      sourceLabel: labels.source,
      updatedLabel: labels.updated,
    },
    timestamp,
  );
}

/** The active security's news, loaded again after a while or for another security. */
function createNewsRefresh(deps: ResearchDeps, now: () => number) {
  const { view } = deps;
  let newsSecid = '';
  let newsLoadedAt = -Infinity;

  return async function refreshNews(force = false): Promise<void> {
    const secid = deps.grid()?.activeCell()?.state.secid ?? '';
    if (!secid) return;
    if (!force && secid === newsSecid && now() - newsLoadedAt < NEWS_RELOAD_MS) return;
    if (secid !== newsSecid) view.showNewsEmpty();
    newsSecid = secid;
    try {
      const result = await deps.fetchNews(secid, NEWS_COUNT);
      if (secid !== newsSecid) return;
      newsLoadedAt = now();
      view.renderNews(result);
    } catch {
      if (secid === newsSecid) view.renderNews({ source: '', items: [] });
    }
  };
}

export function createResearch(deps: ResearchDeps) {
  const { view } = deps;
  const now = deps.now ?? Date.now;
  const quoteMap = new Map<string, QuoteSnapshot>();
  const quoteGate = createBackoffGate(() => WATCHLIST_BACKOFF, {
    now,
    ...(deps.random ? { random: deps.random } : {}),
  });
  const refreshNews = createNewsRefresh(deps, now);

  const activeCell = (): GridCell | undefined => deps.grid()?.activeCell();

  function renderWatchlist(): void {
    const grid = deps.grid();
    const shown = new Set<string>();
    for (const slot of grid?.slots() ?? []) {
      const state = grid?.cellAt(slot)?.state;
      if (state) shown.add(toSecid(state.ticker, state.secid));
    }
    const entries = deps.store().listWatchlist();
    view.setCount(entries.length);
    view.renderWatchlist(watchlistRows(entries, quoteMap, shown, toSecid));
  }

  /** `force` (a change of the list, an add) skips the pause after failures. */
  async function refreshWatchlistQuotes(force = false): Promise<void> {
    if (!force && !quoteGate.due()) return;
    const store = deps.store();
    const bySecid = new Map<string, { ticker: string }>();
    for (const entry of store.listWatchlist()) {
      const secid = toSecid(entry.ticker, entry.secid);
      bySecid.delete(secid);
      bySecid.set(secid, entry);
    }
    if (bySecid.size > 0) {
      const quotes = await deps.getQuotes([...bySecid.keys()], quoteFreshness(deps.pollMs()), {
        timeout: 6000,
        retries: 1,
      });
      if (quotes.length === 0) quoteGate.failed();
      else quoteGate.succeeded();
      for (const quote of quotes) {
        quoteMap.set(quote.secid, quote);
        const entry = bySecid.get(quote.secid);
        if (entry && quote.name) store.renameInWatchlist(entry.ticker, quote.name, quote.secid);
      }
    }
    renderWatchlist();
  }

  function renderDataWindow(timestamp?: number | null): void {
    view.renderDataWindow(dataWindowOf(view, activeCell(), timestamp));
  }

  /** A quote of the active cell arrived (the shell's active quote refresh). */
  function quoteArrived(quote: QuoteSnapshot): void {
    view.renderQuote(quotePanelTexts(quote));
    renderDataWindow();
    void refreshNews(false);
  }

  function activeCellChanged(): void {
    const state = activeCell()?.state;
    if (state) view.resetQuoteHeader(quoteHeader(state.ticker, state.secid, state.name));
    void refreshNews(false);
  }

  async function switchActiveSymbol(ticker: string, secid?: string): Promise<void> {
    const grid = deps.grid();
    const cell = grid?.activeCell();
    const code = String(ticker ?? '').trim();
    if (!grid || !cell || !/^\d{6}$/.test(code)) return;
    const id = secid?.trim() || undefined;
    grid.assignSymbol(grid.activeSlot(), code, id);
    try {
      await cell.setSymbol(code, id);
    } catch {
      // The cell shows its own error line.
    }
    await deps.refreshActiveQuote(true).catch(() => undefined);
    renderWatchlist();
    if (deps.isMobile()) deps.closeMobileSheet();
  }

  const addForm = createWatchlistAddForm(deps, {
    refreshWatchlistQuotes,
    switchActiveSymbol,
  });

  return {
    renderWatchlist,
    refreshWatchlistQuotes,
    refreshNews,
    renderDataWindow,
    quoteArrived,
    activeCellChanged,
    switchActiveSymbol,
    ...addForm,
    quoteMap: (): ReadonlyMap<string, QuoteSnapshot> => quoteMap,
    store: deps.store,
  };
}

export type Research = ReturnType<typeof createResearch>;
