// The watchlist's add form: six digits are resolved and added with "添加", other texts
// search the securities as they are typed, and a chosen result is shown in the active cell.

import type { LookupSecurities, LookupUpdate } from '../../data/securityLookup';
import type { ResolvedSecurity } from '../../data/source';
import type { Security } from '../../data/types';
import { BAD_CODE_MESSAGE, type WatchlistStore } from '../state/watchlistStore';

export const SUGGESTION_LIMIT = 10;

const errorMessage = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;

/** The part of the research panels' view the form writes to. */
export interface WatchlistAddView {
  setTip(text: string): void;
  clearInput(): void;
  /** `null` hides the list; `done` is false while the service's answer is awaited. */
  renderSuggestions(
    update: { results: readonly Security[]; message: string; done: boolean } | null,
  ): void;
}

export interface WatchlistAddDeps {
  view: WatchlistAddView;
  store(): WatchlistStore;
  resolveSecurity(ticker: string, secid?: string): Promise<ResolvedSecurity>;
  lookupSecurities: LookupSecurities;
  /** Securities the user met go into the local directory. */
  rememberSecurities(list: readonly Partial<Security>[]): void;
}

export interface WatchlistAddHooks {
  /** `force` skips the pause after failures. */
  refreshWatchlistQuotes(force?: boolean): Promise<void>;
  switchActiveSymbol(ticker: string, secid?: string): Promise<void>;
}

export function createWatchlistAddForm(deps: WatchlistAddDeps, hooks: WatchlistAddHooks) {
  const { view } = deps;
  let cancelLookup: (() => void) | null = null;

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
      void hooks.refreshWatchlistQuotes(true).catch(() => undefined);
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
    void hooks.switchActiveSymbol(security.ticker, security.secid);
  }

  return { addByCode, addSecurity, searchTyped, openSecurity };
}
