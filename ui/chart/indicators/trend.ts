// Trend and volatility sub-pane indicators: DMI, DMA, EMV, BIAS, BRAR and CR.
import {
  closes,
  gaps,
  highs,
  lows,
  numbered,
  rollingSum,
  shiftRight,
  sma,
  toRows,
  volumes,
  windowOf,
  type IndicatorBar,
  type IndicatorRow,
  type Series,
} from './series';

interface DirectionalMove {
  tr: number;
  plus: number;
  minus: number;
}

/** True range and the directional moves of a bar against the one before it. */
function directionalMove(bar: IndicatorBar, before: IndicatorBar): DirectionalMove {
  const upMove = bar.high - before.high;
  const downMove = before.low - bar.low;
  return {
    tr: Math.max(
      bar.high - bar.low,
      Math.abs(bar.high - before.close),
      Math.abs(before.close - bar.low),
    ),
    plus: upMove > 0 && upMove > downMove ? upMove : 0,
    minus: downMove > 0 && downMove > upMove ? downMove : 0,
  };
}

/** Wilder sums: plain sums over the first p bars, then S - S/p + current. */
function addWilder(sums: DirectionalMove, move: DirectionalMove, i: number, p: number): void {
  for (const key of ['tr', 'plus', 'minus'] as const)
    sums[key] = i < p ? sums[key] + move[key] : sums[key] - sums[key] / p + move[key];
}

const percentOf = (part: number, whole: number) => (whole === 0 ? 0 : (part * 100) / whole);

/** ADXR: the mean of ADX and ADX `lag` bars before. */
function adxrOf(adx: Series, p: number, m: number): Series {
  const adxr = gaps(adx.length);
  const lag = windowOf(m) - 1;
  for (let i = 2 * p + lag - 2; lag >= 0 && p > 0 && i < adx.length; i++) {
    const earlier = i - lag >= 0 ? (adx[i - lag] as number) : NaN;
    adxr[i] = ((Number.isNaN(earlier) ? 0 : earlier) + (adx[i] as number)) / 2;
  }
  return adxr;
}

export function calcDmi(
  bars: readonly IndicatorBar[],
  [n = 14, m = 6]: readonly number[],
): IndicatorRow[] {
  const length = bars.length;
  const p = windowOf(n);
  const pdi = gaps(length);
  const mdi = gaps(length);
  const adx = gaps(length);
  const sums: DirectionalMove = { tr: 0, plus: 0, minus: 0 };
  let dxSum = 0;
  for (let i = 0; p > 0 && i < length; i++) {
    const bar = bars[i] as IndicatorBar;
    addWilder(sums, directionalMove(bar, (bars[i - 1] ?? bar) as IndicatorBar), i, p);
    if (i < p - 1) continue;
    const up = percentOf(sums.plus, sums.tr);
    const down = percentOf(sums.minus, sums.tr);
    pdi[i] = up;
    mdi[i] = down;
    const dx = up + down === 0 ? 0 : (Math.abs(down - up) / (up + down)) * 100;
    if (i < 2 * p - 2) dxSum += dx;
    else if (i === 2 * p - 2) adx[i] = (dxSum + dx) / p;
    else adx[i] = ((adx[i - 1] as number) * (p - 1) + dx) / p;
  }
  return toRows(length, { pdi, mdi, adx, adxr: adxrOf(adx, p, m) });
}

export function calcDma(
  bars: readonly IndicatorBar[],
  [fast = 10, slow = 50, signal = 10]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const fastMa = sma(c, fast);
  const slowMa = sma(c, slow);
  const dma = gaps(c.length);
  for (let i = 0; i < c.length; i++) dma[i] = (fastMa[i] as number) - (slowMa[i] as number);
  const ama = sma(dma, signal);
  return toRows(c.length, { dma, ama });
}

export function calcEmv(
  bars: readonly IndicatorBar[],
  [n = 14]: readonly number[],
): IndicatorRow[] {
  const h = highs(bars);
  const l = lows(bars);
  const v = volumes(bars);
  const emv = gaps(h.length);
  for (let i = 1; i < h.length; i++) {
    const high = h[i] as number;
    const low = l[i] as number;
    const volume = v[i] as number;
    const move = (high + low) / 2 - ((h[i - 1] as number) + (l[i - 1] as number)) / 2;
    emv[i] = volume === 0 || high === low ? 0 : move / (volume / 100000000 / (high - low));
  }
  const maEmv = sma(emv, n);
  return toRows(h.length, { emv, maEmv });
}

export function calcBias(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const c = closes(bars);
  const bias = (p: number) => {
    const average = sma(c, p);
    const out = gaps(c.length);
    for (let i = 0; i < c.length; i++)
      out[i] = (((c[i] as number) - (average[i] as number)) / (average[i] as number)) * 100;
    return out;
  };
  return toRows(c.length, numbered('bias', params, bias));
}

/** Σ above / Σ below × 100 over the last n bars, 0 when Σ below is 0. */
function ratioOfSums(above: Series, below: Series, n: number): Series {
  const sumAbove = rollingSum(above, n);
  const sumBelow = rollingSum(below, n);
  const out = gaps(above.length);
  for (let i = 0; i < above.length; i++) {
    const divisor = sumBelow[i] as number;
    out[i] = divisor === 0 ? 0 : ((sumAbove[i] as number) / divisor) * 100;
  }
  return out;
}

export function calcBrar(
  bars: readonly IndicatorBar[],
  [n = 26]: readonly number[],
): IndicatorRow[] {
  const length = bars.length;
  const p = windowOf(n);
  const ar = gaps(length);
  const br = gaps(length);
  // Running sums of H-O, O-L, H-Cprev and Cprev-L; a bar leaving the window takes its own terms.
  const terms = (j: number) => {
    const bar = bars[j] as IndicatorBar;
    const closeBefore = (bars[j > 0 ? j - 1 : 0] as IndicatorBar).close;
    return [
      bar.high - bar.open,
      bar.open - bar.low,
      bar.high - closeBefore,
      closeBefore - bar.low,
    ] as const;
  };
  let highOpen = 0;
  let openLow = 0;
  let highClose = 0;
  let closeLow = 0;
  for (let i = 0; p > 0 && i < length; i++) {
    const [a, b, c, d] = terms(i);
    highOpen += a;
    openLow += b;
    highClose += c;
    closeLow += d;
    if (i >= p) {
      const [oa, ob, oc, od] = terms(i - p);
      highOpen -= oa;
      openLow -= ob;
      highClose -= oc;
      closeLow -= od;
    }
    if (i < p - 1) continue;
    ar[i] = openLow === 0 ? 0 : (highOpen / openLow) * 100;
    br[i] = closeLow === 0 ? 0 : (highClose / closeLow) * 100;
  }
  return toRows(length, { br, ar });
}

export function calcCr(
  bars: readonly IndicatorBar[],
  [n = 26, ...averages]: readonly number[],
): IndicatorRow[] {
  const length = bars.length;
  const above = new Float64Array(length);
  const below = new Float64Array(length);
  for (let i = 0; i < length; i++) {
    const bar = bars[i] as IndicatorBar;
    const before = bars[i > 0 ? i - 1 : 0] as IndicatorBar;
    const mid = (before.high + before.low) / 2;
    above[i] = Math.max(0, bar.high - mid);
    below[i] = Math.max(0, mid - bar.low);
  }
  const cr = ratioOfSums(above, below, n);
  // The averages are drawn shifted to the right by ceil(m / 2.5 + 1) bars.
  const ma = numbered('ma', averages.slice(0, 4), (m) =>
    shiftRight(sma(cr, m), Math.ceil(m / 2.5 + 1)),
  );
  return toRows(length, { cr, ...ma });
}
