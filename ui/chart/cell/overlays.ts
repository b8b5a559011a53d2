// What the cell draws over its bars: the indicators and their panes, the legend in the
// top-left corner, and the comparison series.
import { CANDLE_PANE_ID } from '../engine/types';
import { createComparisonOverlay } from './comparisonOverlay';
import { settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { indicatorPlan, type IndicatorPlan } from './indicators';
import { legendEntries } from './legend';
import { inLegendCorner, subPaneHeight, SUB_PANE_MIN_HEIGHT } from './navigation';
import { SESSION_INDICATORS } from './session';
import type { IndicatorListing, LegendEntry } from './types';

export type Overlays = ReturnType<typeof createOverlays>;

/** The session views (分时, 五日): volume only, no comparisons, a legend of their own. */
export interface SessionOverlay {
  active(): boolean;
  legend(cursorIndex: number | null): LegendEntry[];
}

/** What a plan puts on the chart, leaving out the decimals its values are shown with. */
function planShape(plan: readonly IndicatorPlan[]): string {
  return JSON.stringify(
    plan.map(({ indicator, stack }) => [{ ...indicator, precision: 0 }, stack]),
  );
}

function applyPaneHeights(core: CellCore): void {
  const chart = core.chart;
  if (!chart) return;
  const panes = chart
    .getIndicators()
    .map((indicator) => indicator.paneId)
    .filter((id, i, all) => id !== CANDLE_PANE_ID && all.indexOf(id) === i);
  const height = subPaneHeight(panes.length, core.view.chartSize().height);
  for (const id of panes) chart.setPaneOptions({ id, height, minHeight: SUB_PANE_MIN_HEIGHT });
}

function listIndicators(core: CellCore): IndicatorListing[] {
  return (core.chart?.getIndicators() ?? []).map((indicator) => ({
    id: indicator.id,
    name: indicator.shortName || indicator.name,
    paneId: indicator.paneId,
    visible: indicator.visible,
  }));
}

export function createOverlays(core: CellCore, display: Display, session: SessionOverlay) {
  let legendShown = false;
  const comparisons = createComparisonOverlay(core);

  function renderLegend(): void {
    const chart = core.chart;
    if (!chart) return;
    const bars = chart.getDataList();
    if (session.active() && bars.length > 0) {
      core.view.renderLegend(session.legend(display.cursorIndex()));
      return;
    }
    if (!legendShown || bars.length === 0) {
      core.view.renderLegend(null);
      return;
    }
    const colors = display.schemeColors();
    const entries = legendEntries(chart.getIndicators(), bars, display.cursorIndex(), colors);
    core.view.renderLegend(entries.length > 0 ? entries : null);
  }

  const followCursor = () => {
    if (legendShown || session.active()) renderLegend();
  };

  const currentPlan = () =>
    indicatorPlan(
      session.active()
        ? SESSION_INDICATORS
        : core.params.getIndicatorSet?.() || settingsOf(core).indicators,
      core.state.decimal,
    );
  const rebuildComparisons = () => {
    if (!session.active()) comparisons.rebuild();
  };
  let appliedShape = '';

  function refreshIndicators(): void {
    const chart = core.chart;
    if (!chart || core.destroyed) return;
    chart.removeIndicator();
    const plan = currentPlan();
    for (const { indicator, stack } of plan) chart.createIndicator(indicator, stack);
    appliedShape = planShape(plan);
    // Removing every indicator took the comparison series with them; the bars stay.
    rebuildComparisons();
    applyPaneHeights(core);
    followCursor();
  }

  return {
    rebuildComparisonIndicator: rebuildComparisons,
    reloadComparisons(): void {
      if (!session.active()) comparisons.reload();
    },
    setComparisons: comparisons.set,
    applyPaneHeights: () => applyPaneHeights(core),
    refreshIndicators,
    /**
     * The security's decimals are known: price indicators show their values with them. The
     * indicators stay on the chart (created again, every one would be calculated and laid out
     * again), unless what the cell shows changed meanwhile.
     */
    applyPrecision(): void {
      const chart = core.chart;
      if (!chart || core.destroyed) return;
      const plan = currentPlan();
      const shown = plan.map(({ indicator }) =>
        chart
          .getIndicators()
          .find((i) => i.name === indicator.name && i.paneId === indicator.paneId),
      );
      if (planShape(plan) !== appliedShape || shown.some((instance) => !instance)) {
        refreshIndicators();
        return;
      }
      plan.forEach(({ indicator }, k) => {
        const instance = shown[k];
        const precision = indicator.precision;
        if (instance && precision !== undefined && instance.precision !== precision)
          chart.setIndicatorPrecision(instance.id, precision);
      });
      followCursor();
    },
    /** The legend follows the cursor while it is shown. */
    followCursor,
    afterBars(): void {
      followCursor();
      rebuildComparisons();
    },
    /** The legend shows while the pointer is in the chart's top-left corner. */
    pointer(position: { x: number; y: number } | null): void {
      const shown = inLegendCorner(position);
      if (shown === legendShown) return;
      legendShown = shown;
      renderLegend();
    },
    listIndicators: () => listIndicators(core),
    updatePolling: comparisons.updatePolling,
    destroy: comparisons.destroy,
  };
}
