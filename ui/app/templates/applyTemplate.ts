// A template taken from and laid back onto the live workspace: the grid's per-slot state,
// the settings' requested layout and synchronisation flags, and the cells themselves.

import { normalizeComparisons } from '../../chart/comparison';
import { normalizeIndicatorSet } from '../../chart/indicators/catalog';
import { DEFAULT_PERIOD_KEY, isViewPeriodKey } from '../../chart/periods';
import { DEFAULT_CHART_TYPE, isChartType } from '../../chart/styles';
import { FALLBACK_CELL, type Grid } from '../grid';
import type { Settings } from '../state/settings';
import type { SettingsPatch } from '../state/settingsStore';
import { slotMap, type WorkspaceRecord } from '../state/workspace';
import type { TemplateContent, WorkspaceTemplate } from './templates';

export interface TemplateWorkspace {
  grid: Grid;
  getSettings(): Settings;
  updateSettings(patch: SettingsPatch): unknown;
  refreshToolbar(): void;
  showToast(text: string): void;
}

/** The current workspace as template content. */
export function snapshotWorkspace(
  ws: Pick<TemplateWorkspace, 'grid' | 'getSettings'>,
): TemplateContent {
  const state = ws.grid.workspaceState();
  const settings = ws.getSettings();
  return {
    layout: settings.layout,
    cells: state.cells.map(({ ticker, secid }) => (secid ? { ticker, secid } : { ticker })),
    periods: [...state.periods],
    chartTypes: [...state.chartTypes],
    indicatorsBySlot: slotMap(state.cellIndicators, normalizeIndicatorSet),
    comparisonsBySlot: slotMap(state.comparisons, (list, slot) =>
      normalizeComparisons(list, state.cells[slot]?.ticker ?? ''),
    ),
    sync: { ...settings.sync },
  };
}

/** The per-slot state a template asks for. */
function templateWorkspace(template: WorkspaceTemplate): WorkspaceRecord {
  const cells =
    template.cells.length > 0
      ? template.cells.map((cell) => ({ ...cell }))
      : [{ ...FALLBACK_CELL }];
  const slots = [...cells.keys()];
  return {
    cells,
    periods: slots.map((slot) => {
      const period = template.periods[slot];
      return isViewPeriodKey(period) ? period : DEFAULT_PERIOD_KEY;
    }),
    chartTypes: slots.map((slot) => {
      const chartType = template.chartTypes[slot];
      return isChartType(chartType) ? chartType : DEFAULT_CHART_TYPE;
    }),
    cellIndicators: slotMap(template.indicatorsBySlot, normalizeIndicatorSet),
    comparisons: slotMap(template.comparisonsBySlot, (list, slot) =>
      normalizeComparisons(list, cells[slot]?.ticker ?? ''),
    ),
  };
}

/**
 * Lays the template over the workspace: per-slot state, then layout and sync flags, then
 * every shown cell loads its slot's values, all with the synchronisation flag held.
 */
export async function applyTemplate(
  ws: TemplateWorkspace,
  template: WorkspaceTemplate,
): Promise<void> {
  const next = templateWorkspace(template);
  const { grid } = ws;
  grid.replaceWorkspace(next);
  await grid.holdSync(async () => {
    ws.updateSettings({ layout: template.layout, sync: template.sync });
    grid.applyLayout();
    // New cells beyond the template's took their watchlist entries while being laid out.
    const cells = grid.workspaceState().cells;
    await Promise.all(
      grid.slots().map((slot) => {
        const cell = grid.cellAt(slot);
        if (!cell) return undefined;
        cell.setPeriod(next.periods[slot] ?? DEFAULT_PERIOD_KEY);
        cell.setChartType(next.chartTypes[slot] ?? DEFAULT_CHART_TYPE);
        cell.setComparisons(next.comparisons[slot] ?? []);
        cell.refreshIndicators();
        const symbol = cells[slot] ?? FALLBACK_CELL;
        return Promise.resolve()
          .then(() => cell.setSymbol(symbol.ticker, symbol.secid))
          .catch(() => undefined);
      }),
    );
  });
  ws.refreshToolbar();
  ws.showToast(`已应用工作区模板：${template.name}`);
}
