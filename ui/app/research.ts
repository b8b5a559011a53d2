// The research views of the context sidebar: the watchlist with its live quotes and its
// add form (which also searches by code, name or pinyin), the quote panel and news of the
// active security, the data window, and the operation that shows a security in the active
// cell. The logic lives here; the page is reached through `ResearchView`.

import { toSecid } from '../data/eastmoney';
import type { NewsResult } from '../data/news';
import type { RequestOptions } from '../data/request';
import { createBackoffGate, type BackoffPolicy } from '../data/backoff';
import type { LookupSecurities, LookupUpdate } from '../data/securityLookup';
import type { ResolvedSecurity } from '../data/source';
import type { Bar, QuoteSnapshot, Security } from '../data/types';
import type { GridCell } from './cellContract';
import { dataWindowTexts, type DataWindowTexts } from './dataWindow';
import type { Grid } from './grid';
import {
  quoteHeader,
  quotePanelTexts,
  watchlistRows,
  type QuoteHeader,
  type QuotePanelTexts,
  type WatchlistRow,
} from './quotePanel';
import { BAD_CODE_MESSAGE, type WatchlistStore } from './state/watchlistStore';

export const NEWS_RELOAD_MS = 300_000;
export const NEWS_COUNT = 6;
export const SUGGESTION_LIMIT = 10;
/** Pause of the watchlist quotes after a cycle that got no quote at all: 4–5 s, doubling to a minute. */
const WATCHLIST_BACKOFF: BackoffPolicy = { baseMs: 2500, capMs: 60_000 };

export interface ResearchView {
  renderWatchlist(rows: readonly WatchlistRow[]): void;
  setCount(count: number): void;
  setTip(text: string): void;
  clearInput(): void;
  /** `null` hides the list; `done` is false while the service's answer is awaited. */
  renderSuggestions(
    update: { results: readonly Security[]; message: string; done: boolean } | null,
  ): void;
  resetQuoteHeader(header: QuoteHeader): void;
  renderQuote(texts: QuotePanelTexts): void;
  showNewsEmpty(): void;
  renderNews(result: NewsResult): void;
  renderDataWindow(texts: DataWindowTexts): void;
  /** The cell's source and update labels as its header shows them. */
  cellLabels(cell: GridCell): { source: string; updated: string };
}

export interface ResearchDeps {
  view: ResearchView;
  store(): WatchlistStore;
  grid(): Grid | null;
  pollMs(): number;
  getQuotes(
    secids: readonly string[],
    freshnessMs: number,
    options: RequestOptions,
  ): Promise<QuoteSnapshot[]>;
  resolveSecurity(ticker: string, secid?: string): Promise<ResolvedSecurity>;
  fetchNews(secid: string, count: number): Promise<NewsResult>;
  lookupSecurities: LookupSecurities;
  /** Securities the user met go into the local directory. */
  rememberSecurities(list: readonly Partial<Security>[]): void;
  refreshActiveQuote(force: boolean): Promise<void>;
  isMobile(): boolean;
  closeMobileSheet(): void;
  now?: () => number;
  random?: () => number;
}

const errorMessage = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;

export function quoteFreshness(pollMs: number): number {
  return Math.max(1000, pollMs - 250);
}

export function createResearch(deps: ResearchDeps) {
  const { view } = deps;
  const now = deps.now ?? Date.now;
  const quoteMap = new Map<string, QuoteSnapshot>();
  const quoteGate = createBackoffGate(() => WATCHLIST_BACKOFF, {
    now,
    ...(deps.random ? { random: deps.random } : {}),
  });
  let newsSecid = '';
  let newsLoadedAt = -Infinity;
  let cancelLookup: (() => void) | null = null;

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

  async function refreshNews(force = false): Promise<void> {
    const secid = activeCell()?.state.secid ?? '';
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
  }

  function renderDataWindow(timestamp?: number | null): void {
    const cell = activeCell();
    if (!cell) {
      view.renderDataWindow(dataWindowTexts(null));
      return;
    }
    const bars = (cell.chart?.getDataList() ?? []) as readonly Bar[];
    const labels = view.cellLabels(cell);
    view.renderDataWindow(
      dataWindowTexts(
        {
          ticker: cell.state.ticker,
          name: cell.state.name,
          decimal: cell.state.decimal,
          bars,
          sourceLabel: labels.source,
          updatedLabel: labels.updated,
        },
        timestamp,
      ),
    );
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

  async function addByCode(text: string): Promise<void> {
    const code = text.trim();
    if (!/^\d{6}$/.test(code)) {
      view.setTip(BAD_CODE_MESSAGE);
      return;
    }
    view.setTip('查询中…');
    try {
      const resolved = await deps.resolveSecurity(code);
      addSecurity({ ticker: resolved.ticker, name: resolved.name, secid: resolved.secid });
    } catch (error) {
      view.setTip(errorMessage(error, '添加失败'));
    }
  }

  /** Adds a security whose name and secid are known (a resolved code or a search result). */
  function addSecurity(security: Pick<Security, 'ticker' | 'name' | 'secid'>): void {
    try {
      const added = deps.store().addToWatchlist(security.ticker, security.name, security.secid);
      view.setTip(added ? `已添加 ${security.name}` : '已在自选中');
      view.clearInput();
      view.renderSuggestions(null);
      deps.rememberSecurities([security]);
      void refreshWatchlistQuotes(true).catch(() => undefined);
    } catch (error) {
      view.setTip(errorMessage(error, '添加失败'));
    }
  }

  /** Typing in the add field: six digits wait for "添加"; other texts search. */
  function searchTyped(text: string): void {
    cancelLookup?.();
    cancelLookup = null;
    const query = text.trim();
    if (query === '') {
      view.renderSuggestions(null);
      return;
    }
    cancelLookup = deps.lookupSecurities(query, SUGGESTION_LIMIT, (update: LookupUpdate) => {
      const message =
        update.results.length > 0
          ? ''
          : !update.done
            ? '搜索中…'
            : update.error
              ? errorMessage(update.error, '搜索失败')
              : '未找到匹配的证券';
      view.renderSuggestions({ results: update.results, message, done: update.done });
    });
  }

  /** A search result chosen: shown in the active cell and remembered. */
  function openSecurity(security: Security): void {
    view.renderSuggestions(null);
    view.clearInput();
    deps.rememberSecurities([security]);
    void switchActiveSymbol(security.ticker, security.secid);
  }

  return {
    renderWatchlist,
    refreshWatchlistQuotes,
    refreshNews,
    renderDataWindow,
    quoteArrived,
    activeCellChanged,
    switchActiveSymbol,
    addByCode,
    addSecurity,
    searchTyped,
    openSecurity,
    quoteMap: (): ReadonlyMap<string, QuoteSnapshot> => quoteMap,
    store: deps.store,
  };
}

export type Research = ReturnType<typeof createResearch>;
