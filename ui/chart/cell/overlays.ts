// What the cell draws over its bars: the indicators and their panes, the legend in the
// top-left corner, and the comparison series with their chips.
import {
  buildComparisonSeries,
  COMPARE_INDICATOR_NAME,
  comparisonIndicator,
  createComparisonData,
  normalizeComparisons,
  type Comparison,
} from '../comparison';
import { CANDLE_PANE_ID } from '../engine/types';
import { kltOf, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { dayChangeView } from './header';
import { indicatorPlan } from './indicators';
import { legendEntries } from './legend';
import { inLegendCorner, subPaneHeight, SUB_PANE_MIN_HEIGHT } from './navigation';
import type { ComparisonChip, IndicatorListing } from './types';

export type Overlays = ReturnType<typeof createOverlays>;

export function createOverlays(core: CellCore, display: Display) {
  const { view, state } = core;
  let legendShown = false;
  const comparisonData = createComparisonData(core.deps.feed, () => {
    if (!core.destroyed) rebuildComparisonIndicator();
  });

  function comparisonChips(series: ReturnType<typeof buildComparisonSeries>): ComparisonChip[] {
    return state.comparisons.map((comparison) => {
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

  function rebuildComparisonIndicator(): void {
    const chart = core.chart;
    if (!chart) return;
    chart.removeIndicator({ name: COMPARE_INDICATOR_NAME });
    const series = buildComparisonSeries(
      chart.getDataList(),
      state.comparisons,
      comparisonData.closesByKey(),
    );
    view.renderComparisonChips(comparisonChips(series));
    const indicator = comparisonIndicator(series, state.decimal);
    if (indicator) chart.createIndicator(indicator, true);
  }

  function reloadComparisons(): void {
    const s = settingsOf(core);
    comparisonData.reload({
      comparisons: state.comparisons,
      klt: kltOf(core),
      fqt: state.fqt,
      pollMs: s.pollMs,
      live: s.live,
    });
  }

  function applyPaneHeights(): void {
    const chart = core.chart;
    if (!chart) return;
    const panes = chart
      .getIndicators()
      .map((indicator) => indicator.paneId)
      .filter((id, i, all) => id !== CANDLE_PANE_ID && all.indexOf(id) === i);
    const height = subPaneHeight(panes.length, view.chartSize().height);
    for (const id of panes) chart.setPaneOptions({ id, height, minHeight: SUB_PANE_MIN_HEIGHT });
  }

  function renderLegend(): void {
    const chart = core.chart;
    if (!chart) return;
    const bars = chart.getDataList();
    if (!legendShown || bars.length === 0) {
      view.renderLegend(null);
      return;
    }
    const entries = legendEntries(
      chart.getIndicators(),
      bars,
      display.cursorIndex(),
      display.schemeColors(),
    );
    view.renderLegend(entries.length > 0 ? entries : null);
  }

  function refreshIndicators(): void {
    const chart = core.chart;
    if (!chart || core.destroyed) return;
    chart.removeIndicator();
    const set = core.params.getIndicatorSet?.() || settingsOf(core).indicators;
    for (const { indicator, stack } of indicatorPlan(set, state.decimal))
      chart.createIndicator(indicator, stack);
    applyPaneHeights();
    if (legendShown) renderLegend();
  }

  return {
    rebuildComparisonIndicator,
    reloadComparisons,
    applyPaneHeights,
    refreshIndicators,
    /** The legend follows the cursor while it is shown. */
    followCursor(): void {
      if (legendShown) renderLegend();
    },
    afterBars(): void {
      if (legendShown) renderLegend();
      rebuildComparisonIndicator();
    },
    /** The legend shows while the pointer is in the chart's top-left corner. */
    pointer(position: { x: number; y: number } | null): void {
      const shown = inLegendCorner(position);
      if (shown === legendShown) return;
      legendShown = shown;
      renderLegend();
    },
    setComparisons(list: unknown): Comparison[] {
      state.comparisons = normalizeComparisons(list, state.ticker);
      if (core.chart && !core.destroyed) reloadComparisons();
      return state.comparisons.map((c) => ({ ...c }));
    },
    listIndicators: (): IndicatorListing[] =>
      (core.chart?.getIndicators() ?? []).map((indicator) => ({
        id: indicator.id,
        name: indicator.shortName || indicator.name,
        paneId: indicator.paneId,
        visible: indicator.visible,
      })),
    updatePolling(): void {
      const s = settingsOf(core);
      comparisonData.updatePolling(s.pollMs, s.live);
    },
    destroy: () => comparisonData.destroy(),
  };
}
