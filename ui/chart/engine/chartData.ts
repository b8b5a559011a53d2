// The chart's bars and the conversation with the page's data loader: resets and their
// "init" load, paging to older and newer bars when the view reaches either end, live bars
// merged by time. Every reset starts a new generation; answers and live bars of an older
// one are dropped, and each load is answered at most once.
import type { ChartBar, DataLoader, LoadMore, LoadType, PeriodRecord, SymbolRecord } from './types';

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

interface Source {
  loader: DataLoader;
  symbol: SymbolRecord;
  period: PeriodRecord;
}

interface DataState {
  list: ChartBar[];
  symbol: SymbolRecord | null;
  period: PeriodRecord | null;
  loader: DataLoader | null;
  generation: number;
  loading: boolean;
  subscribed: Source | null;
  more: { forward: boolean; backward: boolean };
  closed: boolean;
  onChange(change: DataChange): void;
}

function liveBar(state: DataState, asked: number) {
  return (bar: ChartBar) => {
    if (asked !== state.generation) return;
    const newest = state.list.at(-1);
    if (!newest || bar.timestamp > newest.timestamp) {
      state.list = [...state.list, bar];
      state.onChange({ kind: 'appended', count: 1 });
    } else if (bar.timestamp === newest.timestamp && !sameBar(newest, bar)) {
      state.list = state.list.slice(0, -1);
      state.list.push(bar);
      state.onChange({ kind: 'lastReplaced' });
    }
  };
}

/** Puts an answer's bars in place: all of them after "init", older ones first, newer ones last. */
function takeAnswer(
  state: DataState,
  type: LoadType,
  from: Source,
  asked: number,
  fresh: ChartBar[],
  next: { forward: boolean; backward: boolean },
): void {
  if (type === 'init') {
    state.list = [...fresh];
    state.more = next;
    state.onChange({ kind: 'loaded' });
    state.subscribed = from;
    from.loader.subscribeBar({
      symbol: from.symbol,
      period: from.period,
      callback: liveBar(state, asked),
    });
  } else if (type === 'forward') {
    state.more.forward = next.forward;
    const oldest = state.list[0]?.timestamp ?? Infinity;
    const older = fresh.filter((bar) => bar.timestamp < oldest);
    state.list = [...older, ...state.list];
    if (older.length) state.onChange({ kind: 'prepended', count: older.length });
  } else {
    state.more.backward = next.backward;
    const newest = state.list.at(-1)?.timestamp ?? -Infinity;
    const newer = fresh.filter((bar) => bar.timestamp > newest);
    state.list = [...state.list, ...newer];
    if (newer.length) state.onChange({ kind: 'appended', count: newer.length });
  }
}

function load(state: DataState, type: LoadType): void {
  const { loader, symbol, period } = state;
  if (!loader || !symbol || !period || state.closed) return;
  const asked = state.generation;
  const from: Source = { loader, symbol, period };
  let answered = false;
  state.loading = true;
  const edge = type === 'forward' ? state.list[0] : state.list.at(-1);
  loader.getBars({
    type,
    timestamp: type === 'init' ? null : (edge?.timestamp ?? null),
    symbol,
    period,
    callback: (bars, more) => {
      if (answered || asked !== state.generation) return;
      answered = true;
      state.loading = false;
      takeAnswer(state, type, from, asked, Array.isArray(bars) ? bars : [], moreOf(more));
    },
  });
}

function unsubscribe(state: DataState): void {
  const was = state.subscribed;
  state.subscribed = null;
  was?.loader.unsubscribeBar({ symbol: was.symbol, period: was.period });
}

function reset(state: DataState): void {
  state.generation += 1;
  state.loading = false;
  state.more = { forward: false, backward: false };
  unsubscribe(state);
  const had = state.list.length > 0;
  state.list = [];
  if (had) state.onChange({ kind: 'cleared' });
  load(state, 'init');
}

export function createChartData(onChange: (change: DataChange) => void): ChartData {
  const state: DataState = {
    list: [],
    symbol: null,
    period: null,
    loader: null,
    generation: 0,
    loading: false,
    subscribed: null,
    more: { forward: false, backward: false },
    closed: false,
    onChange,
  };
  return {
    bars: () => state.list,
    symbol: () => state.symbol,
    period: () => state.period,
    setSymbol(next) {
      state.symbol = { ...next };
      reset(state);
    },
    setPeriod(next) {
      const period = state.period;
      if (period && period.type === next.type && period.span === next.span) return;
      state.period = { type: next.type, span: next.span };
      reset(state);
    },
    setLoader(next) {
      state.loader = next;
      reset(state);
    },
    reset: () => reset(state),
    reachedOldest() {
      if (!state.loading && state.more.forward && state.list.length > 0) load(state, 'forward');
    },
    reachedNewest() {
      if (!state.loading && state.more.backward && state.list.length > 0) load(state, 'backward');
    },
    close() {
      state.closed = true;
      state.generation += 1;
      unsubscribe(state);
    },
  };
}
