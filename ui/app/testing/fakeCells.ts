// Fakes of the cell controller, its view and the grid surface for the grid's tests: each
// records what the grid asked of it, and a cell can fire its callbacks like a real one.

import type { CellParams, GridCell } from '../cellContract';
import type { CellView, GridSurface } from '../grid';
import type { Arrangement, ViewportProfile } from '../viewport';
import type { Layout } from '../state/settings';

export interface FakeCell extends GridCell {
  params: CellParams;
  calls: string[];
  destroyed: boolean;
  /** setSymbol rejects for this cell (a failed resolution). */
  failSymbol: boolean;
}

export function createFakeCellFactory() {
  const created: FakeCell[] = [];
  const live = (): FakeCell[] => created.filter((cell) => !cell.destroyed);
  const create = (params: CellParams): FakeCell => {
    const state = {
      ticker: params.ticker,
      secid: params.secid ?? '',
      name: '',
      decimal: 3,
      period: params.period,
    };
    const cell: FakeCell = {
      params,
      calls: [],
      destroyed: false,
      failSymbol: false,
      state,
      async setSymbol(ticker, secid) {
        cell.calls.push(`setSymbol ${ticker}`);
        await Promise.resolve();
        if (cell.failSymbol) throw new Error('找不到标的');
        state.ticker = ticker;
        state.secid = secid ?? '';
        params.onSymbolChange({ ticker, secid: state.secid, name: '', decimal: 3 });
      },
      setPeriod(period) {
        cell.calls.push(`setPeriod ${period}`);
        state.period = period;
        params.onPeriodChange(period);
      },
      setChartType: (type) => cell.calls.push(`setChartType ${type}`),
      setComparisons: (list) => cell.calls.push(`setComparisons ${list.length}`),
      refreshIndicators: () => void cell.calls.push('refreshIndicators'),
      applySettings: () => void cell.calls.push('applySettings'),
      setRange: (key) => cell.calls.push(`setRange ${key}`),
      goToLatest: () => cell.calls.push('goToLatest'),
      syncCrosshair(time) {
        cell.calls.push(`syncCrosshair ${time}`);
        // A real chart may echo the mirrored crosshair as its own change.
        params.onCrosshairChange(time);
      },
      syncTime(time) {
        cell.calls.push(`syncTime ${time}`);
        params.onViewportChange({ from: time - 1, to: time + 1, center: time });
      },
      syncVisibleRange(from, to) {
        cell.calls.push(`syncVisibleRange ${from}-${to}`);
        params.onViewportChange({ from, to, center: (from + to) / 2 });
      },
      resize: () => void cell.calls.push('resize'),
      destroy() {
        cell.destroyed = true;
      },
    };
    created.push(cell);
    return cell;
  };
  const at = (slot: number): FakeCell => {
    const cell = live().find((c) => c.params.index === slot);
    if (!cell) throw new Error(`no cell in slot ${slot}`);
    return cell;
  };
  return { create, created, live, at };
}

export interface FakeView extends CellView {
  slot: number;
  active: boolean;
  maximized: boolean;
  removed: boolean;
}

export function createFakeViews() {
  const views: FakeView[] = [];
  const build = (slot: number): FakeView => {
    const view: FakeView = {
      slot,
      active: false,
      maximized: false,
      removed: false,
      el: {} as HTMLElement,
      chartEl: {} as HTMLElement,
      setActive: (active) => void (view.active = active),
      setMaximized: (maximized) => void (view.maximized = maximized),
      remove: () => void (view.removed = true),
    };
    views.push(view);
    return view;
  };
  const shown = () => views.filter((v) => !v.removed);
  return { build, views, shown };
}

export function createFakeSurface() {
  const surface = {
    shown: 0 as number,
    requested: 0 as number,
    arrangement: null as Arrangement | null,
    profile: null as ViewportProfile | null,
    maximized: false,
    showLayout(shown: Layout, requested: Layout, arrangement: Arrangement) {
      surface.shown = shown;
      surface.requested = requested;
      surface.arrangement = arrangement;
    },
    publishProfile(profile: ViewportProfile) {
      surface.profile = profile;
    },
    setMaximized(maximized: boolean) {
      surface.maximized = maximized;
    },
  };
  return surface satisfies GridSurface;
}
