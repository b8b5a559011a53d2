// The live bar streams (Server-Sent Events). Each stream subscribes to the shared bar feed,
// so every stream of one (security, period, adjustment) rides on one upstream poll; an
// event is serialised once and written to every stream. Heartbeats keep idle connections
// honest, failed polls go out as "degraded", and a client that stops reading is cut off
// before its unsent data can grow without bound.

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

export interface StreamHub {
  open(sink: StreamSink, query: StreamQuery, client: string): () => void;
  count(): number;
  countFor(client: string): number;
  /** Counts of streams cut off for not reading. */
  dropped(): number;
  closeAll(): void;
}

interface Stream {
  sink: StreamSink;
  client: string;
  close(): void;
}

export const frame = (event: string, data: unknown): string =>
  `event: ${event}\ndata: ${JSON.stringify(data)}\n\n`;

export function createStreamHub(deps: StreamHubDeps): StreamHub {
  const streams = new Set<Stream>();
  const perClient = new Map<string, number>();
  // Encoded once: a poll's event goes out to every follower of its series as the same bytes.
  const framed = new WeakMap<FeedPayload, Buffer>();
  let dropped = 0;
  const every = deps.setInterval ?? ((callback, ms) => setInterval(callback, ms).unref());
  const stopEvery =
    deps.clearInterval ?? ((handle) => clearInterval(handle as ReturnType<typeof setInterval>));
  let heartbeat: unknown = null;

  function barsEvent(query: StreamQuery, payload: FeedPayload, ageMs: number): string {
    return frame('bars', {
      secid: query.secid,
      period: query.period,
      adjust: query.adjust,
      bars: payload.bars,
      source: deps.sourceOf(payload.bars) ?? 'upstream',
      // A joiner may get the group's last poll; past two intervals it is no longer current.
      stale: ageMs > 2 * query.intervalMs,
      cacheAge: Math.round(ageMs / 1000),
      updatedAt: payload.receivedAt,
    });
  }

  /** A poll's event is serialised once for all its streams; a late joiner's is its own. */
  function barsFrame(query: StreamQuery, payload: FeedPayload): string | Buffer {
    const ageMs = Math.max(0, deps.now() - payload.receivedAt);
    if (ageMs >= 1000) return barsEvent(query, payload, ageMs);
    let bytes = framed.get(payload);
    if (bytes === undefined) {
      bytes = Buffer.from(barsEvent(query, payload, 0));
      framed.set(payload, bytes);
    }
    return bytes;
  }

  function write(stream: Stream, text: string | Buffer): void {
    if (stream.sink.destroyed) return;
    stream.sink.write(text);
    if (stream.sink.writableLength > deps.maxBufferedBytes) {
      dropped += 1;
      stream.close();
      stream.sink.destroy();
    }
  }

  function beat(): void {
    const text = Buffer.from(frame('heartbeat', { at: deps.now() }));
    for (const stream of [...streams]) write(stream, text);
  }

  function open(sink: StreamSink, query: StreamQuery, client: string): () => void {
    let subscription: { close(): void } | null = null;
    const stream: Stream = {
      sink,
      client,
      close() {
        if (!streams.delete(stream)) return;
        subscription?.close();
        const left = (perClient.get(client) ?? 1) - 1;
        if (left > 0) perClient.set(client, left);
        else perClient.delete(client);
        if (streams.size === 0 && heartbeat !== null) {
          stopEvery(heartbeat);
          heartbeat = null;
        }
      },
    };
    streams.add(stream);
    perClient.set(client, (perClient.get(client) ?? 0) + 1);
    heartbeat ??= every(beat, deps.heartbeatMs);
    write(
      stream,
      `retry: 3000\n\n${frame('ready', { secid: query.secid, period: query.period, adjust: query.adjust, intervalMs: query.intervalMs })}`,
    );
    subscription = deps.feed.subscribeBars({
      secid: query.secid,
      klt: query.klt,
      fqt: query.fqt,
      intervalMs: query.intervalMs,
      priority: 'high',
      initialDelayMs: 0,
      onData: (payload) => write(stream, barsFrame(query, payload)),
      onError: ({ error, failures }) =>
        write(stream, frame('degraded', { error: errorText(error), failures })),
    });
    if (!streams.has(stream)) subscription.close();
    return () => stream.close();
  }

  return {
    open,
    count: () => streams.size,
    countFor: (client) => perClient.get(client) ?? 0,
    dropped: () => dropped,
    closeAll() {
      for (const stream of [...streams]) {
        stream.close();
        stream.sink.end();
      }
    },
  };
}
