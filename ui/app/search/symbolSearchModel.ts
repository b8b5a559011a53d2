// What the symbol search dialog shows, without a DOM: the results of the latest query, the
// kind filter, the selected row and the message for an empty list. A query's answer is used
// only while no newer query (or a close) has taken a request number since.

import type { Security } from '../../data/types';

export const SYMBOL_SEARCH_DELAY_MS = 140;
const SEARCH_LIMIT = 24;
const RECENT_LIMIT = 12;
export const SYMBOL_FILTERS = ['all', '指数', 'ETF', '股票'] as const;
export type SymbolFilter = (typeof SYMBOL_FILTERS)[number];

export interface SymbolSearchModelDeps {
  searchSecurities(text: string, limit: number): Promise<unknown>;
  listRecentSymbols(limit: number): Security[];
}

export interface SymbolSearchModel {
  /** Runs a query; resolves true when its answer was applied (false when overtaken). */
  run(query: string): Promise<boolean>;
  /** Makes any pending answer stale. */
  invalidate(): void;
  setFilter(filter: string): boolean;
  filter(): SymbolFilter;
  rows(): Security[];
  selected(): number;
  select(index: number): void;
  move(step: number): void;
  message(): string;
  lastQuery(): string;
  /** The row Enter chooses: the one whose ticker is the typed six digits, else the selected. */
  choiceFor(text: string): Security | undefined;
}

export function createSymbolSearchModel(deps: SymbolSearchModelDeps): SymbolSearchModel {
  let results: Security[] = [];
  let filter: SymbolFilter = 'all';
  let selected = 0;
  let message = '';
  let query = '';
  let requestNumber = 0;

  const rows = (): Security[] =>
    filter === 'all' ? results : results.filter((security) => security.kind === filter);
  const clampSelection = (index: number): number => Math.max(0, Math.min(rows().length - 1, index));

  function show(list: Security[], text: string): void {
    results = list;
    message = text;
    selected = 0;
  }

  async function run(text: string): Promise<boolean> {
    query = text.trim();
    const number = (requestNumber += 1);
    if (query === '') {
      show(deps.listRecentSymbols(RECENT_LIMIT), '输入代码、名称或拼音开始搜索');
      return true;
    }
    const asked = query;
    try {
      const found = await deps.searchSecurities(asked, SEARCH_LIMIT);
      if (number !== requestNumber) return false;
      show(Array.isArray(found) ? (found as Security[]) : [], `没有找到“${asked}”`);
    } catch (error) {
      if (number !== requestNumber) return false;
      show([], (error instanceof Error && error.message) || '证券搜索暂不可用');
    }
    return true;
  }

  return {
    run,
    invalidate: () => void (requestNumber += 1),
    setFilter(value) {
      const known = SYMBOL_FILTERS.find((candidate) => candidate === value);
      if (!known) return false;
      filter = known;
      selected = 0;
      return true;
    },
    filter: () => filter,
    rows,
    selected: () => clampSelection(selected),
    select: (index) => void (selected = clampSelection(index)),
    move: (step) => void (selected = clampSelection(clampSelection(selected) + step)),
    message: () => message,
    lastQuery: () => query,
    choiceFor(text) {
      const typed = text.trim();
      const shown = rows();
      const exact = /^\d{6}$/.test(typed)
        ? shown.find((security) => security.ticker === typed)
        : undefined;
      return exact ?? shown[clampSelection(selected)];
    },
  };
}

export interface OpeningKey {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  isComposing?: boolean;
}

/**
 * Whether a key typed at the page (not in a text field, no dialog open) opens the dialog with
 * that character: a single digit or Latin letter, Shift allowed, no other modifier.
 */
export function opensSymbolSearch(
  event: OpeningKey,
  page: { typing: boolean; dialogOpen: boolean },
): boolean {
  if (page.typing || page.dialogOpen || event.isComposing) return false;
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return /^[0-9a-z]$/i.test(event.key);
}
