import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMarketDataStore, type BarPayload, type FeedRequestOptions } from './barFeed';
import type { BarStreamHandlers } from './barStream';
import {
  createSeriesSource,
  type LiveHandlers,
  type LiveMode,
  type LiveTrouble,
  type SeriesQuality,
  type StreamRequest,
} from './seriesSource';
import type { Bar, KlineRequest } from './types';

const START = Date.UTC(2026, 11, 15, 2, 0);
const DAY = 86_400_000;
const SERIES = { secid: '1.600000', klt: 101, fqt: 1 } as const;
// Monday 7 December 2026, 10:00 local time.
const MONDAY = new Date(2026, 11, 7, 10).getTime();

function bars(count: number, start = START, stepMs = 300_000): Bar[] {
  return Array.from({ length: count }, (_, i) => ({
    timestamp: start + i * stepMs,
    open: 10,
    high: 11,
    low: 9,
    close: 10 + i,
    volume: 100,
  }));
}

interface Fetch {
  request: KlineRequest;
  options: FeedRequestOptions;
}

/**
 * A series source over the real bar feed on fake timers; `answer` serves (or, throwing,
 * fails) each K-line fetch, and `url` is what the gateway says about a stream.
 */
function harness(
  options: {
    answer?: (request: KlineRequest) => BarPayload;
    url?: string;
  } = {},
) {
  const fetches: Fetch[] = [];
  const feed = createMarketDataStore({
    fetchBars: async (request, requestOptions) => {
      fetches.push({ request, options: requestOptions });
      return (options.answer ?? (() => ({ bars: bars(3) })))(request);
    },
    now: () => Date.now(),
    setTimeoutImpl: (callback, ms) => setTimeout(callback, ms),
    clearTimeoutImpl: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    random: () => 0,
  });
  const asked: StreamRequest[] = [];
  const streams: { handlers: BarStreamHandlers; closed: boolean }[] = [];
  const stream = {
    streamUrl: async (request: StreamRequest) => {
      asked.push(request);
      return options.url;
    },
    openBarStream(_url: string, handlers: BarStreamHandlers) {
      const record = { handlers, closed: false };
      streams.push(record);
      return {
        close: () => void (record.closed = true),
        state: { transport: 'sse' as const, failures: 0, closed: false },
      };
    },
  };
  const source = createSeriesSource({ feed, stream, now: () => Date.now() });
  const polls = () => fetches.filter((f) => f.request.limit === 3);
  return { source, feed, fetches, polls, asked, streams };
}

/** What a follower heard, in order. */
function listener() {
  const heard: string[] = [];
  const qualities: SeriesQuality[] = [];
  const received: Bar[][] = [];
  const handlers: LiveHandlers = {
    onBars: (list, quality) => {
      received.push(list);
      qualities.push(quality);
      heard.push(`bars ${list.length}`);
    },
    onQuality: (quality) => {
      qualities.push(quality);
      heard.push(`quality ${quality.connection}`);
    },
    onTrouble: (trouble: LiveTrouble | null) => heard.push(`trouble ${trouble?.kind ?? 'none'}`),
    onMode: (mode: LiveMode) => heard.push(`mode ${mode}`),
  };
  return { heard, qualities, received, handlers };
}

const live = { enabled: true, intervalMs: 3000, priority: 'high', initialDelayMs: 250 } as const;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('first screen', () => {
  it('cells opening the same series at once share one load, and a later one loads again', async () => {
    const h = harness({ answer: () => ({ bars: bars(320) }) });
    const [a, b] = await Promise.all([
      h.source.firstScreen(SERIES, { priority: 'high' }),
      h.source.firstScreen(SERIES, { priority: 'normal' }),
    ]);
    expect(h.fetches).toHaveLength(1);
    expect(h.fetches[0]).toEqual({
      request: { ...SERIES, limit: 320 },
      options: { priority: 'high' },
    });
    expect(a).toEqual(b);
    expect(a.more).toBe(true);
    await vi.advanceTimersByTimeAsync(1201);
    await h.source.firstScreen(SERIES, { priority: 'high' });
    expect(h.fetches).toHaveLength(2);
  });

  it.each([
    [
      'a direct answer',
      { bars: bars(3) },
      { connection: 'live', stale: false, source: 'direct', updatedAt: null, cacheAgeMs: 0 },
    ],
    [
      'a stale gateway answer',
      { bars: bars(3), source: 'gw', stale: true, cacheAge: 42, updatedAt: 7 },
      { connection: 'stale', stale: true, source: 'gw', updatedAt: 7, cacheAgeMs: 42_000 },
    ],
  ])('%s carries its quality', async (_case, payload, quality) => {
    const h = harness({ answer: () => payload });
    expect((await h.source.firstScreen(SERIES, { priority: 'high' })).quality).toEqual(quality);
  });

  it('hands the bars ascending without repeated times, and says when the screen was short', async () => {
    const [first, second] = bars(2);
    const h = harness({ answer: () => ({ bars: [second!, first!, { ...second!, close: 99 }] }) });
    const screen = await h.source.firstScreen(SERIES, { priority: 'high' });
    expect(screen.bars).toEqual([first, { ...second, close: 99 }]);
    expect(screen.more).toBe(false);
  });
});

describe('older pages', () => {
  it('tries the previous day, then 4, 8, 16 and 32 days back, and gives up after five', async () => {
    const h = harness({ answer: () => ({ bars: bars(2, MONDAY) }) });
    const result = await h.source.older(SERIES, MONDAY);
    expect(h.fetches.map((f) => f.request.end)).toEqual([
      '20261206',
      '20261203',
      '20261129',
      '20261121',
      '20261105',
    ]);
    expect(result).toEqual({ bars: [], more: false });
  });

  it('stops at an empty page and keeps only bars older than the asked time', async () => {
    const pages = [[], bars(3, MONDAY - DAY, DAY / 2)];
    const h = harness({ answer: () => ({ bars: pages.shift() ?? [] }) });
    expect(await h.source.older(SERIES, MONDAY)).toEqual({ bars: [], more: false });
    expect(h.fetches).toHaveLength(1);
    // Pages are kept for the feed's short while only.
    await vi.advanceTimersByTimeAsync(1201);
    const older = await h.source.older(SERIES, MONDAY);
    expect(older.bars.map((b) => b.timestamp)).toEqual([MONDAY - DAY, MONDAY - DAY / 2]);
    expect(older.more).toBe(true);
  });

  it('goes through the feed: two cells paging back the same series share each page', async () => {
    const h = harness({
      answer: (request) => ({ bars: request.end === '20261206' ? [] : bars(2, MONDAY - 9 * DAY) }),
    });
    const [a, b] = await Promise.all([
      h.source.older(SERIES, MONDAY),
      h.source.older(SERIES, MONDAY),
    ]);
    expect(h.fetches).toHaveLength(1);
    expect(a).toEqual(b);
    expect(h.fetches[0]?.request).toEqual({ ...SERIES, limit: 320, end: '20261206' });
  });
});

describe('live updates', () => {
  it('followers of one series share one poll per interval, each getting every poll', async () => {
    const h = harness();
    const one = listener();
    const two = listener();
    h.source.follow(SERIES, { ...live, stream: false }, one.handlers);
    h.source.follow(SERIES, { ...live, priority: 'low', stream: false }, two.handlers);
    await vi.advanceTimersByTimeAsync(250 + 3000);
    expect(h.polls()).toHaveLength(2);
    expect(h.polls().map((p) => p.options.priority)).toEqual(['high', 'high']);
    expect(one.received).toHaveLength(2);
    expect(two.received).toEqual(one.received);
    expect(one.qualities.at(-1)).toMatchObject({ connection: 'live', source: 'direct' });
  });

  it('prefers the stream: polls until the gateway names one, then streams', async () => {
    const h = harness({ url: 'https://gw.example/v2/stream' });
    const l = listener();
    const session = h.source.follow(SERIES, { ...live, stream: true }, l.handlers);
    expect(h.feed.getStats().consumers).toBe(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.asked).toEqual([
      { secid: '1.600000', period: 'day', adjust: 'qfq', intervalMs: 3000 },
    ]);
    expect(h.feed.getStats().consumers).toBe(0);
    const stream = h.streams[0]!;
    stream.handlers.onReady({});
    stream.handlers.onBars({ bars: bars(2), source: 'em', updatedAt: 5 });
    expect(l.heard).toEqual(['mode rest', 'mode sse', 'quality live', 'trouble none', 'bars 2']);
    expect(l.qualities.at(-1)).toEqual({
      connection: 'live',
      stale: false,
      source: 'sse:em',
      updatedAt: 5,
    });
    expect(session.state().transport).toBe('sse');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.polls()).toHaveLength(0);
  });

  it('falls back to polling when the stream gives up, and streams again on a new follow', async () => {
    const h = harness({ url: 'https://gw.example/v2/stream' });
    const l = listener();
    const session = h.source.follow(SERIES, { ...live, stream: true }, l.handlers);
    await vi.advanceTimersByTimeAsync(0);
    const stream = h.streams[0]!;
    stream.handlers.onError(new Error('x'), 1, 'transport');
    stream.handlers.onDegraded({ error: 'upstream 502' });
    stream.handlers.onError(new Error('x'), 2, 'transport');
    stream.handlers.onFallback(2);
    expect(l.heard.slice(1)).toEqual([
      'quality reconnecting',
      'trouble stream',
      'quality reconnecting',
      'mode rest-fallback',
    ]);
    expect(stream.closed).toBe(true);
    expect(session.state()).toEqual({ transport: 'rest-fallback', connection: null });
    await vi.advanceTimersByTimeAsync(250);
    expect(h.polls()).toHaveLength(1);
    expect(l.heard.at(-1)).toBe('bars 3');
    session.close();
    h.source.follow(SERIES, { ...live, stream: true }, listener().handlers);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.streams).toHaveLength(2);
    expect(h.feed.getStats().consumers).toBe(0);
  });

  it('reconnecting opens the stream again, or polls at once without one', async () => {
    const streamed = harness({ url: 'https://gw.example/v2/stream' });
    const session = streamed.source.follow(SERIES, { ...live, stream: true }, listener().handlers);
    await vi.advanceTimersByTimeAsync(0);
    session.reconnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(streamed.streams.map((s) => s.closed)).toEqual([true, false]);
    const polled = harness();
    polled.source.follow(SERIES, { ...live, stream: true }, listener().handlers).reconnect();
    await vi.advanceTimersByTimeAsync(0);
    expect(polled.polls()).toHaveLength(1);
  });

  it('with live updates off asks for no stream and polls nothing until enabled', async () => {
    const h = harness({ url: 'https://gw.example/v2/stream' });
    const session = h.source.follow(
      SERIES,
      { ...live, enabled: false, stream: true },
      listener().handlers,
    );
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.asked).toEqual([]);
    expect(h.polls()).toHaveLength(0);
    session.update({ enabled: true, intervalMs: 5000 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.polls().map((p) => p.options.priority)).toEqual(['high']);
  });

  it('reports failed polls from the second in a row on, with the error', async () => {
    const error = new Error('HTTP 502');
    const h = harness({
      answer: () => {
        throw error;
      },
    });
    const troubles: (LiveTrouble | null)[] = [];
    h.source.follow(
      SERIES,
      { ...live, stream: false },
      { onBars: () => {}, onTrouble: (t) => troubles.push(t) },
    );
    await vi.advanceTimersByTimeAsync(250);
    expect(troubles).toEqual([]);
    await vi.advanceTimersByTimeAsync(6000);
    expect(troubles).toEqual([{ kind: 'poll', failures: 2, error }]);
  });

  it('after close hears nothing: not a stream event, not a late stream address', async () => {
    const h = harness({ url: 'https://gw.example/v2/stream' });
    const l = listener();
    const streamed = h.source.follow(SERIES, { ...live, stream: true }, l.handlers);
    await vi.advanceTimersByTimeAsync(0);
    streamed.close();
    const stream = h.streams[0]!;
    expect(stream.closed).toBe(true);
    stream.handlers.onReady({});
    stream.handlers.onBars({ bars: bars(1) });
    stream.handlers.onFallback(2);
    h.source.follow(SERIES, { ...live, stream: true }, l.handlers).close();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.streams).toHaveLength(1);
    expect(l.heard).toEqual(['mode rest', 'mode rest']);
    expect(h.polls()).toHaveLength(0);
  });
});
