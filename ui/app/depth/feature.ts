// The details tab's order book and trades, following the active cell and its quote. They
// cost two requests per poll, so they are fetched only while the details tab shows.

import type { Disposer } from '../../base/listeners';
import { disposeAll, readyGrid, type FeatureContext } from '../featureContext';
import { createMarketDepth } from './marketDepth';
import { createMarketDepthView } from './marketDepthView';

export function install(context: FeatureContext): Disposer {
  const { shell, on } = context;
  const sources = () => context.market().sources;
  const depth = createMarketDepth({
    view: createMarketDepthView(context.doc),
    activeSecid: () => readyGrid(shell)?.activeCell()?.state.secid || null,
    isShown: () => shell.contextTabs().current() === 'details',
    fetchOrderBook: (secid, options) => sources().fetchOrderBook(secid, options),
    fetchTrades: (secid, count, options) => sources().fetchTrades(secid, count, options),
  });
  shell.contextTabs().register('details', { shown: () => void depth.refresh() });
  return disposeAll(
    on('activeCellChanged', () => {
      depth.reset();
      void depth.refresh();
    }),
    on('quoteArrived', ({ quote }) => depth.quoteArrived(quote)),
  );
}
