// Volume sub-pane indicators: VOL, OBV, VR and PVT.
import {
  closes,
  gaps,
  numbered,
  rollingSum,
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
  return toRows(c.length, { obv, maObv: sma(obv, m) });
}

export function calcVr(
  bars: readonly IndicatorBar[],
  [n = 26, m = 6]: readonly number[],
): IndicatorRow[] {
  const c = closes(bars);
  const v = volumes(bars);
  const up = new Float64Array(c.length);
  const down = new Float64Array(c.length);
  const flat = new Float64Array(c.length);
  for (let i = 0; i < c.length; i++) {
    const change = i === 0 ? 0 : (c[i] as number) - (c[i - 1] as number);
    (change > 0 ? up : change < 0 ? down : flat)[i] = v[i] as number;
  }
  const u = rollingSum(up, n);
  const d = rollingSum(down, n);
  const f = rollingSum(flat, n);
  const vr = gaps(c.length);
  for (let i = windowOf(n) - 1; i >= 0 && i < c.length; i++) {
    const below = (d[i] as number) + (f[i] as number) / 2;
    vr[i] = below === 0 ? 0 : (((u[i] as number) + (f[i] as number) / 2) / below) * 100;
  }
  return toRows(c.length, { vr, maVr: sma(vr, m) });
}

export function calcPvt(bars: readonly IndicatorBar[]): IndicatorRow[] {
  const c = closes(bars);
  const v = volumes(bars, 1);
  const pvt = new Float64Array(c.length);
  let total = 0;
  for (let i = 1; i < c.length; i++) {
    const before = c[i - 1] as number;
    if (before !== 0) total += (((c[i] as number) - before) / before) * (v[i] as number);
    pvt[i] = total;
  }
  return toRows(c.length, { pvt });
}
