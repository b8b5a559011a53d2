// The intraday line, the order book and the latest trades, in the terminal's own records.
// Like the K-line answers they are cached by request for the gateway's cache time (in the
// desk's store too, when there is one), and identical requests in flight share one upstream
// request, so a security costs one upstream poll per cache time however many terminals, or
// gateways, show it.

import { createDetailFetches, directDetailSources, intradayDays } from '../../ui/data/marketDetail';
import type { OrderBookPayload, TradesPayload } from '../../ui/data/gatewayRequests';
import type { IntradayPayload } from '../../ui/data/intraday';
import { errorText } from '../../ui/data/requestErrors';
import type { SourceKey } from '../../ui/data/types';
import { createAnswerCache, type CachedAnswer } from './answerCache';
import { errorBody } from './http';
import type { GatewayOptions } from './options';
import { checkKeys, secidParam, wholeNumber } from './query';
import type { Answer } from './routes';
import { createSharedAnswers } from './sharedAnswers';
import type { SharedStore } from './sharedStore';
import type { Upstream } from './upstream';

export const DETAIL_PATHS = ['/v2/intraday', '/v2/book', '/v2/trades'] as const;
const MAX_TRADES = 200;

export interface DetailRoutes {
  /** The answer of one of DETAIL_PATHS; null for any other path. */
  answer(path: string, params: URLSearchParams): Promise<Answer | null>;
}

// The gateway names its sources by key, as its K-line answers do.
const SOURCE_NAMES: Readonly<Record<SourceKey, string>> = {
  eastmoney: 'eastmoney',
  tencent: 'tencent',
};

export function createDetailRoutes(
  upstream: Upstream,
  options: GatewayOptions,
  now: () => number,
  store: SharedStore | null = null,
): DetailRoutes {
  const fetches = createDetailFetches({
    withSource: (operation) => upstream.selection.withSource(operation),
    sources: directDetailSources(upstream.requestJson, now),
    gateway: { configured: () => false },
    labels: SOURCE_NAMES,
  });
  const requestOptions = { timeout: options.upstreamTimeoutMs, retries: 0 };
  const cacheOptions = { freshMs: options.cacheMs, maxEntries: options.maxCacheEntries, now };
  const cacheOf = <T extends object>(kind: string) =>
    createAnswerCache<T>({
      ...cacheOptions,
      shared: store ? createSharedAnswers<T>(store, kind, upstream) : null,
    });
  const intraday = cacheOf<IntradayPayload>('intraday');
  const books = cacheOf<OrderBookPayload>('book');
  const trades = cacheOf<TradesPayload>('trades');

  async function served<T extends object>(
    cache: ReturnType<typeof createAnswerCache<T>>,
    key: string,
    load: () => Promise<T>,
  ): Promise<Answer> {
    let value: CachedAnswer<T>;
    try {
      value = await cache.get(key, load);
    } catch (error) {
      return { status: 502, body: errorBody('UPSTREAM_UNAVAILABLE', errorText(error), []) };
    }
    const meta = {
      stale: value.stale,
      cacheAge: Math.max(0, Math.round((now() - value.at) / 1000)),
      updatedAt: value.at,
    };
    return { status: 200, body: { ...value.value, ...meta } };
  }

  return {
    async answer(path, params) {
      if (path === '/v2/intraday') {
        checkKeys(params, ['secid', 'days'], ['secid']);
        const secid = secidParam(params.get('secid') ?? '');
        const days = intradayDays(wholeNumber(params, 'days', 1, 1, 5));
        return served(intraday, `${secid}|${days}`, () =>
          fetches.fetchIntraday(secid, days, requestOptions),
        );
      }
      if (path === '/v2/book') {
        checkKeys(params, ['secid'], ['secid']);
        const secid = secidParam(params.get('secid') ?? '');
        return served(books, secid, () => fetches.fetchOrderBook(secid, requestOptions));
      }
      if (path === '/v2/trades') {
        checkKeys(params, ['secid', 'count'], ['secid']);
        const secid = secidParam(params.get('secid') ?? '');
        const count = wholeNumber(params, 'count', 20, 1, MAX_TRADES);
        return served(trades, `${secid}|${count}`, () =>
          fetches.fetchTrades(secid, count, requestOptions),
        );
      }
      return null;
    },
  };
}
