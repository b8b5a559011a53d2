// The data window's texts: the bar under the crosshair (or the last one) of the active
// cell, with the cell's source and update labels.

import type { Bar } from '../../data/types';
import {
  formatAmount,
  formatLocalDateTime,
  formatPrice,
  formatVolumeLots,
} from '../../data/format';

export interface DataWindowInput {
  ticker: string;
  name: string;
  decimal: number | undefined;
  bars: readonly Bar[];
  /** The cell's labels as shown ("数据源 东方财富", "更新 10:30:05"). */
  sourceLabel: string;
  updatedLabel: string;
}

export interface DataWindowTexts {
  symbol: string;
  time: string;
  /** Element id → text; absent while there are no bars (the values then stay as they are). */
  fields?: Record<string, string>;
}

export const WAITING_FOR_BARS = '等待 K 线数据';

/** The bar nearest to the time (the earlier one on a tie), or the last bar without a time. */
export function nearestBar(bars: readonly Bar[], timestamp?: number | null): Bar | undefined {
  if (bars.length === 0) return undefined;
  if (typeof timestamp !== 'number' || !Number.isFinite(timestamp)) return bars[bars.length - 1];
  let low = 0;
  let high = bars.length - 1;
  while (low < high) {
    const mid = (low + high) >> 1;
    if ((bars[mid] as Bar).timestamp < timestamp) low = mid + 1;
    else high = mid;
  }
  const after = bars[low] as Bar;
  const before = bars[low - 1];
  if (!before) return after;
  return timestamp - before.timestamp <= after.timestamp - timestamp ? before : after;
}

const withoutPrefix = (label: string, prefix: string): string => {
  const text = label.trim().startsWith(prefix) ? label.trim().slice(prefix.length) : label;
  return text.trim() || '--';
};

export function dataWindowTexts(
  input: DataWindowInput | null,
  timestamp?: number | null,
): DataWindowTexts {
  const bar = input ? nearestBar(input.bars, timestamp) : undefined;
  if (!input || !bar) return { symbol: input?.ticker || '----', time: WAITING_FOR_BARS };
  const decimals =
    typeof input.decimal === 'number' && Number.isFinite(input.decimal) ? input.decimal : 3;
  return {
    symbol: `${input.ticker} ${input.name}`.trim(),
    time: formatLocalDateTime(bar.timestamp),
    fields: {
      'dw-open': formatPrice(bar.open, decimals),
      'dw-high': formatPrice(bar.high, decimals),
      'dw-low': formatPrice(bar.low, decimals),
      'dw-close': formatPrice(bar.close, decimals),
      'dw-volume': formatVolumeLots(bar.volume),
      'dw-amount': formatAmount(bar.turnover),
      'dw-source': withoutPrefix(input.sourceLabel, '数据源'),
      'dw-updated': withoutPrefix(input.updatedLabel, '更新'),
    },
  };
}
