// Adding and removing comparisons of the active cell: the slot's list is normalised against
// the cell's own security, stored with the workspace and handed to the cell.

import { normalizeComparisons, securityKey, type Comparison } from '../../chart/comparison';
import type { Security } from '../../data/types';
import { normalizeSecurity } from '../state/recentSymbols';

export interface CompareGrid {
  activeSlot(): number;
  activeCell(): { state: { ticker: string; secid: string; name: string } } | undefined;
  comparisonsFor(slot: number): Comparison[];
  setComparisonsFor(slot: number, list: Comparison[]): void;
}

export interface CompareActionsDeps {
  grid(): CompareGrid;
  rememberRecentSymbol(security: Security): void;
  showToast(text: string): void;
  /** Refreshes the picker with the active cell's state. */
  refreshPicker(): void;
}

export interface CompareActions {
  add(record: unknown): Promise<void>;
  remove(comparison: Pick<Comparison, 'ticker' | 'secid'>): void;
}

export function createCompareActions(deps: CompareActionsDeps): CompareActions {
  return {
    async add(record) {
      const grid = deps.grid();
      const cell = grid.activeCell();
      const security = normalizeSecurity(record);
      if (!cell || !security) return;
      if (security.ticker === cell.state.ticker) {
        deps.showToast('当前窗口标的已作为主图，不能重复对比');
        return;
      }
      const slot = grid.activeSlot();
      const before = grid.comparisonsFor(slot);
      const entry = { ticker: security.ticker, secid: security.secid, name: security.name };
      const after = normalizeComparisons([...before, entry], cell.state.ticker);
      if (after.length === before.length) {
        deps.showToast('该标的已在对比列表中');
        return;
      }
      grid.setComparisonsFor(slot, after);
      deps.rememberRecentSymbol(security);
      deps.refreshPicker();
    },
    remove(comparison) {
      const grid = deps.grid();
      const cell = grid.activeCell();
      const slot = grid.activeSlot();
      const key = securityKey(comparison);
      const kept = grid.comparisonsFor(slot).filter((entry) => securityKey(entry) !== key);
      grid.setComparisonsFor(slot, normalizeComparisons(kept, cell?.state.ticker ?? ''));
      deps.refreshPicker();
    },
  };
}
