// Live 分时 lines. Every view showing the same security and number of days shares one
// polling group; each poll fetches the sessions anew and merges the newest minutes into
// the group's days (a new session date starts a new day), and every subscriber gets the
// merged days. Like the bar feed, the fetch and the timers are injected, subscribers
// pass their interval and whether they are enabled, and failures back off.

import { mergeIntradayDays, type IntradayPayload } from './intraday';
import { intradayDays } from './marketDetail';
import {
  consumersOf,
  createPollingGroups,
  deliver,
  pollingStats,
  subscribePolling,
  type FeedPriority,
  type PollingClock,
} from './pollingGroups';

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

export interface IntradayFeedDeps extends PollingClock {
  fetchIntraday: FetchIntradayFn;
}

export function createIntradayFeed(deps: IntradayFeedDeps): IntradayFeed {
  const now = deps.now ?? Date.now;
  const groups = createPollingGroups<
    { secid: string; days: number },
    IntradaySubscriberOptions,
    IntradayFeedPayload
  >(
    {
      async fetch(group, options) {
        const { secid, days } = group.request;
        const fresh = await deps.fetchIntraday(secid, days, options);
        const merged = mergeIntradayDays(group.last?.days ?? [], fresh.days, days);
        return { ...fresh, days: merged, receivedAt: now() };
      },
      settled(group, outcome) {
        for (const options of consumersOf(group)) deliver(options.onData, outcome);
      },
      failed(group, error) {
        const report = { failures: group.failures, error };
        for (const options of consumersOf(group)) deliver(options.onError, report);
      },
    },
    { ...deps, now },
  );
  return {
    subscribeIntraday(options) {
      const { secid } = options;
      const days = intradayDays(options.days);
      const subscription = subscribePolling(groups, `${secid}|${days}`, { secid, days }, options);
      return {
        refresh: subscription.refresh,
        close: subscription.close,
        update: (changes) => subscription.update({ ...changes, secid, days: options.days }),
      };
    },
    getStats() {
      const { groups: count, consumers } = pollingStats(groups);
      return { groups: count, consumers };
    },
  };
}
