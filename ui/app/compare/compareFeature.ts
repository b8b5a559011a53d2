// The comparison picker as a feature of the window: the picker in the sidebar's compare view,
// fed with the active cell's state, and the grid-side add and remove handlers.

import type { Security } from '../../data/types';
import type { ContextTabs } from '../contextTabs';
import type { Grid } from '../grid';
import type { RecentSymbols } from '../state/recentSymbols';
import { createCompareActions } from './compareActions';
import { createComparePicker, type ComparePicker, type ComparePickerState } from './comparePicker';

export interface CompareFeatureDeps {
  doc: Document;
  grid(): Grid;
  recent: RecentSymbols;
  listRecentSymbols(limit: number): Security[];
  searchSecurities(text: string, limit: number): Promise<Security[]>;
  showToast(text: string): void;
}

export interface CompareFeature {
  mount(tabs: ContextTabs): void;
  /** The active cell or its list changed: the picker shows the new state. */
  refresh(): void;
}

export function createCompareFeature(deps: CompareFeatureDeps): CompareFeature {
  let picker: ComparePicker | null = null;

  const currentState = (): ComparePickerState => {
    const grid = deps.grid();
    const cell = grid.activeCell();
    return {
      primary: cell
        ? { ticker: cell.state.ticker, secid: cell.state.secid, name: cell.state.name }
        : null,
      symbols: grid.comparisonsFor(grid.activeSlot()),
    };
  };
  const refresh = (): void => picker?.setState(currentState());

  const actions = createCompareActions({
    grid: deps.grid,
    rememberRecentSymbol: (security) => deps.recent.remember(security),
    showToast: deps.showToast,
    refreshPicker: refresh,
  });

  return {
    mount(tabs) {
      if (picker) return;
      const container =
        deps.doc.querySelector<HTMLElement>('[data-context-view="compare"]') ??
        deps.doc.createElement('section');
      const mounted = createComparePicker({
        doc: deps.doc,
        container,
        searchSecurities: deps.searchSecurities,
        listRecentSymbols: deps.listRecentSymbols,
        add: actions.add,
        remove: actions.remove,
        isCurrentTab: () => tabs.current() === 'compare',
        schedule: (callback, ms) => setTimeout(callback, ms),
        cancel: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
      });
      picker = mounted;
      tabs.register('compare', {
        shown: () => mounted.open(currentState()),
        hidden: () => mounted.close(),
      });
    },
    refresh,
  };
}
