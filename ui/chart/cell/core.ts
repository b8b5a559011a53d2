// The record every part of a cell shares: what it was created with, its chart, the series
// it shows and whether it is gone. Late answers check `destroyed` before touching anything.
import { finite } from '../../base/numbers';
import { pageTimers } from '../../base/timers';
import type { SeriesKey } from '../../data/seriesSource';
import { periodOf } from '../periods';
import type { DrawingHooks } from './drawings';
import type { History } from './history';
import type {
  CellChart,
  CellSettings,
  CellState,
  CellTimers,
  CellView,
  ChartCellDeps,
  ChartCellParams,
} from './types';

export interface CellCore {
  readonly params: ChartCellParams;
  readonly deps: ChartCellDeps;
  readonly state: CellState;
  readonly view: CellView;
  readonly timers: CellTimers;
  readonly now: () => number;
  readonly index: number;
  readonly drawings: DrawingHooks;
  chart: CellChart | null;
  destroyed: boolean;
  /** The bars of the shown series, oldest first, as loaded and received. */
  readonly history: History;
  /** Timeouts started by `later`, cleared on destroy. */
  readonly pending: Set<unknown>;
}

export const defaultTimers: CellTimers = pageTimers;

export const settingsOf = (core: CellCore): CellSettings => core.deps.getSettings();

/** The cell still exists and has a chart. */
export const alive = (core: CellCore): boolean => core.chart !== null && !core.destroyed;

/** Runs after the current event (the chart has taken the answer first); dropped by destroy. */
export function later(core: CellCore, callback: () => void, ms = 0): void {
  const handle = core.timers.setTimeout(() => {
    core.pending.delete(handle);
    if (!core.destroyed) callback();
  }, ms);
  core.pending.add(handle);
}

export function clearPending(core: CellCore): void {
  for (const pending of core.pending) core.timers.clearTimeout(pending);
  core.pending.clear();
}

export const seriesKey = (core: CellCore): string =>
  `${core.state.secid}|${core.state.period}|${core.state.fqt}`;

export const kltOf = (core: CellCore) => periodOf(core.state.period).klt;

/** The series the cell shows, as its bar source names it. */
export const seriesOf = (core: CellCore): SeriesKey => ({
  secid: core.state.secid,
  klt: kltOf(core),
  fqt: core.state.fqt,
});

export { finite };
