import { describe, expect, it } from 'vitest';
import { createChartData, type DataChange } from './chartData';
import type { ChartBar, DataLoader, LoadMore } from './types';

const bar = (i: number, close = i): ChartBar => ({
  timestamp: i * 60_000,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
});
const bars = (from: number, to: number) =>
  Array.from({ length: to - from }, (_, k) => bar(from + k));

function harness() {
  const calls: string[] = [];
  const pending: {
    type: string;
    timestamp: number | null;
    answer: (b: ChartBar[], m?: LoadMore) => void;
  }[] = [];
  const live: ((bar: ChartBar) => void)[] = [];
  const changes: DataChange['kind'][] = [];
  const loader: DataLoader = {
    getBars: ({ type, timestamp, callback }) => {
      calls.push(type);
      pending.push({ type, timestamp, answer: callback });
    },
    subscribeBar: ({ callback }) => {
      calls.push('subscribe');
      live.push(callback);
    },
    unsubscribeBar: () => void calls.push('unsubscribe'),
  };
  const data = createChartData((change) => changes.push(change.kind));
  const take = () => calls.splice(0);
  return { data, loader, calls, take, pending, live, changes };
}

describe('chart data', () => {
  it('loads once it has a loader, a period and a symbol; reloads on every symbol and loader, on a different period only', () => {
    const h = harness();
    h.data.setPeriod({ type: 'minute', span: 5 });
    h.data.setLoader(h.loader);
    expect(h.take()).toEqual([]);
    h.data.setSymbol({ ticker: '1.600000' });
    h.pending.shift()!.answer(bars(0, 10), false);
    expect(h.take()).toEqual(['init', 'subscribe']);
    const steps: (() => void)[] = [
      () => h.data.setSymbol({ ticker: '1.600000' }),
      () => h.data.setPeriod({ type: 'minute', span: 5 }),
      () => h.data.setPeriod({ type: 'day', span: 1 }),
      () => h.data.setLoader(h.loader),
      () => h.data.reset(),
    ];
    const seen = steps.map((step) => {
      step();
      h.pending.shift()?.answer(bars(0, 10), false);
      return h.take();
    });
    const reload = ['unsubscribe', 'init', 'subscribe'];
    expect(seen).toEqual([reload, [], reload, reload, reload]);
  });

  it('discards the bars at a reset and drops late answers, second answers and live bars of an earlier load', () => {
    const h = harness();
    h.data.setPeriod({ type: 'minute', span: 1 });
    h.data.setLoader(h.loader);
    h.data.setSymbol({ ticker: 'a' });
    const stale = h.pending.shift()!;
    h.data.setSymbol({ ticker: 'b' });
    const fresh = h.pending.shift()!;
    stale.answer(bars(0, 5), false);
    expect(h.data.bars()).toHaveLength(0);
    fresh.answer(bars(0, 20), false);
    fresh.answer(bars(0, 3), false);
    expect(h.data.bars()).toHaveLength(20);
    const feed = h.live.at(-1)!;
    h.data.reset();
    expect(h.data.bars()).toHaveLength(0);
    feed(bar(30));
    expect(h.data.bars()).toHaveLength(0);
    expect(h.changes).toEqual(['loaded', 'cleared']);
  });

  it('merges live bars by time: older ignored, same time replaces, later appends, an unchanged one is no change', () => {
    const h = harness();
    h.data.setPeriod({ type: 'minute', span: 1 });
    h.data.setLoader(h.loader);
    h.data.setSymbol({ ticker: 'a' });
    h.pending.shift()!.answer(bars(0, 10), false);
    const feed = h.live[0]!;
    feed(bar(8, 99));
    feed(bar(9));
    feed(bar(9, 42));
    feed(bar(10, 7));
    expect(
      h.data
        .bars()
        .map((b) => b.close)
        .slice(-3),
    ).toEqual([8, 42, 7]);
    expect(h.changes).toEqual(['loaded', 'lastReplaced', 'appended']);
  });

  it('pages older and newer bars at the ends while the answers allow, one load at a time', () => {
    const h = harness();
    h.data.setPeriod({ type: 'minute', span: 1 });
    h.data.setLoader(h.loader);
    h.data.setSymbol({ ticker: 'a' });
    h.pending.shift()!.answer(bars(100, 110), { forward: true, backward: true });
    h.take();
    h.data.reachedOldest();
    h.data.reachedOldest();
    h.data.reachedNewest();
    expect(h.take()).toEqual(['forward']);
    const older = h.pending.shift()!;
    expect(older.timestamp).toBe(bar(100).timestamp);
    older.answer(bars(90, 100), false);
    expect(h.data.bars()[0]!.timestamp).toBe(bar(90).timestamp);
    h.data.reachedOldest();
    h.data.reachedNewest();
    expect(h.take()).toEqual(['backward']);
    h.pending.shift()!.answer(bars(108, 112), { backward: false });
    expect(h.data.bars()).toHaveLength(22);
    h.data.reachedNewest();
    expect(h.take()).toEqual([]);
    expect(h.changes).toEqual(['loaded', 'prepended', 'appended']);
  });

  it('stays subscribed after an empty answer, and a reset starts over', () => {
    const h = harness();
    h.data.setPeriod({ type: 'minute', span: 1 });
    h.data.setLoader(h.loader);
    h.data.setSymbol({ ticker: 'a' });
    h.pending.shift()!.answer([], undefined);
    expect(h.take()).toEqual(['init', 'subscribe']);
    h.live[0]!(bar(3));
    expect(h.data.bars()).toHaveLength(1);
    h.data.close();
    expect(h.take()).toEqual(['unsubscribe']);
    h.data.reset();
    expect(h.take()).toEqual([]);
  });
});
