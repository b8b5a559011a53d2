// What the grid needs of a chart cell and what it tells the cell at creation: the subset of
// the cell controller's operations and callbacks that the workspace uses. The real
// controller lives under ui/chart/cell; tests hand the grid fakes of this shape.

import type { IndicatorSet } from '../chart/indicators/catalog';
import type { Comparison } from '../chart/comparison';
import type { ExportBar } from '../chart/export/exportFiles';

export interface CellStateView {
  ticker: string;
  secid: string;
  name: string;
  decimal: number;
  period: string;
}

export interface VisibleSpan {
  from: number;
  to: number;
  center: number;
}

export interface SymbolChange {
  ticker: string;
  secid: string;
  name: string;
  decimal: number;
}

export interface CellCallbacks {
  onSymbolChange(change: SymbolChange): void;
  onPeriodChange(period: string): void;
  onChartTypeChange(chartType: string): void;
  onCrosshairChange(timestamp: number | null | undefined): void;
  onViewportChange(span: VisibleSpan): void;
  onObjectsChange(): void;
  onDrawingSelect(drawing: unknown): void;
}

export interface CellParams extends CellCallbacks {
  index: number;
  el: HTMLElement;
  chartEl: HTMLElement;
  ticker: string;
  secid?: string;
  period: string;
  chartType: string;
  comparisons: Comparison[];
  getIndicatorSet(): IndicatorSet;
}

export interface GridCell {
  readonly state: CellStateView;
  /** The cell's element, where the panels read its source and update labels. */
  readonly el?: unknown;
  /** The chart's current bars (exports read them); absent before the chart exists. */
  readonly chart?: { getDataList(): readonly ExportBar[] } | null;
  setSymbol(ticker: string, secid?: string): Promise<unknown>;
  setPeriod(period: string): void;
  setChartType(chartType: string): unknown;
  setComparisons(list: Comparison[]): unknown;
  refreshIndicators(): void;
  applySettings(): void;
  setRange(key: string): unknown;
  goToLatest(): unknown;
  syncCrosshair(timestamp: number | null | undefined): void;
  syncTime(timestamp: number): void;
  syncVisibleRange(from: number, to: number): void;
  resize(): void;
  destroy(): void;
}

export type CreateCell = (params: CellParams) => GridCell;
