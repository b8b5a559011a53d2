// The chart export as a feature: the top bar's export menu, and the export of the active
// chart for the palette's commands.

import type { Disposer } from '../../base/listeners';
import type { FeatureContext } from '../featureContext';
import { createChartExport, saveThroughDownload, type ExportCell } from './exportChart';
import { wireExportMenu } from './exportMenu';
import { getSettings } from '../state/settingsStore';

function activeExportCell(context: FeatureContext): ExportCell | undefined {
  const cell = context.shell.grid().activeCell();
  if (!cell) return undefined;
  const el = context.gridElement.querySelector<HTMLElement>(':scope > .cell.active');
  return {
    ticker: cell.state.ticker,
    name: cell.state.name,
    period: cell.state.period,
    bars: () => cell.chart?.getDataList() ?? [],
    chartArea: () => el?.querySelector<HTMLElement>('.cell-chart') ?? null,
    sourceText: () => el?.querySelector('.chart-source')?.textContent ?? '',
  };
}

export function install(context: FeatureContext): Disposer {
  const { doc, win, shell } = context;
  let closeMenu = (): void => undefined;
  const exportActiveChart = createChartExport({
    doc,
    activeCell: () => activeExportCell(context),
    appearance: () => getSettings().appearance,
    devicePixelRatio: () => win.devicePixelRatio,
    save: (data, fileName) => saveThroughDownload(doc, data, fileName),
    closeMenu: () => closeMenu(),
    showToast: (text) => shell.showToast(text),
    now: () => new Date(),
  });
  const menu = wireExportMenu(doc, context.menus.closeAll, exportActiveChart);
  if (menu) closeMenu = menu.close;
  return context.services.provide('exportChart', { exportActiveChart });
}
