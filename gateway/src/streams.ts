// The live bar streams (Server-Sent Events). Streams of one series and interval form a
// group, and the group is one subscriber of the shared bar feed: a poll is encoded once and
// the same bytes are written to every stream of the group, so a poll's cost per follower is
// one write (Node's response corks the chunk's framing with it into one system call). A
// stream that joins a group gets the group's last poll at once, without touching the feed.
// Heartbeats keep idle connections honest, failed polls go out as "degraded", and a client
// that stops reading is cut off before its unsent data can grow without bound.

import type { ServerResponse } from 'node:http';
import type { FeedPayload, SubscriberOptions } from '../../ui/data/barFeed';
import { errorText } from '../../ui/data/requestErrors';
import type { StreamQuery } from './query';

export interface StreamHubDeps {
  feed: { subscribeBars(options: SubscriberOptions): { close(): void } };
  sourceOf: (answer: object) => string | undefined;
  heartbeatMs: number;
  maxBufferedBytes: number;
  now: () => number;
  setInterval?: (callback: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
}

/** What a stream writes to; Node's ServerResponse fits. */
export type StreamSink = Pick<
  ServerResponse,
  'write' | 'end' | 'destroy' | 'writableLength' | 'destroyed'
>;

/** How long the recent polls took from the upstream answer to their last stream's write. */
export interface FanOutStats {
  polls: number;
  p50Ms: number | null;
  p99Ms: number | null;
  maxMs: number | null;
}

export interface StreamHub {
  open(sink: StreamSink, query: StreamQuery, client: string): () => void;
  count(): number;
  countFor(client: string): number;
  /** Counts of streams cut off for not reading. */
  dropped(): number;
  fanOut(): FanOutStats;
  closeAll(): void;
}

interface Stream {
  sink: StreamSink;
  client: string;
  group: Group;
}

interface Group {
  key: string;
  query: StreamQuery;
  streams: Set<Stream>;
  subscription: { close(): void } | null;
  /** The last poll and its encoding when it was delivered. */
  last: { payload: FeedPayload; bytes: Buffer } | null;
}

/** Fan-out spans kept for the figures in /health. */
const SPANS_KEPT = 512;

export const frame = (event: string, data: unknown): string =>
  `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;

const groupKey = (query: StreamQuery) =>
  `${query.secid}|${query.klt}|${query.fqt}|${query.intervalMs}`;

function barsEvent(
  query: StreamQuery,
  payload: FeedPayload,
  source: string,
  ageMs: number,
): Buffer {
  return Buffer.from(
    frame('bars', {
      secid: query.secid,
      period: query.period,
      adjust: query.adjust,
      bars: payload.bars,
      source,
      // A joiner may get the group's last poll; past two intervals it is no longer current.
      stale: ageMs > 2 * query.intervalMs,
      cacheAge: Math.round(ageMs / 1000),
      updatedAt: payload.receivedAt,
    }),
  );
}

function createSpans() {
  const spans: number[] = [];
  let next = 0;
  let polls = 0;
  const at = (sorted: number[], p: number) =>
    sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))] ?? null;
  return {
    add(ms: number) {
      polls += 1;
      spans[next] = ms;
      next = (next + 1) % SPANS_KEPT;
    },
    stats(): FanOutStats {
      const sorted = [...spans].sort((a, b) => a - b);
      return { polls, p50Ms: at(sorted, 0.5), p99Ms: at(sorted, 0.99), maxMs: at(sorted, 1) };
    },
  };
}

const encode = (deps: StreamHubDeps, group: Group, payload: FeedPayload) =>
  barsEvent(
    group.query,
    payload,
    deps.sourceOf(payload.bars) ?? 'upstream',
    Math.max(0, deps.now() - payload.receivedAt),
  );

/** A stream's first words: the reconnection delay, ready, and its group's last poll. */
function greeting(deps: StreamHubDeps, group: Group): string | Buffer {
  const { secid, period, adjust, intervalMs } = group.query;
  const ready = `retry: 3000\n\n${frame('ready', { secid, period, adjust, intervalMs })}`;
  if (!group.last) return ready;
  const { payload, bytes } = group.last;
  // Within the second it was answered, the poll reads the same as when it went out.
  const replay = deps.now() - payload.receivedAt < 1000 ? bytes : encode(deps, group, payload);
  return Buffer.concat([Buffer.from(ready), replay]);
}

/** A timer that runs while any stream is open. */
function createHeartbeat(deps: StreamHubDeps, beat: () => void) {
  const every = deps.setInterval ?? ((callback, ms) => setInterval(callback, ms).unref());
  const stopEvery =
    deps.clearInterval ?? ((handle) => clearInterval(handle as ReturnType<typeof setInterval>));
  let handle: unknown = null;
  return {
    start() {
      handle ??= every(beat, deps.heartbeatMs);
    },
    stop() {
      if (handle !== null) stopEvery(handle);
      handle = null;
    },
  };
}

export function createStreamHub(deps: StreamHubDeps): StreamHub {
  const groups = new Map<string, Group>();
  const streams = new Set<Stream>();
  const perClient = new Map<string, number>();
  const spans = createSpans();
  let dropped = 0;
  const heartbeat = createHeartbeat(deps, () => {
    const bytes = Buffer.from(frame('heartbeat', { at: deps.now() }));
    for (const stream of [...streams]) write(stream, bytes);
  });

  function write(stream: Stream, bytes: string | Buffer): void {
    if (stream.sink.destroyed) return;
    stream.sink.write(bytes);
    if (stream.sink.writableLength > deps.maxBufferedBytes) {
      dropped += 1;
      close(stream);
      stream.sink.destroy();
    }
  }

  function delivered(group: Group, payload: FeedPayload): void {
    const bytes = encode(deps, group, payload);
    // The feed's last poll, handed over while the group subscribes, is a replay, not a poll.
    const live = group.subscription !== null;
    group.last = { payload, bytes };
    for (const stream of [...group.streams]) write(stream, bytes);
    if (live) spans.add(deps.now() - payload.receivedAt);
  }

  function failed(group: Group, error: unknown, failures: number): void {
    const bytes = Buffer.from(frame('degraded', { error: errorText(error), failures }));
    for (const stream of [...group.streams]) write(stream, bytes);
  }

  function groupFor(query: StreamQuery): Group {
    const key = groupKey(query);
    const existing = groups.get(key);
    if (existing) return existing;
    const group: Group = { key, query, streams: new Set(), subscription: null, last: null };
    groups.set(key, group);
    return group;
  }

  function subscribe(group: Group): void {
    const { query } = group;
    group.subscription = deps.feed.subscribeBars({
      secid: query.secid,
      klt: query.klt,
      fqt: query.fqt,
      intervalMs: query.intervalMs,
      priority: 'high',
      initialDelayMs: 0,
      onData: (payload) => delivered(group, payload),
      onError: ({ error, failures }) => failed(group, error, failures),
    });
    // Every stream may have been cut off by the first delivery.
    if (group.streams.size === 0) release(group);
  }

  function release(group: Group): void {
    if (groups.get(group.key) === group) groups.delete(group.key);
    group.subscription?.close();
  }

  function close(stream: Stream): void {
    if (!streams.delete(stream)) return;
    const { group, client } = stream;
    group.streams.delete(stream);
    if (group.streams.size === 0) release(group);
    const left = (perClient.get(client) ?? 1) - 1;
    if (left > 0) perClient.set(client, left);
    else perClient.delete(client);
    if (streams.size === 0) heartbeat.stop();
  }

  function open(sink: StreamSink, query: StreamQuery, client: string): () => void {
    const group = groupFor(query);
    const stream: Stream = { sink, client, group };
    streams.add(stream);
    group.streams.add(stream);
    perClient.set(client, (perClient.get(client) ?? 0) + 1);
    heartbeat.start();
    write(stream, greeting(deps, group));
    if (!group.subscription && group.streams.size > 0) subscribe(group);
    return () => close(stream);
  }

  return {
    open,
    count: () => streams.size,
    countFor: (client) => perClient.get(client) ?? 0,
    dropped: () => dropped,
    fanOut: () => spans.stats(),
    closeAll() {
      for (const stream of [...streams]) {
        close(stream);
        stream.sink.end();
      }
    },
  };
}
