// Source selection, both providers and the bar feed over real HTTPS against the market
// simulator, which answers at the production host names and paths like the live services.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  marketSimBinary,
  startMarketSim,
  type MarketSim,
  type SimCounters,
} from '../../tools/testkit/sim';
import { createMemoryStore } from '../app/state/keyValueStore';
import { createMarketDataStore, type FeedPayload } from './barFeed';
import { createRequestPipeline, type FetchLike } from './request';
import { createSourceSelection, directSources, SOURCE_STORE_KEY } from './source';
import type { KlineRequest } from './types';

function simulatorAbsent(): boolean {
  try {
    marketSimBinary();
    return false;
  } catch {
    return true;
  }
}

describe.skipIf(simulatorAbsent())('source selection against the simulator', () => {
  let sim: MarketSim;

  beforeAll(async () => {
    sim = await startMarketSim({ clock: '2026-12-15T10:30:00+08:00' });
  }, 60_000);
  afterAll(async () => {
    await sim?.stop();
  });
  beforeEach(async () => {
    await sim.control.clear();
  });

  /** The program's stack in a plain browser, with the simulator behind the page's fetch. */
  function stack() {
    const store = createMemoryStore();
    const pipeline = createRequestPipeline({
      fetch: sim.fetch as unknown as FetchLike,
      hostInvoke: () => null,
      isAndroidShell: () => false,
    });
    const selection = createSourceSelection({
      store,
      sources: directSources(pipeline.requestJson),
    });
    const feed = createMarketDataStore({ fetchBars: selection.fetchBars });
    return { selection, feed, store };
  }

  async function countersDelta(
    run: () => Promise<void>,
  ): Promise<{ routes: Record<string, number>; hosts: Record<string, number> }> {
    const before: SimCounters = await sim.control.counters();
    await run();
    const after: SimCounters = await sim.control.counters();
    const delta = (a: Record<string, number> = {}, b: Record<string, number> = {}) =>
      Object.fromEntries(
        Object.entries(a).flatMap(([k, v]) => (v - (b[k] ?? 0) ? [[k, v - (b[k] ?? 0)]] : [])),
      );
    return { routes: delta(after.routes, before.routes), hosts: delta(after.hosts, before.hosts) };
  }

  it('falls over to Tencent when Eastmoney K-lines are refused, and remembers Tencent', async () => {
    const { selection, feed, store } = stack();
    await sim.control.fault({ route: 'eastmoney.kline', kind: 'reset' });
    const request: KlineRequest = { secid: '1.600000', klt: 101, fqt: 1, limit: 320 };
    let payload = { bars: [] } as Awaited<ReturnType<typeof feed.loadBars>>;
    const counts = await countersDelta(async () => {
      payload = await feed.loadBars(request, { priority: 'high' });
    });
    expect(payload.bars).toHaveLength(320);
    const stamps = payload.bars.map((b) => b.timestamp);
    expect(stamps).toEqual([...new Set(stamps)].sort((a, b) => a - b));
    expect(selection.currentSource().key).toBe('tencent');
    expect(store.getItem(SOURCE_STORE_KEY)).toBe('tencent');
    // One pass, or three when the reset reads as the fetch's retryable TypeError.
    expect(counts.routes['eastmoney.kline']).toBeGreaterThanOrEqual(1);
    expect(counts.routes['eastmoney.kline']).toBeLessThanOrEqual(3);
    expect(counts.routes['tencent.fqkline']).toBe(1);
    expect(counts.hosts['proxy.finance.qq.com']).toBe(1);

    // Tencent now goes first: Eastmoney is not asked again.
    const next = await countersDelta(async () => {
      await selection.fetchBars({ secid: '0.000001', klt: 101, fqt: 1 });
    });
    expect(next.routes).toEqual({ 'tencent.fqkline': 1 });
  }, 30_000);

  it.each([
    ['an adjusted stock (qfq rows)', { secid: '1.600000', fqt: 1 }],
    ['a backward-adjusted stock (hfq rows)', { secid: '1.600000', fqt: 2 }],
    ['an unadjusted stock (plain rows)', { secid: '1.600000', fqt: 0 }],
    ['an index asked adjusted (plain rows)', { secid: '1.000001', fqt: 1 }],
  ] as const)(
    'Tencent reads the daily rows of %s as Eastmoney has them',
    async (_name, fields) => {
      const { selection } = stack();
      const request: KlineRequest = { ...fields, klt: 101, limit: 20 };
      selection.setSourceMode('tencent');
      const tencent = (await selection.fetchBars(request)).bars;
      selection.setSourceMode('eastmoney');
      const eastmoney = (await selection.fetchBars(request)).bars;
      expect(tencent).toHaveLength(20);
      expect(tencent.map(({ timestamp, close }) => [timestamp, close])).toEqual(
        eastmoney.map(({ timestamp, close }) => [timestamp, close]),
      );
    },
    30_000,
  );

  it('eight subscribers of one series make one request per poll', async () => {
    const { feed } = stack();
    const received: FeedPayload[][] = Array.from({ length: 8 }, () => []);
    let subscriptions: { close(): void }[] = [];
    const counts = await countersDelta(() =>
      new Promise<void>((resolve) => {
        subscriptions = received.map((list, cell) =>
          feed.subscribeBars({
            secid: '1.600000',
            klt: 5,
            fqt: 1,
            intervalMs: 400,
            priority: 'high',
            initialDelayMs: 250 + 40 * cell,
            onData: (payload) => {
              list.push(payload);
              if (cell === 7 && list.length === 3) resolve();
            },
          }),
        );
      }).finally(() => subscriptions.forEach((s) => s.close())),
    );
    expect(received.map((list) => list.length)).toEqual(Array(8).fill(3));
    expect(counts.routes).toEqual({ 'eastmoney.kline': 3 });
    expect(received[0]!.every((p) => p.bars.length === 3 && p.quality.connection === 'live')).toBe(
      true,
    );
    const starts = received[0]!.map((p) => p.receivedAt);
    expect(starts[2]! - starts[0]!).toBeGreaterThanOrEqual(2 * 400 - 50);
  }, 30_000);
});
