// The chart indicators of an indicator set: overlays stacked on the candle pane, then one
// sub-pane per visible pane entry, numbered in order.
import { CANDLE_PANE_ID, SUB_PANE_PREFIX, type IndicatorCreate } from '../engine/types';
import { findIndicator, indicatorLineStyles, type IndicatorSet } from '../indicators/catalog';

export interface IndicatorPlan {
  indicator: IndicatorCreate;
  stack: boolean;
}

export function indicatorPlan(set: IndicatorSet, decimal: number): IndicatorPlan[] {
  const plan: IndicatorPlan[] = [];
  for (const entry of set.main ?? []) {
    const descriptor = findIndicator(entry?.key);
    if (entry.visible === false || !descriptor) continue;
    const indicator: IndicatorCreate = {
      name: descriptor.key,
      calcParams: [...(entry.params ?? [])],
      precision: descriptor.series === 'price' ? decimal : descriptor.precision,
      paneId: CANDLE_PANE_ID,
    };
    const styles = indicatorLineStyles(entry);
    if (styles) indicator.styles = styles;
    plan.push({ indicator, stack: true });
  }
  // An unknown key keeps its number, so the panes of the others stay where they were.
  (set.panes ?? [])
    .filter((entry) => entry?.visible !== false)
    .forEach((entry, n) => {
      const descriptor = findIndicator(entry.key);
      if (!descriptor) return;
      const indicator: IndicatorCreate = {
        name: descriptor.key,
        calcParams: [...(entry.params ?? [])],
        shouldFormatBigNumber: descriptor.bigNumber,
        precision: descriptor.precision,
        paneId: `${SUB_PANE_PREFIX}${n}`,
      };
      const styles = indicatorLineStyles(entry);
      if (styles) indicator.styles = styles;
      plan.push({ indicator, stack: false });
    });
  return plan;
}
