// The comparison picker installed in the sidebar's compare view, following the active cell.

import type { Disposer } from '../../base/listeners';
import type { FeatureContext } from '../featureContext';
import { createCompareFeature } from './compareFeature';

export function install(context: FeatureContext): Disposer {
  const { shell, securities } = context;
  const compare = createCompareFeature({
    doc: context.doc,
    grid: () => shell.grid(),
    recent: securities.recent,
    listRecentSymbols: securities.listRecentSymbols,
    searchSecurities: securities.searchSecurities,
    showToast: (text) => shell.showToast(text),
  });
  compare.mount(shell.contextTabs());
  return context.on('activeCellChanged', () => compare.refresh());
}
