// Volume sub-pane indicators: VOL, OBV, VR and PVT.
import {
  closes,
  gaps,
  numbered,
  sma,
  toRows,
  volumes,
  windowOf,
  type IndicatorBar,
  type IndicatorRow,
} from './series';

export function calcVol(bars: readonly IndicatorBar[], params: readonly number[]): IndicatorRow[] {
  const volume = volumes(bars);
  return toRows(volume.length, { ...numbered('ma', params, (p) => sma(volume, p)), volume });
}

export function calcObv(
  bars: readonly IndicatorBar[],
  [m = 30]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const v = volumes(bars);
  const obv = new Float64Array(c.length);
  let total = 0;
  for (let i = 1; i < c.length; i++) {
    const now = c[i] as number;
    const before = c[i - 1] as number;
    if (now > before) total += v[i] as number;
    else if (now < before) total -= v[i] as number;
    obv[i] = total;
  }
  const maObv = sma(obv, m);
  return toRows(c.length, { obv, maObv });
}

export function calcVr(
  bars: readonly IndicatorBar[],
  [n = 26, m = 6]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const v = volumes(bars);
  const p = windowOf(n);
  const vr = gaps(c.length);
  // Running up, down and flat volume over the window; each bar's class is kept to remove it later.
  const sums = [0, 0, 0];
  const classOf = new Int8Array(c.length);
  for (let i = 0; p > 0 && i < c.length; i++) {
    const change = i === 0 ? 0 : (c[i] as number) - (c[i - 1] as number);
    const kind = change > 0 ? 0 : change < 0 ? 1 : 2;
    classOf[i] = kind;
    sums[kind] = (sums[kind] as number) + (v[i] as number);
    if (i >= p)
      sums[classOf[i - p] as number] =
        (sums[classOf[i - p] as number] as number) - (v[i - p] as number);
    if (i < p - 1) continue;
    const [up, down, flat] = sums as [number, number, number];
    const below = down + flat / 2;
    vr[i] = below === 0 ? 0 : ((up + flat / 2) / below) * 100;
  }
  const maVr = sma(vr, m);
  return toRows(c.length, { vr, maVr });
}

export function calcPvt(bars: readonly IndicatorBar[]): IndicatorRow[] {
  const length = bars.length;
  const pvt = new Float64Array(length);
  let total = 0;
  for (let i = 0; i < length; i++) {
    if (i > 0) {
      const bar = bars[i] as IndicatorBar;
      const before = (bars[i - 1] as IndicatorBar).close;
      const volume = typeof bar.volume === 'number' && Number.isFinite(bar.volume) ? bar.volume : 1;
      if (before !== 0) total += ((bar.close - before) / before) * volume;
    }
    pvt[i] = total;
  }
  return toRows(length, { pvt });
}
