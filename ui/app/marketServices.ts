// The market services of the page: the source selection with its caches, the one shared bar
// feed and the market gateway, created once by the shell's start-up.

import { createMarketDataStore, type BarFeed } from '../data/barFeed';
import { createMarketGateway, type MarketGateway } from '../data/marketGateway';
import { buildConfig } from '../data/buildConfig';
import { requestJson } from '../data/request';
import { configureSourceSelection, SOURCE_DOWN_MS, type SourceSelection } from '../data/source';
import type { KeyValueStore } from './state/keyValueStore';

export interface MarketServices {
  sources: SourceSelection;
  feed: BarFeed;
  getQuote: SourceSelection['getQuote'];
  gateway: MarketGateway;
}

/** Inside the desktop host and the mobile shells the gateway is reached through the pipeline. */
export function createPageGateway(pageUrl: string, inShell: () => boolean): MarketGateway {
  return createMarketGateway({
    baseUrl: buildConfig.marketGatewayBaseUrl,
    pageUrl,
    pipeline: () => (inShell() ? requestJson : null),
  });
}

export function createMarketServices(kv: KeyValueStore, gateway: MarketGateway): MarketServices {
  const sources = configureSourceSelection({ store: kv, gateway, downSourceMs: SOURCE_DOWN_MS });
  const feed = createMarketDataStore({ fetchBars: sources.fetchBars });
  return { sources, feed, getQuote: sources.getQuote, gateway };
}
