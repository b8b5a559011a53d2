import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createMarketDataStore,
  deriveQuality,
  type BarPayload,
  type FeedRequestOptions,
  type SubscriberOptions,
} from './barFeed';
import type { KlineRequest } from './types';

const START = 1_700_000_000_000;
const bar = (close: number) => ({
  timestamp: close,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});

interface Call {
  request: KlineRequest;
  options: FeedRequestOptions;
  at: number;
}

/**
 * A feed on fake timers whose fetch answers with `answer` after `latencyMs`;
 * `answer` may throw to fail the request.
 */
function harness(
  answer: (call: Call) => BarPayload = () => ({ bars: [bar(1)] }),
  latencyMs = 0,
  random = () => 0,
) {
  const calls: Call[] = [];
  const fetchBars = (request: KlineRequest, options: FeedRequestOptions) => {
    const call = { request, options, at: Date.now() - START };
    calls.push(call);
    return new Promise<BarPayload>((resolve, reject) => {
      const settle = () => {
        try {
          resolve(answer(call));
        } catch (error) {
          reject(error);
        }
      };
      if (latencyMs > 0) setTimeout(settle, latencyMs);
      else settle();
    });
  };
  const feed = createMarketDataStore({
    fetchBars,
    now: () => Date.now(),
    setTimeoutImpl: (callback, ms) => setTimeout(callback, ms),
    clearTimeoutImpl: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    random,
  });
  const subscribe = (options: Partial<SubscriberOptions> = {}) =>
    feed.subscribeBars({ secid: '1.600000', klt: 5, fqt: 1, ...options });
  const pollTimes = () => calls.map((c) => c.at);
  return { feed, calls, subscribe, pollTimes };
}

const advance = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(START);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('subscription groups', () => {
  it('refuses to start without a fetch', () => {
    expect(() => createMarketDataStore({} as never)).toThrow(
      'createMarketDataStore requires fetchBars',
    );
  });

  it('shares one group at the shortest interval and keeps the pending poll when that subscriber leaves', async () => {
    const { feed, calls, subscribe, pollTimes } = harness();
    const fast = subscribe({ intervalMs: 3000 });
    subscribe({ intervalMs: 10_000 });
    subscribe({ secid: '0.000001' });
    expect(feed.getStats()).toEqual({
      groups: 2,
      consumers: 3,
      activeGroups: 2,
      pendingSnapshots: 0,
    });
    await advance(4000);
    expect(calls.filter((c) => c.request.secid === '1.600000').map((c) => c.at)).toEqual([
      250, 3250,
    ]);
    fast.close();
    await advance(20_000);
    expect(pollTimes().filter((_, i) => calls[i]!.request.secid === '1.600000')).toEqual([
      250, 3250, 6250, 16_250,
    ]);
    expect(calls[0]).toMatchObject({ request: { secid: '1.600000', klt: 5, fqt: 1, limit: 3 } });
  });

  it('polls with the highest priority among enabled subscribers', async () => {
    const { calls, subscribe } = harness();
    const low = subscribe({ priority: 'low' });
    await advance(250);
    subscribe({ priority: 'high', enabled: false });
    const normal = subscribe({});
    await advance(3000);
    normal.close();
    await advance(3000);
    low.close();
    expect(calls.map((c) => c.options.priority)).toEqual(['low', 'normal', 'low']);
  });

  it('a group of disabled subscribers makes no request but re-checks every second', async () => {
    const { feed, calls, subscribe } = harness();
    const received: number[] = [];
    const idle = subscribe({ enabled: false, onData: (p) => received.push(p.receivedAt) });
    await advance(5000);
    expect(calls).toHaveLength(0);
    expect(feed.getStats().activeGroups).toBe(1);
    expect(vi.getTimerCount()).toBe(1);

    expect(await idle.refresh()).toBeUndefined();
    expect(vi.getTimerCount()).toBe(1);

    subscribe({ initialDelayMs: 400 });
    await advance(400);
    expect(calls).toHaveLength(1);
    expect(received).toEqual([START + 5400]);
  });

  it('enabling through update lets the next re-check poll', async () => {
    const { calls, subscribe } = harness();
    const sub = subscribe({ enabled: false });
    await advance(1250);
    sub.update({ enabled: true });
    await advance(1000);
    expect(calls.map((c) => c.at)).toEqual([2250]);
  });

  it('a new interval reschedules the pending poll', async () => {
    const { pollTimes, subscribe } = harness();
    const sub = subscribe({ intervalMs: 10_000 });
    await advance(1000);
    sub.update({ intervalMs: 3000 });
    await advance(5000);
    expect(pollTimes()).toEqual([250, 4000]);
  });

  it('closing the last subscriber forgets the group; closing twice does nothing', async () => {
    const { feed, calls, subscribe } = harness();
    const sub = subscribe();
    sub.close();
    sub.close();
    expect(feed.getStats()).toEqual({
      groups: 0,
      consumers: 0,
      activeGroups: 0,
      pendingSnapshots: 0,
    });
    expect(vi.getTimerCount()).toBe(0);
    await advance(5000);
    expect(calls).toHaveLength(0);
  });

  it('a poll that ends after its group closed reaches nobody and schedules nothing', async () => {
    const onData = vi.fn();
    const { subscribe } = harness(undefined, 500);
    const sub = subscribe({ onData });
    await advance(300);
    sub.close();
    await advance(10_000);
    expect(onData).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('poll timing', () => {
  it.each([
    [3000, [250, 6250, 18_250, 32_250, 46_250]],
    [10_000, [250, 14_250, 28_250, 42_250]],
  ])('with interval %i failures back off to %o', async (intervalMs, times) => {
    const { pollTimes, subscribe } = harness(() => {
      throw new Error('down');
    });
    subscribe({ intervalMs });
    await advance(times.at(-1)!);
    expect(pollTimes()).toEqual(times);
  });

  it('jitters failure delays by up to a fifth and asks for no quick retries', async () => {
    const { calls, pollTimes, subscribe } = harness(
      () => {
        throw new Error('down');
      },
      0,
      () => 0.5,
    );
    subscribe();
    await advance(250 + 5400 + 10_800 + 12_600);
    // 6000, 12000 and the 14000 cap, each less a tenth.
    expect(pollTimes()).toEqual([250, 5650, 16_450, 29_050]);
    expect(calls.every((call) => call.options.retries === 0)).toBe(true);
  });

  it('makes fewer requests per minute while failing than while healthy', async () => {
    let fail = false;
    const { pollTimes, subscribe } = harness(
      () => {
        if (fail) throw new Error('down');
        return { bars: [] };
      },
      0,
      Math.random,
    );
    subscribe();
    await advance(60_000);
    const healthy = pollTimes().length;
    fail = true;
    await advance(60_000);
    const firstMinute = pollTimes().length - healthy;
    await advance(60_000);
    const secondMinute = pollTimes().length - healthy - firstMinute;
    expect(firstMinute).toBeLessThan(healthy / 2);
    expect(secondMinute).toBeLessThanOrEqual(firstMinute);
    // Back within one cap of the recovery.
    fail = false;
    const before = pollTimes().length;
    await advance(14_000);
    expect(pollTimes().length).toBeGreaterThan(before);
  });

  it('the first success after failures returns to the plain interval less the poll time', async () => {
    let fail = true;
    const { pollTimes, subscribe } = harness(() => {
      if (fail) throw new Error('down');
      return { bars: [] };
    }, 100);
    subscribe();
    await advance(250 + 100);
    fail = false;
    await advance(6000 + 100 + 3000);
    expect(pollTimes()).toEqual([250, 6350, 9350]);
  });

  it.each([
    [2800, 250],
    [2000, 1000],
  ])('a poll taking %i ms of 3000 is followed %i ms after it ended', async (latency, gap) => {
    const { pollTimes, subscribe } = harness(undefined, latency);
    subscribe();
    await advance(250 + latency + gap);
    expect(pollTimes()).toEqual([250, 250 + latency + gap]);
  });

  it('a late joiner moves a pending first poll to its own shorter delay, never below 250 ms', async () => {
    const { pollTimes, subscribe } = harness();
    subscribe({ initialDelayMs: 2000 });
    subscribe({ initialDelayMs: 100 });
    await advance(300);
    expect(pollTimes()).toEqual([250]);
  });
});

describe('delivery', () => {
  it('gives each subscriber its status then its data, in order, despite a throwing callback', async () => {
    const log: string[] = [];
    const { subscribe } = harness(() => ({ bars: [bar(7)] }));
    subscribe({
      onStatus: (s) => log.push(`a status ${s.failures} ${s.quality.connection}`),
      onData: () => {
        log.push('a data');
        throw new Error('subscriber bug');
      },
    });
    subscribe({
      onStatus: () => log.push('b status'),
      onData: (p) => log.push(`b data ${p.bars[0]!.close}`),
    });
    await advance(250);
    expect(log).toEqual(['a status 0 live', 'a data', 'b status', 'b data 7']);
  });

  it('reports failures with the error and a reconnecting quality, keeping the last payload', async () => {
    let fail = false;
    const error = new Error('down');
    const { subscribe } = harness(() => {
      if (fail) throw error;
      return { bars: [bar(1)] };
    });
    const statuses: unknown[] = [];
    const errors: unknown[] = [];
    subscribe({ onStatus: (s) => statuses.push(s), onError: (r) => errors.push(r) });
    await advance(250);
    fail = true;
    await advance(3000);
    const quality = {
      connection: 'reconnecting',
      stale: false,
      source: 'unknown',
      updatedAt: null,
      cacheAgeMs: 0,
      receivedAt: START + 3250,
    };
    expect(statuses[1]).toEqual({ failures: 1, quality, error });
    expect(errors).toEqual([{ failures: 1, error, quality }]);
    const late = vi.fn();
    subscribe({ onData: late });
    expect(late).toHaveBeenCalledWith(
      expect.objectContaining({ bars: [bar(1)], receivedAt: START + 250 }),
    );
  });

  it('a joiner gets the last payload before subscribeBars returns, and a running poll result with the others', async () => {
    const { calls, subscribe } = harness(() => ({ bars: [bar(calls.length)] }), 100);
    subscribe();
    await advance(250);
    const during = vi.fn();
    subscribe({ onData: during });
    await advance(100);
    expect(during).toHaveBeenCalledTimes(1);
    const joined = vi.fn();
    subscribe({ onData: joined });
    expect(joined).toHaveBeenCalledTimes(1);
    expect(joined.mock.calls[0]![0].bars).toEqual([bar(1)]);
    expect(calls).toHaveLength(1);
  });

  it('refresh during a poll shares it, and a refresh resets the schedule', async () => {
    const { calls, subscribe, pollTimes } = harness(() => ({ bars: [bar(calls.length)] }), 100);
    const sub = subscribe();
    await advance(300);
    const shared = await Promise.all([sub.refresh(), advance(50)]);
    expect(shared[0]!.bars).toEqual([bar(1)]);
    expect(calls).toHaveLength(1);
    await advance(1000);
    const manual = sub.refresh();
    await advance(100);
    expect((await manual)!.bars).toEqual([bar(2)]);
    await advance(3000);
    expect(pollTimes()).toEqual([250, 1350, 4350]);
  });

  it('refresh of a failing poll gives nothing', async () => {
    const { subscribe } = harness(() => {
      throw new Error('down');
    });
    const sub = subscribe();
    expect(await sub.refresh()).toBeUndefined();
  });
});

describe('loadBars', () => {
  const request: KlineRequest = { secid: '1.600000', klt: 101, fqt: 1, limit: 320 };

  it('joins loads in flight and serves the result for 1200 ms after it arrived', async () => {
    const { feed, calls } = harness(undefined, 100);
    const first = feed.loadBars(request, { priority: 'high' });
    const second = feed.loadBars(request, { priority: 'normal' });
    expect(feed.getStats().pendingSnapshots).toBe(1);
    await advance(100);
    expect(await second).toBe(await first);
    expect(calls.map((c) => c.options)).toEqual([{ priority: 'high' }]);
    await advance(1200);
    await feed.loadBars(request);
    expect(calls).toHaveLength(1);
    await advance(1);
    // Asked at once, so it takes its place in the request queue before later requests.
    void feed.loadBars(request);
    expect(calls).toHaveLength(2);
  });

  it('keys loads by limit and end', async () => {
    const { feed, calls } = harness();
    await feed.loadBars(request);
    await feed.loadBars({ ...request, limit: 3 });
    await feed.loadBars({ ...request, end: '20240105' });
    expect(calls).toHaveLength(3);
  });

  it('does not cache a failure: every waiter gets it and the next call fetches again', async () => {
    let fail = true;
    const { feed, calls } = harness(() => {
      if (fail) throw new Error('down');
      return { bars: [] };
    });
    const waits = [feed.loadBars(request), feed.loadBars(request)];
    await expect(Promise.all(waits)).rejects.toThrow('down');
    fail = false;
    await expect(feed.loadBars(request)).resolves.toEqual({ bars: [] });
    expect(calls).toHaveLength(2);
  });
});

describe('quality', () => {
  it.each([
    [
      { bars: [] },
      { connection: 'live', stale: false, source: 'direct', updatedAt: null, cacheAgeMs: 0 },
    ],
    [
      { bars: [], source: 'eastmoney', stale: true, cacheAge: 42, updatedAt: 1234 },
      {
        connection: 'stale',
        stale: true,
        source: 'eastmoney',
        updatedAt: 1234,
        cacheAgeMs: 42_000,
      },
    ],
    [
      { bars: [], source: '', stale: 'yes', cacheAge: Number.NaN } as unknown as BarPayload,
      { connection: 'live', stale: false, source: 'direct', updatedAt: null, cacheAgeMs: 0 },
    ],
  ])('%o', (payload, expected) => {
    expect(deriveQuality(payload, 99)).toEqual({ ...expected, receivedAt: 99 });
  });
});
