// The comparison series drawn over the cell's bars, and their chips in the header.
import {
  buildComparisonSeries,
  COMPARE_INDICATOR_NAME,
  comparisonIndicator,
  createComparisonData,
  normalizeComparisons,
  type Comparison,
} from '../comparison';
import { kltOf, settingsOf, type CellCore } from './core';
import { dayChangeView } from './header';
import type { ComparisonChip } from './types';

export type ComparisonOverlay = ReturnType<typeof createComparisonOverlay>;

function comparisonChips(
  comparisons: readonly Comparison[],
  series: ReturnType<typeof buildComparisonSeries>,
): ComparisonChip[] {
  return comparisons.map((comparison) => {
    const shown = series.find(
      (s) => s.ticker === comparison.ticker && s.secid === comparison.secid,
    );
    const change = shown ? dayChangeView(shown.changePct) : null;
    return {
      ticker: comparison.ticker,
      name: comparison.name ?? '',
      color: comparison.color,
      text: change ? change.text : '加载中',
      changeClass: change ? change.changeClass : '',
    };
  });
}

export function createComparisonOverlay(core: CellCore) {
  const { state } = core;
  const data = createComparisonData(core.deps.bars, () => {
    if (!core.destroyed) rebuild();
  });

  /** Whether the last rebuild left comparison lines or chips to take away. */
  let drawn = false;

  function rebuild(): void {
    const chart = core.chart;
    if (!chart) return;
    // Every live bar rebuilds; with nothing compared and nothing drawn there is nothing to do.
    if (state.comparisons.length === 0 && !drawn) return;
    drawn = state.comparisons.length > 0;
    chart.removeIndicator({ name: COMPARE_INDICATOR_NAME });
    const series = buildComparisonSeries(
      chart.getDataList(),
      state.comparisons,
      data.closesByKey(),
    );
    core.view.renderComparisonChips(comparisonChips(state.comparisons, series));
    const indicator = comparisonIndicator(series, state.decimal);
    if (indicator) chart.createIndicator(indicator, true);
  }

  function reload(): void {
    const s = settingsOf(core);
    data.reload({
      comparisons: state.comparisons,
      klt: kltOf(core),
      fqt: state.fqt,
      pollMs: s.pollMs,
      live: s.live,
    });
  }

  return {
    rebuild,
    reload,
    set(list: unknown): Comparison[] {
      state.comparisons = normalizeComparisons(list, state.ticker);
      if (core.chart && !core.destroyed) reload();
      return state.comparisons.map((c) => ({ ...c }));
    },
    updatePolling(): void {
      const s = settingsOf(core);
      data.updatePolling(s.pollMs, s.live);
    },
    destroy: () => data.destroy(),
  };
}
