// Every key the program keeps in the key-value store. The owner of each record's fields is
// the module that reads and writes it; this list only fixes the names.

export const STORE_KEYS = {
  settings: 'korvane.settings.v1',
  watchlist: 'korvane.watchlist.v1',
  cells: 'korvane.cells.v1',
  periods: 'korvane.periods.v1',
  chartTypes: 'korvane.chartTypes.v1',
  cellIndicators: 'korvane.cellIndicators.v1',
  comparisons: 'korvane.comparisons.v1',
  recentSymbols: 'korvane.recentSymbols.v1',
  /** Plain text "1" (sidebar collapsed) or "0". */
  watchlistCollapsed: 'korvane.watchlist.collapsed.v1',
  alerts: 'korvane.alerts.v1',
  workspaceTemplates: 'korvane.workspaceTemplates.v1',
  /** Plain text: the update manifest address, or the marker "__disabled__". */
  updateSource: 'korvane.update.source.v1',
  /** Plain text "eastmoney" or "tencent". */
  source: 'korvane.source.v1',
  drawings: 'korvane.drawings.v1',
} as const;

export type StoreKey = (typeof STORE_KEYS)[keyof typeof STORE_KEYS];
