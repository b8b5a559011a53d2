// Live 分时 lines. Every view showing the same security and number of days shares one
// polling group; each poll fetches the sessions anew and merges the newest minutes into
// the group's days (a new session date starts a new day), and every subscriber gets the
// merged days. Like the bar feed, the fetch and the timers are injected, subscribers
// pass their interval and whether they are enabled, and failures back off.

import { backoffDelay } from './backoff';
import { mergeIntradayDays, type IntradayPayload } from './intraday';
import type { FeedPriority } from './barFeed';
import { intradayDays } from './marketDetail';

export interface IntradayFeedPayload extends IntradayPayload {
  receivedAt: number;
}

export interface IntradayErrorReport {
  failures: number;
  error: unknown;
}

export type FetchIntradayFn = (
  secid: string,
  days: number,
  options: { priority: FeedPriority; retries: number },
) => Promise<IntradayPayload>;

export interface IntradaySubscriberOptions {
  secid: string;
  /** Sessions to follow: 1 (分时) or 5 (五日). */
  days?: number;
  intervalMs?: number;
  enabled?: boolean;
  priority?: FeedPriority;
  initialDelayMs?: number;
  onData?: (payload: IntradayFeedPayload) => void;
  onError?: (report: IntradayErrorReport) => void;
}

export interface IntradaySubscription {
  /** Polls the group now; the merged payload, or undefined when the poll failed or nobody is enabled. */
  refresh(): Promise<IntradayFeedPayload | undefined>;
  close(): void;
  update(changes: Partial<Omit<IntradaySubscriberOptions, 'secid' | 'days'>>): void;
}

export interface IntradayFeed {
  subscribeIntraday(options: IntradaySubscriberOptions): IntradaySubscription;
  getStats(): { groups: number; consumers: number };
}

export interface IntradayFeedDeps {
  fetchIntraday: FetchIntradayFn;
  now?: () => number;
  setTimeoutImpl?: (callback: () => void, ms: number) => unknown;
  clearTimeoutImpl?: (handle: unknown) => void;
  random?: () => number;
}

const MIN_DELAY_MS = 250;
const DEFAULT_INTERVAL_MS = 3000;
const DISABLED_RECHECK_MS = 1000;
const MAX_BACKOFF_MS = 14_000;
const PRIORITY_RANK: Record<FeedPriority, number> = { high: 0, normal: 1, low: 2 };

interface Group {
  key: string;
  secid: string;
  days: number;
  consumers: Map<number, IntradaySubscriberOptions>;
  timer: { handle: unknown } | null;
  polling: Promise<IntradayFeedPayload | undefined> | null;
  failures: number;
  last: IntradayFeedPayload | null;
}

function deliver<T>(callback: ((value: T) => void) | undefined, value: T): void {
  try {
    callback?.(value);
  } catch {
    // A subscriber's failure is its own; the others still get their data.
  }
}

const enabled = (group: Group) =>
  [...group.consumers.values()].filter((options) => options.enabled !== false);

function groupInterval(group: Group): number {
  const asked = enabled(group).map((o) => Number(o.intervalMs) || DEFAULT_INTERVAL_MS);
  return asked.length === 0 ? DISABLED_RECHECK_MS : Math.max(MIN_DELAY_MS, Math.min(...asked));
}

function groupPriority(group: Group): FeedPriority {
  return enabled(group)
    .map((o) => (o.priority && o.priority in PRIORITY_RANK ? o.priority : 'normal'))
    .reduce<FeedPriority>((best, p) => (PRIORITY_RANK[p] < PRIORITY_RANK[best] ? p : best), 'low');
}

interface Feed {
  fetchIntraday: FetchIntradayFn;
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  random: () => number;
  groups: Map<string, Group>;
}

const isCurrent = (feed: Feed, group: Group) =>
  feed.groups.get(group.key) === group && group.consumers.size > 0;

function cancel(feed: Feed, group: Group): void {
  if (group.timer) feed.clearTimer(group.timer.handle);
  group.timer = null;
}

function schedule(feed: Feed, group: Group, delayMs: number): void {
  if (!isCurrent(feed, group)) return;
  cancel(feed, group);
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

function poll(feed: Feed, group: Group, scheduled: boolean) {
  if (!isCurrent(feed, group)) return Promise.resolve(undefined);
  if (group.polling) return group.polling;
  if (enabled(group).length === 0) {
    if (scheduled) schedule(feed, group, DISABLED_RECHECK_MS);
    return Promise.resolve(undefined);
  }
  group.polling = runPoll(feed, group).finally(() => {
    group.polling = null;
  });
  return group.polling;
}

async function runPoll(feed: Feed, group: Group): Promise<IntradayFeedPayload | undefined> {
  const startedAt = feed.now();
  let outcome: IntradayFeedPayload | undefined;
  try {
    const fresh = await feed.fetchIntraday(group.secid, group.days, {
      priority: groupPriority(group),
      retries: 0,
    });
    group.failures = 0;
    const days = mergeIntradayDays(group.last?.days ?? [], fresh.days, group.days);
    outcome = { ...fresh, days, receivedAt: feed.now() };
    group.last = outcome;
    for (const options of [...group.consumers.values()]) deliver(options.onData, outcome);
  } catch (error) {
    group.failures += 1;
    const report = { failures: group.failures, error };
    for (const options of [...group.consumers.values()]) deliver(options.onError, report);
  }
  const interval = groupInterval(group);
  const policy = { baseMs: interval, capMs: MAX_BACKOFF_MS, maxDoublings: 3 };
  schedule(
    feed,
    group,
    outcome
      ? interval - (feed.now() - startedAt)
      : backoffDelay(policy, group.failures, feed.random),
  );
  return outcome;
}

function joinGroup(feed: Feed, secid: string, days: number): Group {
  const key = `${secid}|${days}`;
  let group = feed.groups.get(key);
  if (!group) {
    group = {
      key,
      secid,
      days,
      consumers: new Map(),
      timer: null,
      polling: null,
      failures: 0,
      last: null,
    };
    feed.groups.set(key, group);
  }
  return group;
}

function subscribe(feed: Feed, id: number, given: IntradaySubscriberOptions): IntradaySubscription {
  const group = joinGroup(feed, given.secid, intradayDays(given.days));
  let options = { ...given };
  group.consumers.set(id, options);
  if (group.last) deliver(options.onData, group.last);
  const initialDelay = options.initialDelayMs ?? MIN_DELAY_MS;
  if (group.consumers.size === 1) schedule(feed, group, initialDelay);
  else if (group.timer) schedule(feed, group, Math.min(initialDelay, groupInterval(group)));

  let closed = false;
  return {
    refresh: () => (closed ? Promise.resolve(undefined) : poll(feed, group, false)),
    close() {
      if (closed) return;
      closed = true;
      group.consumers.delete(id);
      if (group.consumers.size > 0) return;
      cancel(feed, group);
      if (feed.groups.get(group.key) === group) feed.groups.delete(group.key);
    },
    update(changes) {
      if (closed) return;
      options = { ...options, ...changes, secid: given.secid, days: given.days };
      group.consumers.set(id, options);
      if ('intervalMs' in changes && group.timer) schedule(feed, group, groupInterval(group));
    },
  };
}

export function createIntradayFeed(deps: IntradayFeedDeps): IntradayFeed {
  const feed: Feed = {
    fetchIntraday: deps.fetchIntraday,
    now: deps.now ?? Date.now,
    setTimer: deps.setTimeoutImpl ?? ((callback, ms) => setTimeout(callback, ms)),
    clearTimer:
      deps.clearTimeoutImpl ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>)),
    random: deps.random ?? Math.random,
    groups: new Map(),
  };
  let nextId = 1;
  return {
    subscribeIntraday: (options) => subscribe(feed, nextId++, options),
    getStats: () => ({
      groups: feed.groups.size,
      consumers: [...feed.groups.values()].reduce((n, g) => n + g.consumers.size, 0),
    }),
  };
}
