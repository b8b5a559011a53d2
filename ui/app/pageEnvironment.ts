// The real page as the features and the shell see it: the document and window, the sealable
// store, the host bridge, the menus, the market services (once start-up has created them)
// and the security searches the pickers share.

import { pageTimers } from '../base/timers';
import { isAndroidShell, shellPlatform } from '../data/androidShell';
import { hostInvoke } from '../data/hostBridge';
import { configureSecuritySearch } from '../data/search';
import type { PageEnvironment } from './featureContext';
import { createMarketServices, createPageGateway, type MarketServices } from './marketServices';
import { createMenus } from './page/menus';
import { createLocalStorageStore, createSealableStore, pageStorage } from './state/keyValueStore';
import { createRecentSymbols, listRecentSymbols } from './state/recentSymbols';
import { readWatchlist } from './state/watchlist';

export interface PageProgram {
  env: PageEnvironment;
  /** The shell's `createMarketData`: creates the market services the environment hands out. */
  createMarketData(): MarketServices;
}

export function createPageEnvironment(doc: Document, win: Window): PageProgram {
  const invoke = hostInvoke();
  const kv = createSealableStore(createLocalStorageStore(pageStorage()));
  const inShell = () => invoke !== null || ['android', 'ios'].includes(shellPlatform() ?? '');
  const gateway = createPageGateway(win.location.href, inShell);
  let market: MarketServices | null = null;

  const recent = createRecentSymbols(kv.store);
  const securitySearch = configureSecuritySearch({
    gatewaySearch: (text, limit) => gateway.searchFirst(text, limit),
  });

  const env: PageEnvironment = {
    doc,
    win,
    kv: kv.store,
    sealStore: kv.seal,
    timers: pageTimers,
    hostInvoke: invoke,
    androidShell: isAndroidShell(),
    gridElement: doc.getElementById('grid') ?? doc.createElement('div'),
    market() {
      if (!market) throw new Error('market data is not set up yet');
      return market;
    },
    menus: createMenus(doc),
    securities: {
      recent,
      listRecentSymbols: (limit) =>
        listRecentSymbols(recent.list(), readWatchlist(kv.store), limit),
      searchSecurities: (text, limit) => securitySearch.searchSecurities(text, limit),
    },
  };
  return {
    env,
    createMarketData() {
      market = createMarketServices(kv.store, gateway);
      return market;
    },
  };
}
