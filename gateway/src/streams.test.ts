import { describe, expect, it } from 'vitest';
import type { FeedPayload, SubscriberOptions } from '../../ui/data/barFeed';
import { createStreamHub, type StreamSink } from './streams';

/** A sink that keeps what it was given unsent, like a socket whose reader stopped. */
function stalledSink() {
  const sink = {
    written: [] as string[],
    writableLength: 0,
    destroyed: false,
    ended: false,
    write(chunk: string | Buffer) {
      const text = chunk.toString();
      sink.written.push(text);
      sink.writableLength += text.length;
      return false;
    },
    end() {
      sink.ended = true;
    },
    destroy() {
      sink.destroyed = true;
    },
  };
  return sink;
}

function setup(maxBufferedBytes: number) {
  const subscribers: SubscriberOptions[] = [];
  let closed = 0;
  let beat: () => void = () => {};
  const hub = createStreamHub({
    feed: {
      subscribeBars: (options) => {
        subscribers.push(options);
        return {
          close: () => void (closed += 1),
          refresh: async () => undefined,
          update: () => {},
        };
      },
    },
    sourceOf: () => 'eastmoney',
    heartbeatMs: 1000,
    maxBufferedBytes,
    now: () => 5000,
    setInterval: (callback) => ((beat = callback), 1),
    clearInterval: () => {},
  });
  const query = {
    secid: '1.600000',
    period: '5m',
    klt: 5 as const,
    adjust: 'qfq',
    fqt: 1 as const,
    intervalMs: 3000,
  };
  return { hub, subscribers, query, closedCount: () => closed, beat: () => beat() };
}

const payload = (receivedAt: number) =>
  ({ bars: [], receivedAt, quality: {} as FeedPayload['quality'] }) as FeedPayload;

describe('stream hub', () => {
  it('cuts off a client whose unsent data passes the bound, and releases its subscription', () => {
    const { hub, subscribers, query, closedCount, beat } = setup(400);
    const sink = stalledSink();
    hub.open(sink as unknown as StreamSink, query, '10.0.0.1');
    expect(sink.written[0]).toContain('event: ready');
    for (let i = 0; i < 20 && !sink.destroyed; i += 1) beat();
    expect(sink.destroyed).toBe(true);
    expect(closedCount()).toBe(1);
    expect(hub.count()).toBe(0);
    expect(hub.countFor('10.0.0.1')).toBe(0);
    expect(hub.dropped()).toBe(1);
    subscribers[0]!.onData!(payload(5000));
    expect(sink.written.filter((text) => text.includes('event: bars'))).toHaveLength(0);
  });

  it('writes one poll as the same event to every stream; a late joiner sees its age', () => {
    const { hub, subscribers, query } = setup(1 << 20);
    const sinks = [stalledSink(), stalledSink()];
    for (const sink of sinks) hub.open(sink as unknown as StreamSink, query, 'c');
    const fresh = payload(4900);
    for (const subscriber of subscribers) subscriber.onData!(fresh);
    expect(sinks[0]!.written[1]).toBe(sinks[1]!.written[1]);
    expect(sinks[0]!.written[1]).toContain('"stale":false,"cacheAge":0');
    subscribers[0]!.onData!(payload(5000 - 7000));
    expect(sinks[0]!.written[2]).toContain('"stale":true,"cacheAge":7');
    subscribers[1]!.onError!({
      failures: 1,
      error: new Error('上游失败'),
      quality: {} as FeedPayload['quality'],
    });
    expect(sinks[1]!.written.at(-1)).toBe(
      'event: degraded\ndata: {"error":"上游失败","failures":1}\n\n',
    );
    hub.closeAll();
    expect(sinks.every((sink) => sink.ended)).toBe(true);
  });
});
