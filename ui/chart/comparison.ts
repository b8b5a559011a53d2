// Comparison series: up to three other securities drawn over a cell's candles, rescaled
// so that each line starts on the cell's first close. Lists, close data, the engine
// template and the loading of their bars from the cell's bar source.
import { finite } from '../base/numbers';
import { isSecid, toSecid } from '../data/eastmoney';
import type { LiveSeries, SeriesSource } from '../data/seriesSource';
import type { Bar, Fqt, Klt } from '../data/types';
import type { ChartBar, IndicatorCreate, IndicatorRow, IndicatorTemplate } from './engine/types';
import { CANDLE_PANE_ID } from './engine/types';

export const COMPARISON_COLORS = ['#e2b653', '#66a7ff', '#c88af4'] as const;
export const MAX_COMPARISONS = 3;
export const COMPARE_INDICATOR_NAME = 'TAVRO_COMPARE';
const MAX_NAME_LENGTH = 40;

export interface Comparison {
  ticker: string;
  secid?: string;
  name?: string;
  color: string;
}

export interface ClosePoint {
  timestamp: number;
  close: number;
}

export interface ComparisonSeries extends Comparison {
  base: number;
  last: ClosePoint;
  /** Last close ÷ base − 1, a fraction. */
  changePct: number;
  points: ClosePoint[];
}

/** A security record's identity: its secid when set, else its ticker. */
export function securityKey(entry: { ticker: string; secid?: string }): string {
  return entry.secid || entry.ticker;
}

function colorAt(position: number): string {
  return COMPARISON_COLORS[position % COMPARISON_COLORS.length] as string;
}

/** A six-digit code as text, or a record with ticker, secid and name; nothing when invalid. */
export function normalizeComparison(entry: unknown, position: number): Comparison | undefined {
  const input: Record<string, unknown> =
    typeof entry === 'string'
      ? { ticker: entry }
      : typeof entry === 'object' && entry !== null
        ? (entry as Record<string, unknown>)
        : {};
  const ticker = typeof input.ticker === 'string' ? input.ticker.trim() : '';
  if (!/^\d{6}$/.test(ticker)) return undefined;
  const comparison: Comparison = { ticker, color: colorAt(position) };
  const secid = typeof input.secid === 'string' ? input.secid.trim() : '';
  if (isSecid(secid)) comparison.secid = secid;
  const name = typeof input.name === 'string' ? input.name.trim() : '';
  if (name) comparison.name = name.slice(0, MAX_NAME_LENGTH);
  return comparison;
}

export function normalizeComparisons(
  list: unknown,
  primaryTicker: string,
  limit = MAX_COMPARISONS,
): Comparison[] {
  const max = Math.min(
    MAX_COMPARISONS,
    Number.isFinite(limit) ? Math.max(0, Math.floor(limit)) : MAX_COMPARISONS,
  );
  const out: Comparison[] = [];
  const seen = new Set<string>();
  for (const entry of Array.isArray(list) ? list : []) {
    if (out.length >= max) break;
    const comparison = normalizeComparison(entry, out.length);
    if (!comparison || comparison.ticker === String(primaryTicker ?? '').trim()) continue;
    const key = securityKey(comparison);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(comparison);
  }
  return out;
}

/** Closes with a finite time and value, one per timestamp (the last wins), ascending. */
export function closeSeries(bars: readonly { timestamp: number; close: number }[]): ClosePoint[] {
  const byTime = new Map<number, number>();
  for (const bar of bars)
    if (finite(bar?.timestamp) && finite(bar.close)) byTime.set(bar.timestamp, bar.close);
  return [...byTime]
    .map(([timestamp, close]) => ({ timestamp, close }))
    .sort((a, b) => a.timestamp - b.timestamp);
}

export function mergeCloses(
  held: readonly ClosePoint[],
  received: readonly { timestamp: number; close: number }[],
): ClosePoint[] {
  return closeSeries([...held, ...received]);
}

export function buildComparisonSeries(
  cellBars: readonly { timestamp: number; close: number }[],
  comparisons: readonly Comparison[],
  closesByKey: ReadonlyMap<string, readonly ClosePoint[]>,
): ComparisonSeries[] {
  const reference = new Set(closeSeries(cellBars).map((point) => point.timestamp));
  if (reference.size === 0) return [];
  const out: ComparisonSeries[] = [];
  for (const comparison of comparisons) {
    const points = (closesByKey.get(securityKey(comparison)) ?? []).filter((p) =>
      reference.has(p.timestamp),
    );
    if (points.length < 2) continue;
    const base = (points[0] as ClosePoint).close;
    if (!finite(base) || base <= 0) continue;
    const last = points[points.length - 1] as ClosePoint;
    out.push({ ...comparison, base, last, changePct: last.close / base - 1, points });
  }
  return out;
}

interface CompareExtendData {
  series?: readonly Pick<ComparisonSeries, 'color' | 'points'>[];
}

/** Each series rescaled to the cell's first close; a gap where it has no close. */
export function calcComparison(
  bars: readonly ChartBar[],
  series: CompareExtendData['series'] = [],
): IndicatorRow[] {
  const mainBase = bars[0]?.close;
  const lines = series.slice(0, MAX_COMPARISONS).map((s) => ({
    base: s.points[0]?.close,
    closes: new Map(s.points.map((p) => [p.timestamp, p.close])),
  }));
  return bars.map((bar) => {
    const row: IndicatorRow = {};
    lines.forEach((line, s) => {
      const close = line.closes.get(bar.timestamp);
      if (
        !finite(mainBase) ||
        mainBase <= 0 ||
        !finite(line.base) ||
        line.base <= 0 ||
        !finite(close)
      )
        return;
      row[`c${s}`] = mainBase * (close / line.base);
    });
    return row;
  });
}

const seriesOf = (extendData: unknown) => (extendData as CompareExtendData | null)?.series ?? [];

export const compareIndicatorTemplate: IndicatorTemplate = {
  name: COMPARE_INDICATOR_NAME,
  shortName: '对比',
  series: 'price',
  precision: 3,
  calcParams: [],
  shouldFormatBigNumber: false,
  figures: COMPARISON_COLORS.map((color, s) => ({
    key: `c${s}`,
    title: `对比 ${s + 1}`,
    type: 'line' as const,
    styles: ({ indicator }) => ({
      color: seriesOf(indicator.extendData)[s]?.color ?? color,
      size: 1.35,
    }),
  })),
  calc: (bars, indicator) => calcComparison(bars, seriesOf(indicator.extendData)),
};

/** The instance a cell creates for its series, or nothing when there is none to draw. */
export function comparisonIndicator(
  series: readonly ComparisonSeries[],
  decimal: number,
): IndicatorCreate | undefined {
  if (series.length === 0) return undefined;
  return {
    name: COMPARE_INDICATOR_NAME,
    paneId: CANDLE_PANE_ID,
    precision: decimal,
    extendData: { series },
  };
}

export interface ComparisonLoad {
  comparisons: readonly Comparison[];
  klt: Klt;
  fqt: Fqt;
  pollMs: number;
  live: boolean;
}

export interface ComparisonData {
  /** Drops everything held, then loads and subscribes each comparison of the list. */
  reload(request: ComparisonLoad): void;
  closesByKey(): ReadonlyMap<string, readonly ClosePoint[]>;
  /** Carries new polling settings to the open subscriptions. */
  updatePolling(pollMs: number, live: boolean): void;
  destroy(): void;
}

/**
 * The close data of a cell's comparisons. `onChange` runs after every reset, arrival and
 * failure, so the cell rebuilds its indicator and chips; answers of an earlier reload or
 * after `destroy` are dropped.
 */
export function createComparisonData(
  source: Pick<SeriesSource, 'firstScreen' | 'follow'>,
  onChange: () => void,
): ComparisonData {
  let generation = 0;
  let destroyed = false;
  let subscriptions: LiveSeries[] = [];
  const closes = new Map<string, ClosePoint[]>();

  const reset = () => {
    generation++;
    for (const subscription of subscriptions) subscription.close();
    subscriptions = [];
    closes.clear();
  };

  const receive = (key: string, bars: readonly Bar[]) => {
    closes.set(key, mergeCloses(closes.get(key) ?? [], bars));
    onChange();
  };

  const loadOne = (comparison: Comparison, k: number, request: ComparisonLoad) => {
    const asked = generation;
    const current = () => asked === generation && !destroyed;
    const secid = toSecid(comparison.ticker, comparison.secid);
    const key = securityKey(comparison);
    const series = { secid, klt: request.klt, fqt: request.fqt };
    source.firstScreen(series, { priority: 'normal' }).then(
      (screen) => {
        if (!current()) return;
        receive(key, screen.bars);
        subscriptions.push(
          source.follow(
            series,
            {
              intervalMs: request.pollMs,
              enabled: request.live,
              priority: 'low',
              initialDelayMs: 420 + 40 * k,
              stream: false,
            },
            {
              onBars: (bars) => {
                if (current()) receive(key, bars);
              },
            },
          ),
        );
      },
      () => {
        if (current()) onChange();
      },
    );
  };

  return {
    reload(request) {
      if (destroyed) return;
      reset();
      onChange();
      request.comparisons.forEach((comparison, k) => loadOne(comparison, k, request));
    },
    closesByKey: () => closes,
    updatePolling(pollMs, live) {
      for (const subscription of subscriptions)
        subscription.update({ intervalMs: pollMs, enabled: live });
    },
    destroy() {
      reset();
      destroyed = true;
    },
  };
}
