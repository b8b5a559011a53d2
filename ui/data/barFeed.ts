// The one place where chart cells get K-line bars. One-off loads are coalesced and
// cached for a moment; live subscriptions to the same security, period and adjustment
// share one polling group, which fetches the latest three bars on its own timer and
// fans every outcome out to its subscribers. The feed knows nothing of sources or
// settings: the fetch is injected, and subscribers pass their interval and whether
// they are enabled.

import { backoffDelay } from './backoff';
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

export type FeedPriority = 'high' | 'normal' | 'low';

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

export interface MarketDataStoreDeps {
  fetchBars: FetchBarsFn;
  now?: () => number;
  setTimeoutImpl?: (callback: () => void, ms: number) => unknown;
  clearTimeoutImpl?: (handle: unknown) => void;
  /** [0, 1): the jitter of the failure back-off. */
  random?: () => number;
}

const LOAD_CACHE_MS = 1200;
const BARS_PER_POLL = 3;
const MIN_DELAY_MS = 250;
const DEFAULT_INTERVAL_MS = 3000;
const DISABLED_RECHECK_MS = 1000;
// Below 15 s so that, once the services answer again, the next poll and the drawing of
// its bars fit within 15 s of the recovery.
const MAX_BACKOFF_MS = 14_000;
const PRIORITY_RANK: Record<FeedPriority, number> = { high: 0, normal: 1, low: 2 };

interface Consumer {
  id: number;
  options: SubscriberOptions;
}

interface Group {
  key: string;
  secid: string;
  klt: KlineRequest['klt'];
  fqt: KlineRequest['fqt'];
  consumers: Map<number, Consumer>;
  timer: { handle: unknown } | null;
  polling: Promise<FeedPayload | undefined> | null;
  failures: number;
  lastPayload: FeedPayload | null;
}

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

/** One subscriber's callback failing must not keep the others from their data. */
function deliver<T>(callback: ((value: T) => void) | undefined, value: T): void {
  if (!callback) return;
  try {
    callback(value);
  } catch {
    // Subscribers own their errors; the feed goes on.
  }
}

const isEnabled = (consumer: Consumer) => consumer.options.enabled !== false;

function enabledConsumers(group: Group): Consumer[] {
  return [...group.consumers.values()].filter(isEnabled);
}

function groupInterval(group: Group): number {
  const enabled = enabledConsumers(group);
  if (enabled.length === 0) return DISABLED_RECHECK_MS;
  const asked = enabled.map((c) => Number(c.options.intervalMs) || DEFAULT_INTERVAL_MS);
  return Math.max(MIN_DELAY_MS, Math.min(...asked));
}

function groupPriority(group: Group): FeedPriority {
  let best: FeedPriority = 'low';
  for (const consumer of enabledConsumers(group)) {
    const asked = consumer.options.priority;
    const priority: FeedPriority = asked && asked in PRIORITY_RANK ? asked : 'normal';
    if (PRIORITY_RANK[priority] < PRIORITY_RANK[best]) best = priority;
  }
  return best;
}

interface Feed {
  fetchBars: FetchBarsFn;
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  random: () => number;
  groups: Map<string, Group>;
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

const isCurrent = (feed: Feed, group: Group) =>
  feed.groups.get(group.key) === group && group.consumers.size > 0;

function cancelTimer(feed: Feed, group: Group): void {
  if (group.timer) feed.clearTimer(group.timer.handle);
  group.timer = null;
}

function schedule(feed: Feed, group: Group, delayMs: number): void {
  if (!isCurrent(feed, group)) return;
  cancelTimer(feed, group);
  const timer = {
    handle: feed.setTimer(
      () => {
        if (group.timer !== timer) return;
        group.timer = null;
        void poll(feed, group, true);
      },
      Math.max(delayMs, MIN_DELAY_MS),
    ),
  };
  group.timer = timer;
}

function poll(feed: Feed, group: Group, scheduled: boolean): Promise<FeedPayload | undefined> {
  if (!isCurrent(feed, group)) return Promise.resolve(undefined);
  if (group.polling) return group.polling;
  if (enabledConsumers(group).length === 0) {
    if (scheduled) schedule(feed, group, DISABLED_RECHECK_MS);
    return Promise.resolve(undefined);
  }
  const running = runPoll(feed, group).finally(() => {
    group.polling = null;
  });
  group.polling = running;
  return running;
}

function settled(group: Group, payload: BarPayload, receivedAt: number): FeedPayload {
  group.failures = 0;
  const quality = deriveQuality(payload, receivedAt);
  const outcome = { ...payload, quality, receivedAt };
  group.lastPayload = outcome;
  for (const consumer of [...group.consumers.values()]) {
    deliver(consumer.options.onStatus, { failures: 0, quality });
    deliver(consumer.options.onData, outcome);
  }
  return outcome;
}

function failed(group: Group, error: unknown, receivedAt: number): void {
  group.failures += 1;
  const { failures } = group;
  const quality = failedQuality(receivedAt);
  for (const consumer of [...group.consumers.values()]) {
    deliver(consumer.options.onStatus, { failures, quality, error });
    deliver(consumer.options.onError, { failures, error, quality });
  }
}

async function runPoll(feed: Feed, group: Group): Promise<FeedPayload | undefined> {
  const startedAt = feed.now();
  const request: KlineRequest = {
    secid: group.secid,
    klt: group.klt,
    fqt: group.fqt,
    limit: BARS_PER_POLL,
  };
  let outcome: FeedPayload | undefined;
  try {
    // No quick retries: the group's own back-off is the retry, so a failing network gets
    // one request per poll.
    const options = { priority: groupPriority(group), retries: 0 };
    outcome = settled(group, await feed.fetchBars(request, options), feed.now());
  } catch (error) {
    failed(group, error, feed.now());
  }
  const interval = groupInterval(group);
  const delay = outcome
    ? interval - (feed.now() - startedAt)
    : backoffDelay(
        { baseMs: interval, capMs: MAX_BACKOFF_MS, maxDoublings: 3 },
        group.failures,
        feed.random,
      );
  schedule(feed, group, delay);
  return outcome;
}

function joinGroup(feed: Feed, options: SubscriberOptions): Group {
  const key = [options.secid, Number(options.klt), Number(options.fqt)].join('|');
  let group = feed.groups.get(key);
  if (!group) {
    group = {
      key,
      secid: options.secid,
      klt: options.klt,
      fqt: options.fqt,
      consumers: new Map(),
      timer: null,
      polling: null,
      failures: 0,
      lastPayload: null,
    };
    feed.groups.set(key, group);
  }
  return group;
}

function subscribeBars(feed: Feed, consumer: Consumer): BarSubscription {
  const group = joinGroup(feed, consumer.options);
  group.consumers.set(consumer.id, consumer);
  if (group.lastPayload) deliver(consumer.options.onData, group.lastPayload);

  const initialDelay = consumer.options.initialDelayMs ?? MIN_DELAY_MS;
  if (group.consumers.size === 1) schedule(feed, group, initialDelay);
  else if (group.timer) schedule(feed, group, Math.min(initialDelay, groupInterval(group)));

  let closed = false;
  return {
    refresh: () => (closed ? Promise.resolve(undefined) : poll(feed, group, false)),
    close() {
      if (closed) return;
      closed = true;
      group.consumers.delete(consumer.id);
      if (group.consumers.size === 0) {
        cancelTimer(feed, group);
        if (feed.groups.get(group.key) === group) feed.groups.delete(group.key);
      }
    },
    update(changes) {
      if (closed) return;
      const { secid, klt, fqt } = consumer.options;
      consumer.options = { ...consumer.options, ...changes, secid, klt, fqt };
      if ('intervalMs' in changes && group.timer) schedule(feed, group, groupInterval(group));
    },
  };
}

export function createMarketDataStore(deps: MarketDataStoreDeps): BarFeed {
  if (typeof deps?.fetchBars !== 'function')
    throw new Error('createMarketDataStore requires fetchBars');
  const now = deps.now ?? Date.now;
  const feed: Feed = {
    fetchBars: deps.fetchBars,
    now,
    setTimer:
      deps.setTimeoutImpl ?? ((callback: () => void, ms: number) => setTimeout(callback, ms)),
    clearTimer:
      deps.clearTimeoutImpl ??
      ((handle: unknown) => clearTimeout(handle as ReturnType<typeof setTimeout>)),
    random: deps.random ?? Math.random,
    groups: new Map(),
  };
  const loads = createLoads(deps.fetchBars, now);
  let nextConsumerId = 1;

  function getStats(): FeedStats {
    let consumers = 0;
    let activeGroups = 0;
    for (const group of feed.groups.values()) {
      consumers += group.consumers.size;
      if (group.timer || group.polling) activeGroups += 1;
    }
    return { groups: feed.groups.size, consumers, activeGroups, pendingSnapshots: loads.pending() };
  }

  return {
    loadBars: loads.loadBars,
    subscribeBars: (options) =>
      subscribeBars(feed, { id: nextConsumerId++, options: { ...options } }),
    getStats,
  };
}
