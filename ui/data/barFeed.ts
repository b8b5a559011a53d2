// The K-line bars under every chart series (seriesSource.ts hands them to the charts).
// One-off loads are coalesced and cached for a moment; live subscriptions to the same
// security, period and adjustment share one polling group, which fetches the latest
// three bars on its own timer and fans every outcome out to its subscribers. The feed knows nothing of sources or
// settings: the fetch is injected, and subscribers pass their interval and whether
// they are enabled.

import {
  consumersOf,
  createPollingGroups,
  deliver,
  pollingStats,
  subscribePolling,
  type FeedPriority,
  type PollingClock,
} from './pollingGroups';
import type { Bar, KlineRequest } from './types';

/** What a K-line fetch returns: bars, and the gateway's metadata when it served them. */
export interface BarPayload {
  bars: Bar[];
  source?: string;
  stale?: boolean;
  /** Age of the gateway's data, in seconds. */
  cacheAge?: number;
  updatedAt?: number | string | null;
}

export type FeedConnection = 'live' | 'stale' | 'reconnecting';

export interface FeedQuality {
  connection: FeedConnection;
  stale: boolean;
  source: string;
  updatedAt: number | string | null;
  cacheAgeMs: number;
  receivedAt: number;
}

export interface FeedPayload extends BarPayload {
  quality: FeedQuality;
  receivedAt: number;
}

export type { FeedPriority };

export interface FeedRequestOptions {
  priority?: FeedPriority;
  [option: string]: unknown;
}

export type FetchBarsFn = (
  request: KlineRequest,
  options: FeedRequestOptions,
) => Promise<BarPayload>;

export interface FeedStatus {
  failures: number;
  quality: FeedQuality;
  error?: unknown;
}

export interface FeedErrorReport {
  failures: number;
  error: unknown;
  quality: FeedQuality;
}

export interface SubscriberOptions {
  secid: string;
  klt: KlineRequest['klt'];
  fqt?: KlineRequest['fqt'];
  intervalMs?: number;
  enabled?: boolean;
  priority?: FeedPriority;
  initialDelayMs?: number;
  onData?: (payload: FeedPayload) => void;
  onStatus?: (status: FeedStatus) => void;
  onError?: (report: FeedErrorReport) => void;
}

export interface BarSubscription {
  /** Polls the group now; the payload, or undefined when the poll failed or nobody is enabled. */
  refresh(): Promise<FeedPayload | undefined>;
  close(): void;
  update(options: Partial<Omit<SubscriberOptions, 'secid' | 'klt' | 'fqt'>>): void;
}

export interface FeedStats {
  groups: number;
  consumers: number;
  activeGroups: number;
  pendingSnapshots: number;
}

export interface BarFeed {
  loadBars(request: KlineRequest, options?: FeedRequestOptions): Promise<BarPayload>;
  subscribeBars(options: SubscriberOptions): BarSubscription;
  getStats(): FeedStats;
}

export interface MarketDataStoreDeps extends PollingClock {
  fetchBars: FetchBarsFn;
}

const LOAD_CACHE_MS = 1200;
const BARS_PER_POLL = 3;

/** Connection quality of one successful poll. */
export function deriveQuality(payload: BarPayload, receivedAt: number): FeedQuality {
  const stale = payload.stale === true;
  const { source, cacheAge, updatedAt } = payload;
  return {
    connection: stale ? 'stale' : 'live',
    stale,
    source: typeof source === 'string' && source !== '' ? source : 'direct',
    updatedAt: updatedAt ?? null,
    cacheAgeMs: typeof cacheAge === 'number' && Number.isFinite(cacheAge) ? cacheAge * 1000 : 0,
    receivedAt,
  };
}

function failedQuality(receivedAt: number): FeedQuality {
  return {
    connection: 'reconnecting',
    stale: false,
    source: 'unknown',
    updatedAt: null,
    cacheAgeMs: 0,
    receivedAt,
  };
}

/** One-off loads: coalesced while in flight, then kept for LOAD_CACHE_MS. */
function createLoads(fetchBars: FetchBarsFn, now: () => number) {
  const cache = new Map<string, { at: number; payload: BarPayload }>();
  const inFlight = new Map<string, Promise<BarPayload>>();
  function loadBars(request: KlineRequest, options: FeedRequestOptions = {}): Promise<BarPayload> {
    const key = [
      request.secid,
      Number(request.klt),
      Number(request.fqt),
      Number(request.limit),
      request.end ?? '',
    ].join('|');
    const cached = cache.get(key);
    if (cached && now() - cached.at <= LOAD_CACHE_MS) return Promise.resolve(cached.payload);
    const pending = inFlight.get(key);
    if (pending) return pending;
    // Asked at once, not a turn later: a cell asks for its first screen before it resolves
    // its security, and the request queue serves in order of arrival.
    const load = new Promise<BarPayload>((resolve) => resolve(fetchBars(request, options)))
      .then((payload) => {
        cache.set(key, { at: now(), payload });
        return payload;
      })
      .finally(() => inFlight.delete(key));
    inFlight.set(key, load);
    return load;
  }
  return { loadBars, pending: () => inFlight.size };
}

type BarGroupKey = Pick<KlineRequest, 'secid' | 'klt' | 'fqt'>;

function createBarGroups(deps: MarketDataStoreDeps, now: () => number) {
  return createPollingGroups<BarGroupKey, SubscriberOptions, FeedPayload>(
    {
      async fetch(group, options) {
        const payload = await deps.fetchBars({ ...group.request, limit: BARS_PER_POLL }, options);
        const receivedAt = now();
        return { ...payload, quality: deriveQuality(payload, receivedAt), receivedAt };
      },
      settled(group, outcome) {
        const status = { failures: 0, quality: outcome.quality };
        for (const options of consumersOf(group)) {
          deliver(options.onStatus, status);
          deliver(options.onData, outcome);
        }
      },
      failed(group, error) {
        const { failures } = group;
        const quality = failedQuality(now());
        for (const options of consumersOf(group)) {
          deliver(options.onStatus, { failures, quality, error });
          deliver(options.onError, { failures, error, quality });
        }
      },
    },
    { ...deps, now },
  );
}

function subscribeBars(
  groups: ReturnType<typeof createBarGroups>,
  options: SubscriberOptions,
): BarSubscription {
  const { secid, klt, fqt } = options;
  const key = [secid, Number(klt), Number(fqt)].join('|');
  const subscription = subscribePolling(groups, key, { secid, klt, fqt }, options);
  return {
    refresh: subscription.refresh,
    close: subscription.close,
    update: (changes) => subscription.update({ ...changes, secid, klt, fqt }),
  };
}

export function createMarketDataStore(deps: MarketDataStoreDeps): BarFeed {
  if (typeof deps?.fetchBars !== 'function')
    throw new Error('createMarketDataStore requires fetchBars');
  const now = deps.now ?? Date.now;
  const groups = createBarGroups(deps, now);
  const loads = createLoads(deps.fetchBars, now);
  const getStats = (): FeedStats => ({
    ...pollingStats(groups),
    pendingSnapshots: loads.pending(),
  });

  return {
    loadBars: loads.loadBars,
    subscribeBars: (options) => subscribeBars(groups, options),
    getStats,
  };
}
