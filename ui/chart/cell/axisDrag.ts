// Dragging the price axis: the first press takes the candle pane's axes off automatic
// scaling; a real drag that changed the range leaves them manual, anything else (a click,
// a cancelled drag) gives them back to the automatic scale.
import { CANDLE_PANE_ID, type YAxisHandle } from '../engine/types';
import type { CellCore } from './core';

const AXIS_MOVE_PX = 4;
const AXIS_EPSILON = 1e-9;

interface AxisStart {
  axis: YAxisHandle;
  from: number;
  to: number;
}

interface AxisDrag {
  startY: number;
  axes: AxisStart[];
}

export function createAxisDrag(core: CellCore) {
  let drag: AxisDrag | null = null;

  function down(y: number, button: number, pointerType: string): void {
    const chart = core.chart;
    if (!chart || core.destroyed || button !== 0 || pointerType === 'touch') return;
    const axes: AxisStart[] = [];
    for (const axis of chart.getYAxes(CANDLE_PANE_ID)) {
      if (!axis.getAutoCalcTickFlag()) continue;
      axis.setAutoCalcTickFlag(false);
      const range = axis.getRange();
      axes.push({ axis, from: range.from, to: range.to });
    }
    if (axes.length === 0) return;
    drag = { startY: y, axes };
    core.view.setPriceAxisMode('drag-ready');
  }

  function up(y: number | null): void {
    const started = drag;
    if (!started) return;
    drag = null;
    const moved = y !== null && Math.abs(y - started.startY) >= AXIS_MOVE_PX;
    const changed = started.axes.some(({ axis, from, to }) => {
      const range = axis.getRange();
      return Math.abs(range.from - from) > AXIS_EPSILON || Math.abs(range.to - to) > AXIS_EPSILON;
    });
    if (moved && changed) {
      core.view.setPriceAxisMode('manual');
      return;
    }
    for (const { axis } of started.axes) axis.setAutoCalcTickFlag(true);
    core.view.setPriceAxisMode('auto');
    core.chart?.resize();
  }

  return { down, up: (y: number) => up(y), cancel: () => up(null) };
}
