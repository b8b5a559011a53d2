// A chart cell with its drawings: the cell controller calls the drawing hooks where its
// security, period and life change, and the cell record gains the drawing operations.
import { pageTimers } from '../../base/timers';
import type { KeyValueStore } from '../../data/source';
import { createChartCell } from '../cell/controller';
import type { CellChart, ChartCell, ChartCellDeps, ChartCellParams } from '../cell/types';
import {
  createCellDrawings,
  type CellDrawings,
  type DrawingChart,
  type DrawingOperations,
} from './cellDrawings';
import type { DrawingView } from './records';
import { drawingKey } from './store';

export interface DrawingServices {
  kv: KeyValueStore;
  editTextNote(text: string): Promise<string | undefined>;
  /** The store refused to keep the drawings (full). */
  onSaveFailed(): void;
}

export type ChartCellWithDrawings = ChartCell & DrawingOperations;

const OPERATIONS = [
  'startDraw',
  'clearDrawings',
  'drawingCount',
  'listDrawings',
  'getSelectedDrawing',
  'selectDrawing',
  'clearDrawingSelection',
  'focusDrawing',
  'setDrawingVisible',
  'setDrawingLocked',
  'updateDrawing',
  'removeDrawing',
  'deleteSelectedDrawing',
  'undoDrawings',
  'redoDrawings',
  'drawingHistoryState',
  'persistDrawings',
] as const satisfies readonly (keyof DrawingOperations)[];

function drawingChart(chart: CellChart | null | undefined): DrawingChart | null {
  return chart && 'createOverlay' in chart ? (chart as unknown as DrawingChart) : null;
}

/** The operations only: the lifecycle hooks stay the controller's business. */
export function drawingOperations(drawings: CellDrawings): DrawingOperations {
  return Object.fromEntries(
    OPERATIONS.map((name) => [name, drawings[name]]),
  ) as unknown as DrawingOperations;
}

export function createChartCellWithDrawings(
  params: ChartCellParams,
  deps: ChartCellDeps,
  services: DrawingServices,
): ChartCellWithDrawings {
  let cell: ChartCell | null = null;
  const drawings = createCellDrawings({
    chart: () => drawingChart(cell?.chart),
    drawingKey: () => (cell ? drawingKey(cell.state.secid, cell.state.period) : ''),
    kv: services.kv,
    timers: deps.timers ?? pageTimers,
    now: deps.now ?? Date.now,
    editTextNote: services.editTextNote,
    onObjectsChange: () => params.onObjectsChange?.(),
    onDrawingSelect: (view: DrawingView | null) => params.onDrawingSelect?.(view),
    onSaveFailed: services.onSaveFailed,
  });
  cell = createChartCell(params, { ...deps, drawings });
  // The same record, so the controller's own accessors (state, chart) keep working.
  return Object.assign(cell, drawingOperations(drawings));
}
