// Column helpers shared by the indicator calculations. A series is a Float64Array with
// NaN where a value does not exist; calculations turn their columns into result rows last.

export interface IndicatorBar {
  open: number;
  high: number;
  low: number;
  close: number;
  volume?: number;
}

/** One result record per bar, read by output key; an output without a value reads undefined. */
export type IndicatorRow = Record<string, number | undefined>;

export type Series = Float64Array;

export function column(bars: readonly IndicatorBar[], pick: (bar: IndicatorBar) => number): Series {
  const out = new Float64Array(bars.length);
  for (let i = 0; i < bars.length; i++) out[i] = pick(bars[i] as IndicatorBar);
  return out;
}

export const closes = (bars: readonly IndicatorBar[]) => column(bars, (b) => b.close);
export const highs = (bars: readonly IndicatorBar[]) => column(bars, (b) => b.high);
export const lows = (bars: readonly IndicatorBar[]) => column(bars, (b) => b.low);
export const volumes = (bars: readonly IndicatorBar[], missing = 0) =>
  column(bars, (b) =>
    typeof b.volume === 'number' && Number.isFinite(b.volume) ? b.volume : missing,
  );

export function gaps(length: number): Series {
  return new Float64Array(length).fill(NaN);
}

/** A usable window length, or 0 when the parameter cannot be one. */
export function windowOf(n: number): number {
  return Number.isFinite(n) && n >= 1 ? Math.floor(n) : 0;
}

/** Sum over the last n bars, only where all n exist. */
export function rollingSum(values: Series, n: number): Series {
  const p = windowOf(n);
  const out = gaps(values.length);
  if (p === 0) return out;
  let sum = 0;
  let finite = 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i] as number;
    if (v === v) {
      sum += v;
      finite++;
    }
    if (i >= p) {
      const old = values[i - p] as number;
      if (old === old) {
        sum -= old;
        finite--;
      }
    }
    if (finite === p) out[i] = sum;
  }
  return out;
}

/** Simple moving average over the last n bars, only where all n exist. */
export function sma(values: Series, n: number): Series {
  const out = rollingSum(values, n);
  const p = windowOf(n);
  for (let i = 0; i < out.length; i++) out[i] = (out[i] as number) / p;
  return out;
}

/**
 * Exponential average seeded with the mean of the first n values it covers, then
 * EMA = (2x + (n-1) EMA_prev) / (n + 1). Inputs have leading gaps only.
 */
export function seededEma(values: Series, n: number): Series {
  const p = windowOf(n);
  const out = gaps(values.length);
  if (p === 0) return out;
  let first = 0;
  while (first < values.length && Number.isNaN(values[first])) first++;
  const seedAt = first + p - 1;
  if (seedAt >= values.length) return out;
  let ema = 0;
  for (let i = first; i <= seedAt; i++) ema += values[i] as number;
  ema /= p;
  out[seedAt] = ema;
  for (let i = seedAt + 1; i < values.length; i++) {
    ema = (2 * (values[i] as number) + (p - 1) * ema) / (p + 1);
    out[i] = ema;
  }
  return out;
}

/** Highest or lowest value of the last n bars in one pass, with a queue of candidate indices. */
function extreme(values: Series, n: number, pickHigher: boolean): Series {
  const p = windowOf(n);
  const out = gaps(values.length);
  if (p === 0) return out;
  const queue = new Int32Array(values.length);
  let head = 0;
  let tail = 0;
  for (let i = 0; i < values.length; i++) {
    const v = values[i] as number;
    while (tail > head) {
      const last = values[queue[tail - 1] as number] as number;
      if (pickHigher ? last > v : last < v) break;
      tail--;
    }
    queue[tail++] = i;
    if ((queue[head] as number) <= i - p) head++;
    if (i >= p - 1) out[i] = values[queue[head] as number] as number;
  }
  return out;
}

export const highest = (values: Series, n: number) => extreme(values, n, true);
export const lowest = (values: Series, n: number) => extreme(values, n, false);

/**
 * The series moved s bars to the right in place (values[i] = old values[i - s], the first s
 * become gaps): it is always a fresh average, and a copy would be one more 5,000-value
 * allocation for the collector.
 */
export function shiftRight(values: Series, s: number): Series {
  const shift = Math.min(Math.max(0, s), values.length);
  for (let i = values.length - 1; i >= shift; i--) values[i] = values[i - shift] as number;
  values.fill(NaN, 0, shift);
  return values;
}

/**
 * The one kind of row: its bar's index and its indicator's columns. Every output key answers
 * from the column of that name; one class for every indicator keeps creating rows as cheap as
 * creating plain records of two fields.
 */
class Row {
  constructor(
    readonly columns: Readonly<Record<string, Series>>,
    readonly index: number,
  ) {}
}

const answeredKeys = new Set<string>();

function answerKey(key: string): void {
  if (answeredKeys.has(key)) return;
  answeredKeys.add(key);
  Object.defineProperty(Row.prototype, key, {
    enumerable: true,
    get(this: Row) {
      const v = this.columns[key]?.[this.index];
      return v !== undefined && v - v === 0 ? v : undefined;
    },
  });
}

/**
 * One row per bar from named columns. A row holds only its bar's index and reads its values
 * from the columns when asked: a chart reads the few hundred bars on screen, while rows
 * holding their numbers would box every value of every bar, and the garbage collector would
 * then move all of them, thousands of times over for a chart of every indicator.
 */
export function toRows(length: number, columns: Record<string, Series>): IndicatorRow[] {
  for (const key of Object.keys(columns)) answerKey(key);
  const rows: IndicatorRow[] = new Array(length);
  for (let i = 0; i < length; i++) rows[i] = new Row(columns, i) as unknown as IndicatorRow;
  return rows;
}

/** Columns `${stem}1`, `${stem}2`… one per parameter. */
export function numbered(stem: string, params: readonly number[], make: (p: number) => Series) {
  const columns: Record<string, Series> = {};
  params.forEach((p, i) => {
    columns[`${stem}${i + 1}`] = make(p);
  });
  return columns;
}
