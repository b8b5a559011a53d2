// The market services of the page: the source selection with its caches, the one shared bar
// feed with the series source the cells read it through, the minute lines' feed and the market
// gateway, created once by the shell's start-up.

import { createMarketDataStore, type BarFeed } from '../data/barFeed';
import { openBarStream } from '../data/barStream';
import { createIntradayFeed, type IntradayFeed } from '../data/intradayFeed';
import { createMarketGateway, type MarketGateway } from '../data/marketGateway';
import { buildConfig } from '../data/buildConfig';
import { requestJson } from '../data/request';
import { createSeriesSource, type SeriesSource } from '../data/seriesSource';
import { configureSourceSelection, SOURCE_DOWN_MS, type SourceSelection } from '../data/source';
import type { KeyValueStore } from './state/keyValueStore';

export interface MarketServices {
  sources: SourceSelection;
  feed: BarFeed;
  series: SeriesSource;
  /** The minute lines of the 分时 and 五日 cells, one polling group per security and day count. */
  intradayFeed: IntradayFeed;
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
  const series = createSeriesSource({
    feed,
    stream: {
      streamUrl: (request) => gateway.gatewayStreamUrl(request),
      openBarStream: (url, handlers) => openBarStream(url, handlers),
    },
  });
  const intradayFeed = createIntradayFeed({ fetchIntraday: sources.fetchIntraday });
  return { sources, feed, series, intradayFeed, getQuote: sources.getQuote, gateway };
}
