// The chart's bars and the conversation with the page's data loader: resets and their
// "init" load, paging to older and newer bars when the view reaches either end, live bars
// merged by time. Every reset starts a new generation; answers and live bars of an older
// one are dropped, and each load is answered at most once.
import type { ChartBar, DataLoader, LoadMore, PeriodRecord, SymbolRecord } from './types';

export type DataChange =
  /** The bars were discarded (a reset). */
  | { kind: 'cleared' }
  /** The first screen replaced everything. */
  | { kind: 'loaded' }
  | { kind: 'prepended'; count: number }
  | { kind: 'appended'; count: number }
  /** The newest bar was replaced by a live bar of the same time. */
  | { kind: 'lastReplaced' };

export interface ChartData {
  bars(): readonly ChartBar[];
  symbol(): SymbolRecord | null;
  period(): PeriodRecord | null;
  setSymbol(symbol: SymbolRecord): void;
  setPeriod(period: PeriodRecord): void;
  setLoader(loader: DataLoader): void;
  reset(): void;
  /** The view shows the oldest bar: older ones are asked for when more may exist. */
  reachedOldest(): void;
  /** The view shows the newest bar: newer ones are asked for when more may exist. */
  reachedNewest(): void;
  /** Stops the live bars; nothing is loaded any more. */
  close(): void;
}

const BAR_FIELDS = ['timestamp', 'open', 'high', 'low', 'close', 'volume', 'turnover'] as const;

function sameBar(a: ChartBar, b: ChartBar): boolean {
  return BAR_FIELDS.every((field) => a[field] === b[field]);
}

function moreOf(more: LoadMore | undefined): { forward: boolean; backward: boolean } {
  if (typeof more === 'object' && more !== null)
    return { forward: !!more.forward, backward: !!more.backward };
  return { forward: !!more, backward: !!more };
}

export function createChartData(onChange: (change: DataChange) => void): ChartData {
  let list: ChartBar[] = [];
  let symbol: SymbolRecord | null = null;
  let period: PeriodRecord | null = null;
  let loader: DataLoader | null = null;
  let generation = 0;
  let loading = false;
  let subscribed: { symbol: SymbolRecord; period: PeriodRecord; loader: DataLoader } | null = null;
  let more = { forward: false, backward: false };
  let closed = false;

  const liveBar = (asked: number) => (bar: ChartBar) => {
    if (asked !== generation) return;
    const newest = list.at(-1);
    if (!newest || bar.timestamp > newest.timestamp) {
      list = [...list, bar];
      onChange({ kind: 'appended', count: 1 });
    } else if (bar.timestamp === newest.timestamp && !sameBar(newest, bar)) {
      list = list.slice(0, -1);
      list.push(bar);
      onChange({ kind: 'lastReplaced' });
    }
  };

  const load = (type: 'init' | 'forward' | 'backward') => {
    if (!loader || !symbol || !period || closed) return;
    const asked = generation;
    const from = { loader, symbol, period };
    let answered = false;
    loading = true;
    const timestamp =
      type === 'init' ? null : ((type === 'forward' ? list[0] : list.at(-1))?.timestamp ?? null);
    from.loader.getBars({
      type,
      timestamp,
      symbol: from.symbol,
      period: from.period,
      callback: (bars, answerMore) => {
        if (answered || asked !== generation) return;
        answered = true;
        loading = false;
        const next = moreOf(answerMore);
        const fresh = Array.isArray(bars) ? bars : [];
        if (type === 'init') {
          list = [...fresh];
          more = next;
          onChange({ kind: 'loaded' });
          subscribed = from;
          from.loader.subscribeBar({
            symbol: from.symbol,
            period: from.period,
            callback: liveBar(asked),
          });
        } else if (type === 'forward') {
          more.forward = next.forward;
          const oldest = list[0]?.timestamp ?? Infinity;
          const older = fresh.filter((bar) => bar.timestamp < oldest);
          list = [...older, ...list];
          if (older.length) onChange({ kind: 'prepended', count: older.length });
        } else {
          more.backward = next.backward;
          const newest = list.at(-1)?.timestamp ?? -Infinity;
          const newer = fresh.filter((bar) => bar.timestamp > newest);
          list = [...list, ...newer];
          if (newer.length) onChange({ kind: 'appended', count: newer.length });
        }
      },
    });
  };

  const reset = () => {
    generation += 1;
    loading = false;
    more = { forward: false, backward: false };
    if (subscribed) {
      const { loader: was, symbol: s, period: p } = subscribed;
      subscribed = null;
      was.unsubscribeBar({ symbol: s, period: p });
    }
    const had = list.length > 0;
    list = [];
    if (had) onChange({ kind: 'cleared' });
    load('init');
  };

  return {
    bars: () => list,
    symbol: () => symbol,
    period: () => period,
    setSymbol(next) {
      symbol = { ...next };
      reset();
    },
    setPeriod(next) {
      if (period && period.type === next.type && period.span === next.span) return;
      period = { type: next.type, span: next.span };
      reset();
    },
    setLoader(next) {
      loader = next;
      reset();
    },
    reset,
    reachedOldest() {
      if (!loading && more.forward && list.length > 0) load('forward');
    },
    reachedNewest() {
      if (!loading && more.backward && list.length > 0) load('backward');
    },
    close() {
      closed = true;
      generation += 1;
      if (subscribed)
        subscribed.loader.unsubscribeBar({ symbol: subscribed.symbol, period: subscribed.period });
      subscribed = null;
    },
  };
}
