// The legend of the 分时 and 五日 views: the minute under the crosshair (or the newest one)
// as price, average, change and change % against its session's previous close, and volume.
import { finite } from '../../base/numbers';
import {
  formatPrice,
  formatSigned,
  formatSignedPercent,
  formatVolumeLots,
} from '../../data/format';
import type { ChartBar } from '../engine/types';
import { INDICATOR_PALETTE } from '../indicators/catalog';
import type { LegendColors } from './legend';
import type { LegendEntry } from './types';

/** The average line's colour in the legend, the first colour of the indicator lines. */
export const AVERAGE_COLOR = INDICATOR_PALETTE[0] as string;

export interface SessionLegendInput {
  bar: ChartBar | undefined;
  /** The close the minute's change is measured against; null when unknown. */
  base: number | null;
  decimal: number;
  colors: LegendColors;
  /** The colour of no change. */
  flat: string;
}

const signColor = (value: number, { colors, flat }: SessionLegendInput): string =>
  !finite(value) || value === 0 ? flat : value > 0 ? colors.up : colors.down;

export function sessionLegendEntries(input: SessionLegendInput): LegendEntry[] {
  const { bar, base, decimal, colors } = input;
  const price = bar?.close ?? NaN;
  const change = finite(base) && base > 0 ? price - base : NaN;
  const pct = finite(change) && finite(base) ? change / base : NaN;
  const volume = bar?.volume;
  const volumeColor = bar && bar.close < bar.open ? colors.down : colors.up;
  return [
    { label: '价格', value: formatPrice(price, decimal), color: signColor(change, input) },
    { label: '均价', value: formatPrice(bar?.average, decimal), color: AVERAGE_COLOR },
    { label: '涨跌', value: formatSigned(change, decimal), color: signColor(change, input) },
    { label: '涨幅', value: formatSignedPercent(pct), color: signColor(change, input) },
    {
      label: '成交量',
      value: finite(volume) && volume === 0 ? '0手' : formatVolumeLots(volume),
      color: volumeColor,
    },
  ];
}
