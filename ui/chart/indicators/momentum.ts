// Momentum sub-pane indicators: MACD, KDJ, RSI, CCI, WR, ROC, MTM, TRIX, AO and PSY.
import {
  closes,
  column,
  gaps,
  highest,
  highs,
  lowest,
  lows,
  numbered,
  seededEma,
  sma,
  toRows,
  windowOf,
  type IndicatorBar,
  type IndicatorRow,
  type Series,
} from './series';

/** One step of `seededEma` over a series without gaps: the mean of the first n, then EMA. */
function emaStep(ema: number, value: number, index: number, p: number, seedSum: number): number {
  if (index < p - 1) return NaN;
  if (index === p - 1) return (seedSum + value) / p;
  return (2 * value + (p - 1) * ema) / (p + 1);
}

// One pass over the bars: MACD runs on every bar of every cell.
export function calcMacd(
  bars: readonly IndicatorBar[],
  [fast = 12, slow = 26, signal = 9]: readonly number[],
): IndicatorRow[] {
  const length = bars.length;
  const pf = windowOf(fast);
  const ps = windowOf(slow);
  const pd = windowOf(signal);
  const difs = new Float64Array(length);
  const deas = new Float64Array(length);
  const histogram = new Float64Array(length);
  let emaFast = NaN;
  let emaSlow = NaN;
  let fastSum = 0;
  let slowSum = 0;
  let dea = NaN;
  let deaSum = 0;
  let difCount = 0;
  for (let i = 0; i < length; i++) {
    const close = (bars[i] as IndicatorBar).close;
    if (pf > 0) emaFast = emaStep(emaFast, close, i, pf, fastSum);
    if (ps > 0) emaSlow = emaStep(emaSlow, close, i, ps, slowSum);
    fastSum += close;
    slowSum += close;
    const dif = emaFast - emaSlow;
    if (dif === dif && pd > 0) {
      dea = emaStep(dea, dif, difCount, pd, deaSum);
      deaSum += dif;
      difCount++;
    }
    difs[i] = dif;
    deas[i] = dea;
    histogram[i] = (dif - dea) * 2;
  }
  return toRows(length, { dif: difs, dea: deas, macd: histogram });
}

export function calcKdj(
  bars: readonly IndicatorBar[],
  [n = 9, kSmooth = 3, dSmooth = 3]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const hh = highest(highs(bars), n);
  const ll = lowest(lows(bars), n);
  const k = gaps(c.length);
  const d = gaps(c.length);
  const j = gaps(c.length);
  const p = windowOf(n);
  let kPrev = 50;
  let dPrev = 50;
  for (let i = p - 1; p > 0 && i < c.length; i++) {
    const range = (hh[i] as number) - (ll[i] as number);
    const rsv = (((c[i] as number) - (ll[i] as number)) / (range === 0 ? 1 : range)) * 100;
    kPrev = ((kSmooth - 1) * kPrev + rsv) / kSmooth;
    dPrev = ((dSmooth - 1) * dPrev + kPrev) / dSmooth;
    k[i] = kPrev;
    d[i] = dPrev;
    j[i] = 3 * kPrev - 2 * dPrev;
  }
  return toRows(c.length, { k, d, j });
}

function rsiSeries(c: Series, n: number): Series {
  const p = windowOf(n);
  const out = gaps(c.length);
  if (p === 0 || p >= c.length) return out;
  let avgGain = 0;
  let avgLoss = 0;
  for (let i = 1; i < c.length; i++) {
    const change = (c[i] as number) - (c[i - 1] as number);
    const gain = Math.max(change, 0);
    const loss = Math.max(-change, 0);
    if (i < p) {
      avgGain += gain;
      avgLoss += loss;
      continue;
    }
    if (i === p) {
      avgGain = (avgGain + gain) / p;
      avgLoss = (avgLoss + loss) / p;
    } else {
      avgGain = (avgGain * (p - 1) + gain) / p;
      avgLoss = (avgLoss * (p - 1) + loss) / p;
    }
    out[i] = avgLoss === 0 ? 100 : avgGain === 0 ? 0 : 100 - 100 / (1 + avgGain / avgLoss);
  }
  return out;
}

export function calcRsi(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  return toRows(
    c.length,
    numbered('rsi', params, (p) => rsiSeries(c, p)),
  );
}

export function calcCci(
  bars: readonly IndicatorBar[],
  [n = 20]: readonly number[],
): IndicatorRow[] {
  const length = bars.length;
  const p = windowOf(n);
  const tp = new Float64Array(length);
  const out = gaps(length);
  let sum = 0;
  for (let i = 0; i < length; i++) {
    const bar = bars[i] as IndicatorBar;
    const typical = (bar.high + bar.low + bar.close) / 3;
    tp[i] = typical;
    sum += typical;
    if (i >= p) sum -= tp[i - p] as number;
    if (p === 0 || i < p - 1) continue;
    const ma = sum / p;
    let deviation = 0;
    for (let j = i - p + 1; j <= i; j++) {
      const d = (tp[j] as number) - ma;
      deviation += d < 0 ? -d : d;
    }
    const md = deviation / p;
    const cci = md === 0 ? 0 : (typical - ma) / md / 0.015;
    out[i] = cci;
  }
  return toRows(length, { cci: out });
}

export function calcWr(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  const h = highs(bars);
  const l = lows(bars);
  const wr = (n: number) => {
    const hh = highest(h, n);
    const ll = lowest(l, n);
    const out = gaps(c.length);
    for (let i = 0; i < c.length; i++) {
      const range = (hh[i] as number) - (ll[i] as number);
      out[i] = range === 0 ? 0 : (((c[i] as number) - (hh[i] as number)) / range) * 100;
    }
    return out;
  };
  return toRows(c.length, numbered('wr', params, wr));
}

export function calcRoc(
  bars: readonly IndicatorBar[],
  [n = 12, m = 6]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const p = windowOf(n);
  const roc = gaps(c.length);
  for (let i = p; p > 0 && i < c.length; i++) {
    const then = c[i - p] as number;
    roc[i] = then === 0 ? 0 : (((c[i] as number) - then) / then) * 100;
  }
  const maRoc = sma(roc, m);
  return toRows(roc.length, { roc, maRoc });
}

export function calcMtm(
  bars: readonly IndicatorBar[],
  [n = 12, m = 6]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const p = windowOf(n);
  const mtm = gaps(c.length);
  for (let i = p; p > 0 && i < c.length; i++) mtm[i] = (c[i] as number) - (c[i - p] as number);
  const maMtm = sma(mtm, m);
  return toRows(mtm.length, { mtm, maMtm });
}

export function calcTrix(
  bars: readonly IndicatorBar[],
  [n = 12, m = 9]: readonly number[],
): IndicatorRow[] {
  const e3 = seededEma(seededEma(seededEma(closes(bars), n), n), n);
  const trix = gaps(e3.length);
  for (let i = 0; i < e3.length; i++) {
    const now = e3[i] as number;
    if (Number.isNaN(now)) continue;
    const before = i > 0 ? (e3[i - 1] as number) : NaN;
    trix[i] = Number.isNaN(before) ? 0 : ((now - before) / before) * 100;
  }
  const maTrix = sma(trix, m);
  return toRows(trix.length, { trix, maTrix });
}

export function calcAo(
  bars: readonly IndicatorBar[],
  [fast = 5, slow = 34]: readonly number[],
): IndicatorRow[] {
  const median = column(bars, (b) => (b.high + b.low) / 2);
  const fastMa = sma(median, fast);
  const slowMa = sma(median, slow);
  const ao = gaps(median.length);
  for (let i = 0; i < median.length; i++) ao[i] = (fastMa[i] as number) - (slowMa[i] as number);
  return toRows(ao.length, { ao });
}

export function calcPsy(
  bars: readonly IndicatorBar[],
  [n = 12, m = 6]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const up = new Float64Array(c.length);
  for (let i = 1; i < c.length; i++) up[i] = (c[i] as number) > (c[i - 1] as number) ? 100 : 0;
  const psy = sma(up, n);
  const maPsy = sma(psy, m);
  return toRows(c.length, { psy, maPsy });
}
