import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { IntradayDay, IntradayPayload } from './intraday';
import { createIntradayFeed, type IntradayFeedPayload } from './intradayFeed';

const day = (date: string, prices: number[]): IntradayDay => ({
  date,
  previousClose: 10,
  points: prices.map((price, i) => ({ timestamp: i, price, average: price, volume: 1, amount: 0 })),
});

function harness(answers: (() => IntradayPayload)[]) {
  const calls: { secid: string; days: number; priority: string }[] = [];
  const fetchIntraday = vi.fn(
    async (secid: string, days: number, options: { priority: string }) => {
      calls.push({ secid, days, priority: options.priority });
      const next = answers.length > 1 ? answers.shift()! : answers[0]!;
      return next();
    },
  );
  const feed = createIntradayFeed({ fetchIntraday, random: () => 0 });
  return { feed, calls };
}

beforeEach(() => vi.useFakeTimers({ now: 1_700_000_000_000 }));
afterEach(() => vi.useRealTimers());

describe('live intraday subscriptions', () => {
  it('two views of one security share one group: one fetch per poll, both get the merged days', async () => {
    const { feed, calls } = harness([
      () => ({ secid: '1.600519', days: [day('20260710', [1, 2])] }),
      () => ({ secid: '1.600519', days: [day('20260710', [1, 2, 3])] }),
    ]);
    const seenA: IntradayFeedPayload[] = [];
    const seenB: IntradayFeedPayload[] = [];
    const a = feed.subscribeIntraday({
      secid: '1.600519',
      intervalMs: 3000,
      onData: (p) => seenA.push(p),
    });
    const b = feed.subscribeIntraday({
      secid: '1.600519',
      intervalMs: 10_000,
      priority: 'high',
      onData: (p) => seenB.push(p),
    });
    expect(feed.getStats()).toEqual({ groups: 1, consumers: 2 });
    await vi.advanceTimersByTimeAsync(250);
    expect(calls).toEqual([{ secid: '1.600519', days: 1, priority: 'high' }]);
    await vi.advanceTimersByTimeAsync(3000);
    expect(calls).toHaveLength(2);
    expect(seenA.map((p) => p.days[0]!.points.length)).toEqual([2, 3]);
    expect(seenB).toEqual(seenA);

    // A late joiner gets the group's days at once.
    const late: IntradayFeedPayload[] = [];
    const c = feed.subscribeIntraday({ secid: '1.600519', onData: (p) => late.push(p) });
    expect(late).toHaveLength(1);
    for (const s of [a, b, c]) s.close();
    expect(feed.getStats()).toEqual({ groups: 0, consumers: 0 });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('one and five days of one security are different groups', () => {
    const { feed } = harness([() => ({ secid: '1.600519', days: [] })]);
    feed.subscribeIntraday({ secid: '1.600519', days: 1 });
    feed.subscribeIntraday({ secid: '1.600519', days: 5 });
    feed.subscribeIntraday({ secid: '0.000001', days: 5 });
    expect(feed.getStats().groups).toBe(3);
  });

  it('a new session date replaces the held day; failures back off and reach every subscriber', async () => {
    let fail = false;
    let date = '20260710';
    const { feed, calls } = harness([
      () => {
        if (fail) throw new Error('down');
        return { secid: '0.000001', days: [day(date, [5])] };
      },
    ]);
    const dates: string[][] = [];
    const failures: number[] = [];
    feed.subscribeIntraday({
      secid: '0.000001',
      intervalMs: 3000,
      onData: (p) => dates.push(p.days.map((d) => d.date)),
      onError: (r) => failures.push(r.failures),
    });
    await vi.advanceTimersByTimeAsync(250);
    date = '20260713';
    await vi.advanceTimersByTimeAsync(3000);
    expect(dates).toEqual([['20260710'], ['20260713']]);

    fail = true;
    await vi.advanceTimersByTimeAsync(3000);
    expect(failures).toEqual([1]);
    // The next poll waits twice the interval.
    await vi.advanceTimersByTimeAsync(5999);
    expect(calls).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toHaveLength(4);
    expect(failures).toEqual([1, 2]);
  });

  it('a disabled subscriber polls nothing until it is enabled; a throwing subscriber spoils nothing', async () => {
    const { feed, calls } = harness([() => ({ secid: '1.600000', days: [day('20260710', [1])] })]);
    const got: number[] = [];
    const broken = feed.subscribeIntraday({
      secid: '1.600000',
      enabled: false,
      onData: () => {
        throw new Error('view gone');
      },
    });
    await vi.advanceTimersByTimeAsync(5000);
    expect(calls).toHaveLength(0);
    feed.subscribeIntraday({ secid: '1.600000', onData: (p) => got.push(p.days.length) });
    await vi.advanceTimersByTimeAsync(1000);
    expect(calls).toHaveLength(1);
    expect(got).toEqual([1]);
    broken.update({ enabled: true });
    expect(await broken.refresh()).toBeDefined();
  });
});
