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
  const clock = { now: 5000 };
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
    now: () => clock.now,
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
  return { hub, subscribers, query, clock, closedCount: () => closed, beat: () => beat() };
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

  it('writes one poll as the same bytes to every stream of a series; a late joiner gets it with its age', () => {
    const { hub, subscribers, query, clock, closedCount } = setup(1 << 20);
    const sinks = [stalledSink(), stalledSink()];
    for (const sink of sinks) hub.open(sink as unknown as StreamSink, query, 'c');
    hub.open(stalledSink() as unknown as StreamSink, { ...query, intervalMs: 5000 }, 'c');
    // One feed subscriber per series and interval, however many streams follow it.
    expect(subscribers.map((s) => s.intervalMs)).toEqual([3000, 5000]);
    subscribers[0]!.onData!(payload(4900));
    expect(sinks[0]!.written[1]).toBe(sinks[1]!.written[1]);
    expect(sinks[0]!.written[1]).toContain('"stale":false,"cacheAge":0');

    clock.now = 4900 + 7000;
    const late = stalledSink();
    const closeLate = hub.open(late as unknown as StreamSink, query, 'c');
    expect(late.written).toHaveLength(1);
    expect(late.written[0]).toMatch(/event: ready[^]*event: bars[^]*"stale":true,"cacheAge":7/);
    expect(subscribers).toHaveLength(2);

    subscribers[0]!.onError!({
      failures: 1,
      error: new Error('上游失败'),
      quality: {} as FeedPayload['quality'],
    });
    for (const sink of [...sinks, late])
      expect(sink.written.at(-1)).toBe(
        'event: degraded\ndata: {"error":"上游失败","failures":1}\n\n',
      );
    expect(hub.fanOut()).toMatchObject({ polls: 1, maxMs: 100 });

    closeLate();
    expect(closedCount()).toBe(0);
    hub.closeAll();
    expect(sinks.every((sink) => sink.ended)).toBe(true);
    expect(closedCount()).toBe(2);
  });
});
