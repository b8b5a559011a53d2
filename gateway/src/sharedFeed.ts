// Live bars shared by several gateways. Per series followed here: a lease decides whether
// this instance polls (through its own bar feed) and publishes each answer on the series'
// channel, or listens to the instance that does. Either way every answer reaches the local
// streams as one payload, serialised once by the stream hub. The last answer is also kept
// in the store, so a stream that opens on a listening instance starts with current bars.

import {
  deriveQuality,
  type BarFeed,
  type BarSubscription,
  type FeedPayload,
  type SubscriberOptions,
} from '../../ui/data/barFeed';
import { errorText } from '../../ui/data/requestErrors';
import type { Bar } from '../../ui/data/types';
import { createSeriesLease, type LeaseRole, type SeriesLease, type Timers } from './seriesLease';
import { sharedKeys, type SharedStore } from './sharedStore';

export interface SharedFeedDeps {
  store: SharedStore;
  feed: Pick<BarFeed, 'subscribeBars'>;
  /** This instance's name in leases and messages. */
  owner: string;
  sourceOf: (bars: object) => string | undefined;
  markSource: (bars: object, source: string) => void;
  timers: Timers;
  now: () => number;
}

type Message =
  | { owner: string; kind: 'bars'; bars: Bar[]; source: string; receivedAt: number }
  | { owner: string; kind: 'degraded'; error: string; failures: number };

interface Series {
  key: string;
  request: Pick<SubscriberOptions, 'secid' | 'klt' | 'fqt'>;
  consumers: Map<number, SubscriberOptions>;
  lease: SeriesLease | null;
  poll: BarSubscription | null;
  last: FeedPayload | null;
  stopListening: () => void;
}

export interface SharedFeed {
  subscribeBars(options: SubscriberOptions): { close(): void };
  /** Series followed here, and how many of them this instance polls. */
  stats(): { series: number; polled: number; leader: number };
}

const DEFAULT_INTERVAL_MS = 3000;

const intervalOf = (entry: Series) =>
  entry.consumers.size === 0
    ? DEFAULT_INTERVAL_MS
    : Math.min(...[...entry.consumers.values()].map((c) => c.intervalMs ?? DEFAULT_INTERVAL_MS));

function deliver(entry: Series, payload: FeedPayload): void {
  entry.last = payload;
  for (const consumer of [...entry.consumers.values()]) consumer.onData?.(payload);
}

function deliverError(deps: SharedFeedDeps, entry: Series, error: unknown, failures: number): void {
  const quality = deriveQuality({ bars: [] }, deps.now());
  for (const consumer of [...entry.consumers.values()])
    consumer.onError?.({ error, failures, quality });
}

function payloadOf(
  deps: SharedFeedDeps,
  bars: Bar[],
  source: string,
  receivedAt: number,
): FeedPayload {
  deps.markSource(bars, source);
  return { bars, source, receivedAt, quality: deriveQuality({ bars, source }, receivedAt) };
}

function publish(deps: SharedFeedDeps, entry: Series, message: Message, ttlMs?: number): void {
  const text = JSON.stringify(message);
  deps.store.publish(sharedKeys.channel(entry.key), text).catch(() => {});
  if (ttlMs) deps.store.write(sharedKeys.answer('bars', entry.key), text, ttlMs).catch(() => {});
}

/** A message on the series' channel (or its stored last answer), handed to the local streams. */
function heard(deps: SharedFeedDeps, entry: Series, text: string): void {
  let message: Message;
  try {
    message = JSON.parse(text) as Message;
  } catch {
    return;
  }
  // Our own answers went out directly; while polling alone, ours are the ones that count.
  if (message.owner === deps.owner || entry.poll) return;
  if (message.kind === 'bars' && Array.isArray(message.bars))
    deliver(entry, payloadOf(deps, message.bars, message.source, message.receivedAt));
  else if (message.kind === 'degraded')
    deliverError(deps, entry, new Error(message.error), message.failures);
}

/** Polls the series here; while this instance holds the lease, every answer is also published. */
function startPolling(deps: SharedFeedDeps, entry: Series): void {
  const leads = () => entry.lease?.role() === 'leader';
  // Taking over keeps the series' cadence: the first poll comes when the next one was due,
  // so a lease that changed hands (or a store that went away) costs no extra request.
  const due = entry.last ? entry.last.receivedAt + intervalOf(entry) - deps.now() : 0;
  entry.poll = deps.feed.subscribeBars({
    ...entry.request,
    intervalMs: intervalOf(entry),
    priority: 'high',
    initialDelayMs: Math.max(0, due),
    onData: (payload) => {
      if (leads()) {
        const source = deps.sourceOf(payload.bars) ?? 'upstream';
        const { bars, receivedAt } = payload;
        const message: Message = { owner: deps.owner, kind: 'bars', bars, source, receivedAt };
        publish(deps, entry, message, 2 * intervalOf(entry));
      }
      deliver(entry, payload);
    },
    onError: ({ error, failures }) => {
      if (leads())
        publish(deps, entry, {
          owner: deps.owner,
          kind: 'degraded',
          error: errorText(error),
          failures,
        });
      deliverError(deps, entry, error, failures);
    },
  });
}

function roleChanged(deps: SharedFeedDeps, entry: Series, role: LeaseRole): void {
  const polls = role !== 'follower';
  if (polls && !entry.poll) startPolling(deps, entry);
  if (!polls && entry.poll) {
    entry.poll.close();
    entry.poll = null;
  }
}

export function createSharedFeed(deps: SharedFeedDeps): SharedFeed {
  const series = new Map<string, Series>();
  let nextId = 1;

  /** A series followed here from its first consumer on, whose interval its lease needs. */
  function open(key: string, id: number, options: SubscriberOptions): Series {
    const entry: Series = {
      key,
      request: { secid: options.secid, klt: options.klt, fqt: options.fqt },
      consumers: new Map([[id, options]]),
      lease: null,
      poll: null,
      last: null,
      stopListening: () => {},
    };
    series.set(key, entry);
    entry.stopListening = deps.store.subscribe(sharedKeys.channel(key), (text) =>
      heard(deps, entry, text),
    );
    entry.lease = createSeriesLease({
      store: deps.store,
      key: sharedKeys.lease(key),
      owner: deps.owner,
      intervalMs: () => intervalOf(entry),
      timers: deps.timers,
      onRole: (role) => roleChanged(deps, entry, role),
    });
    // The leaseholder's last answer, for streams that open here before its next poll.
    deps.store
      .read(sharedKeys.answer('bars', key))
      .then((text) => {
        if (text && !entry.last && series.get(key) === entry) heard(deps, entry, text);
      })
      .catch(() => {});
    return entry;
  }

  return {
    subscribeBars(options) {
      const key = [options.secid, Number(options.klt), Number(options.fqt)].join('|');
      const id = nextId++;
      let entry = series.get(key);
      if (entry) {
        const interval = intervalOf(entry);
        entry.consumers.set(id, options);
        // Only a shorter interval is news to the poll: an update reschedules it, and a flood
        // of joiners (the streams of a killed instance coming back) would keep it waiting.
        if (intervalOf(entry) !== interval) entry.poll?.update({ intervalMs: intervalOf(entry) });
        if (entry.last) options.onData?.(entry.last);
      } else entry = open(key, id, options);
      const joined = entry;
      return {
        close() {
          if (!joined.consumers.delete(id) || joined.consumers.size > 0) return;
          series.delete(joined.key);
          joined.lease?.close();
          joined.poll?.close();
          joined.stopListening();
        },
      };
    },
    stats() {
      const all = [...series.values()];
      return {
        series: all.length,
        polled: all.filter((entry) => entry.poll).length,
        leader: all.filter((entry) => entry.lease?.role() === 'leader').length,
      };
    },
  };
}
