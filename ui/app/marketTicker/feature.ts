// The market ticker strip under the grid: filled at start-up and every 15 s after, from the
// market overview.

import type { Disposer } from '../../base/listeners';
import type { Timers } from '../../base/timers';
import { createMarketOverview } from '../../data/overview';
import type { FeatureContext } from '../featureContext';
import { createTickerRenderer } from './marketTicker';
import { createMarketTickerView } from './marketTickerView';

export const MARKET_TICKER_MS = 15_000;

/**
 * Refreshes now and every `MARKET_TICKER_MS`: one refresh at a time, and none in the mobile
 * presentation, which hides the strip.
 */
export function startTickerRefresh(
  timers: Timers,
  isMobile: () => boolean,
  refresh: () => Promise<unknown>,
): Disposer {
  let running = false;
  const tick = (): void => {
    if (isMobile() || running) return;
    running = true;
    void Promise.resolve()
      .then(refresh)
      .catch(() => undefined)
      .finally(() => {
        running = false;
      });
  };
  tick();
  const handle = timers.setInterval(tick, MARKET_TICKER_MS);
  return () => timers.clearInterval(handle);
}

export function install(context: FeatureContext): Disposer {
  const { shell } = context;
  const overview = createMarketOverview({
    getQuote: (secid, freshness, options) =>
      context.market().sources.getQuote(secid, freshness, options),
  });
  const render = createTickerRenderer(createMarketTickerView(context.doc));
  let stop: Disposer = () => undefined;
  const unsubscribe = context.on('running', () => {
    stop = startTickerRefresh(
      context.timers,
      () => shell.mobile().state().mobile,
      async () => render(await overview.fetchMarketOverview()),
    );
  });
  return () => {
    unsubscribe();
    stop();
  };
}
