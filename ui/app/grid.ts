// The workspace grid: which cell slots are shown, the cell controllers of those slots, the
// per-slot state that outlives them, the active and the maximised cell, and the carrying
// over of one cell's actions to the others. The grid never touches the page itself: the
// cell views and the grid element are reached through the small surfaces given to it.

import { normalizeIndicatorSet, type IndicatorSet } from '../chart/indicators/catalog';
import { normalizeComparisons, type Comparison } from '../chart/comparison';
import { DEFAULT_PERIOD_KEY } from '../chart/periods';
import { DEFAULT_CHART_TYPE, isChartType } from '../chart/styles';
import type { CreateCell, GridCell, SymbolChange, VisibleSpan } from './cellContract';
import { createCellSync, type CellSync } from './cellSync';
import { createMaximizeOrientation, type OrientationLock } from './maximizeOrientation';
import { BURST_LAYOUT, BURST_MAXIMIZE, createResizeBurst } from './resizeBurst';
import type { ShellEvent } from './shellEvents';
import type { SettingsPatch } from './state/settingsStore';
import type { Layout, Settings } from './state/settings';
import type { WatchlistEntry } from './state/watchlist';
import { normalizeCellSymbol, type CellSymbol, type WorkspaceRecord } from './state/workspace';
import type { Timers } from '../base/timers';
import {
  arrangementOf,
  clampLayout,
  computeViewportProfile,
  type Arrangement,
  type ViewportProfile,
} from './viewport';

export type { OrientationLock } from './maximizeOrientation';

/** The view of one slot's cell, built by the shell and filled by the cell controller. */
export interface CellView {
  el: HTMLElement;
  chartEl: HTMLElement;
  setActive(active: boolean): void;
  setMaximized(maximized: boolean): void;
  remove(): void;
}

/** The grid element and the main window, as far as the grid marks them. */
export interface GridSurface {
  showLayout(shown: Layout, requested: Layout, arrangement: Arrangement): void;
  publishProfile(profile: ViewportProfile): void;
  setMaximized(maximized: boolean): void;
}

export interface GridDeps {
  surface: GridSurface;
  buildView(slot: number): CellView;
  createCell: CreateCell;
  workspace: WorkspaceRecord;
  saveWorkspace(record: WorkspaceRecord): void;
  getSettings(): Settings;
  updateSettings(patch: SettingsPatch): void;
  getWatchlist(): readonly WatchlistEntry[];
  isMobile(): boolean;
  timers: Timers;
  refreshToolbar(): void;
  /** Tells the features what changed: the active cell, a cell's security or period, … */
  publish(event: ShellEvent): void;
  orientationLock?: OrientationLock | null;
  showToast?: (text: string) => void;
}

export interface Grid {
  applyLayout(): void;
  shownLayout(): Layout;
  activeSlot(): number;
  maximizedSlot(): number | null;
  activeCell(): GridCell | undefined;
  cellAt(slot: number): GridCell | undefined;
  slots(): number[];
  activateCell(slot: number): void;
  toggleMaximize(slot: number): void;
  resizeBurst(delays?: readonly number[]): void;
  broadcastToCells(action: (cell: GridCell, slot: number) => void): void;
  setProfile(profile: ViewportProfile): void;
  indicatorSetFor(slot: number): IndicatorSet;
  setWindowSet(slot: number, set?: IndicatorSet | null): void;
  resetWindowSet(slot: number): void;
  /** Advances the global adjustment 1 → 2 → 0 → 1 (the range bar's adjustment button). */
  cycleAdjust(): void;
  saveWorkspaceState(): void;
  /** Records the slot's security in the cells list and saves, before the cell loads it. */
  assignSymbol(slot: number, ticker: string, secid?: string): void;
  /** A copy of the per-slot state. */
  workspaceState(): WorkspaceRecord;
  /** Replaces the per-slot state (a workspace template being applied) and saves it. */
  replaceWorkspace(next: WorkspaceRecord): void;
  /**
   * Holds the synchronisation flag until `work` has finished (failed or not), so nothing
   * it does to the cells spreads to the others.
   */
  holdSync(work: () => Promise<unknown>): Promise<void>;
  /** Period of the active cell, or the default without a cell. */
  activePeriod(): string;
  /** The slot's comparison list (a copy). */
  comparisonsFor(slot: number): Comparison[];
  /** Stores the slot's comparison list with the workspace and hands it to the slot's cell. */
  setComparisonsFor(slot: number, list: Comparison[]): void;
  destroy(): void;
}

export const FALLBACK_CELL: Readonly<Required<Omit<CellSymbol, 'name'>>> = {
  ticker: '000001',
  secid: '1.000001',
};

const UNKNOWN_VIEWPORT = computeViewportProfile({
  touch: false,
  width: 0,
  height: 0,
  screenWidth: 0,
  screenHeight: 0,
});

const NEXT_ADJUST = { 1: 2, 2: 0, 0: 1 } as const;

/** The security a new cell of the slot shows: its stored one, else the watchlist's. */
export function cellSymbolFor(
  slot: number,
  cells: readonly CellSymbol[],
  watchlist: readonly WatchlistEntry[],
): { cell: CellSymbol; fromWatchlist: boolean } {
  const stored = cells[slot];
  if (stored) return { cell: stored, fromWatchlist: false };
  const entry = watchlist[Math.min(slot, watchlist.length - 1)];
  const fromList = entry ? normalizeCellSymbol(entry) : undefined;
  return { cell: fromList ?? { ...FALLBACK_CELL }, fromWatchlist: true };
}

interface SlotCell {
  cell: GridCell;
  view: CellView;
}

/** What the grid's slot functions share: the per-slot state and the cells of the shown slots. */
interface GridContext {
  deps: GridDeps;
  workspace: WorkspaceRecord;
  cells: Map<number, SlotCell>;
  sync: CellSync;
  activeSlot(): number;
  save(): void;
}

function indicatorSetFor(ctx: GridContext, slot: number): IndicatorSet {
  return ctx.workspace.cellIndicators[slot] ?? ctx.deps.getSettings().indicators;
}

/** A cell's reports: stored with the workspace, shown by the panels, carried over if synced. */
function cellEventHandlers(ctx: GridContext, slot: number) {
  const { deps, workspace, sync } = ctx;
  const { publish } = deps;
  const isActive = (): boolean => slot === ctx.activeSlot();
  return {
    onSymbolChange({ ticker, secid }: SymbolChange) {
      workspace.cells[slot] = { ticker, secid };
      const before = workspace.comparisons[slot] ?? [];
      const after = normalizeComparisons(before, ticker);
      if (after.length !== before.length) {
        workspace.comparisons[slot] = after;
        ctx.cells.get(slot)?.cell.setComparisons(after);
      }
      ctx.save();
      publish({ type: 'cellsChanged', slot, active: isActive(), change: 'symbol' });
      if (deps.getSettings().sync.symbol) sync.symbol(slot, ticker, secid);
    },
    onPeriodChange(period: string) {
      workspace.periods[slot] = period;
      fillGaps(workspace.periods, DEFAULT_PERIOD_KEY);
      ctx.save();
      if (isActive()) deps.refreshToolbar();
      publish({ type: 'cellsChanged', slot, active: isActive(), change: 'period' });
      if (deps.getSettings().sync.interval) sync.period(slot, period);
    },
    onChartTypeChange(chartType: string) {
      workspace.chartTypes[slot] = isChartType(chartType) ? chartType : DEFAULT_CHART_TYPE;
      fillGaps(workspace.chartTypes, DEFAULT_CHART_TYPE);
      ctx.save();
    },
    onCrosshairChange(timestamp: number | null | undefined) {
      if (isActive()) publish({ type: 'crosshairMoved', timestamp });
      if (deps.getSettings().sync.crosshair) {
        sync.broadcast((cell, other) => {
          if (other !== slot) cell.syncCrosshair(timestamp);
        });
      }
    },
    onViewportChange(span: VisibleSpan) {
      const { time, dateRange } = deps.getSettings().sync;
      if (!time && !dateRange) return;
      sync.broadcast((cell, other) => {
        if (other === slot) return;
        if (dateRange) cell.syncVisibleRange(span.from, span.to);
        else cell.syncTime(span.center);
      });
    },
    onObjectsChange: () => publish({ type: 'objectsChanged', slot }),
    onDrawingSelect(drawing: unknown) {
      if (isActive()) publish({ type: 'drawingSelected', drawing: drawing ?? null });
    },
  };
}

function addSlotCell(ctx: GridContext, slot: number): void {
  const { deps, workspace } = ctx;
  const view = deps.buildView(slot);
  const { cell: symbol, fromWatchlist } = cellSymbolFor(slot, workspace.cells, deps.getWatchlist());
  if (fromWatchlist) {
    // Slots are filled in order, so the list never gets a hole here.
    workspace.cells[slot] = symbol;
    ctx.save();
  }
  const cell = deps.createCell({
    index: slot,
    el: view.el,
    chartEl: view.chartEl,
    ticker: symbol.ticker,
    ...(symbol.secid ? { secid: symbol.secid } : {}),
    period: workspace.periods[slot] ?? DEFAULT_PERIOD_KEY,
    chartType: workspace.chartTypes[slot] ?? DEFAULT_CHART_TYPE,
    comparisons: workspace.comparisons[slot] ?? [],
    getIndicatorSet: () => indicatorSetFor(ctx, slot),
    ...cellEventHandlers(ctx, slot),
  });
  ctx.cells.set(slot, { cell, view });
}

function removeSlotCell(cells: Map<number, SlotCell>, slot: number): void {
  const entry = cells.get(slot);
  if (!entry) return;
  cells.delete(slot);
  entry.cell.destroy();
  entry.view.remove();
}

/** The grid's operations on the per-slot state: indicator sets, securities, comparisons. */
function workspaceOperations(ctx: GridContext) {
  const { deps, workspace, cells, save } = ctx;
  return {
    indicatorSetFor: (slot: number) => indicatorSetFor(ctx, slot),
    setWindowSet(slot: number, set?: IndicatorSet | null) {
      workspace.cellIndicators[slot] = normalizeIndicatorSet(set ?? undefined);
      save();
      cells.get(slot)?.cell.refreshIndicators();
      deps.refreshToolbar();
    },
    resetWindowSet(slot: number) {
      delete workspace.cellIndicators[slot];
      save();
      cells.get(slot)?.cell.refreshIndicators();
    },
    cycleAdjust() {
      const adjust = deps.getSettings().adjust;
      deps.updateSettings({ adjust: NEXT_ADJUST[adjust] ?? 1 });
    },
    saveWorkspaceState: save,
    assignSymbol(slot: number, ticker: string, secid?: string) {
      workspace.cells[slot] = { ticker, ...(secid ? { secid } : {}) };
      save();
    },
    workspaceState: () => structuredClone(workspace),
    replaceWorkspace(next: WorkspaceRecord) {
      Object.assign(workspace, structuredClone(next));
      save();
    },
    comparisonsFor: (slot: number) => [...(workspace.comparisons[slot] ?? [])],
    setComparisonsFor(slot: number, list: Comparison[]) {
      workspace.comparisons[slot] = [...list];
      save();
      cells.get(slot)?.cell.setComparisons([...list]);
    },
  } satisfies Partial<Grid>;
}

export function createGrid(deps: GridDeps): Grid {
  const cells = new Map<number, SlotCell>();
  let shown: Layout = 1;
  let active = 0;
  let maximized: number | null = null;
  let profile: ViewportProfile | null = null;
  const ctx: GridContext = {
    deps,
    workspace: deps.workspace,
    cells,
    sync: createCellSync(deps.timers, cells),
    activeSlot: () => active,
    save: () => deps.saveWorkspace(deps.workspace),
  };

  const resizeBurst = createResizeBurst(deps.timers, () => {
    for (const { cell } of cells.values()) cell.resize();
  });
  const lockOrientation = createMaximizeOrientation(deps, {
    resizeBurst,
    isMaximized: () => maximized !== null,
  });

  function markMaximized(): void {
    deps.surface.setMaximized(maximized !== null);
    for (const [slot, { view }] of cells) view.setMaximized(slot === maximized);
  }

  function activateCell(slot: number): void {
    if (!cells.has(slot)) return;
    const changed = slot !== active;
    active = slot;
    for (const [other, { view }] of cells) view.setActive(other === slot);
    if (changed) {
      deps.publish({ type: 'activeCellChanged', slot });
      deps.refreshToolbar();
    }
    deps.publish({ type: 'cellsChanged', slot, active: true, change: 'activated' });
  }

  // The arrangement follows the orientation and mobile mode as well as the layout.
  function arrange(): void {
    const arrangement = arrangementOf(shown, profile ?? UNKNOWN_VIEWPORT, deps.isMobile());
    deps.surface.showLayout(shown, deps.getSettings().layout, arrangement);
  }

  function applyLayout(): void {
    shown = clampLayout(deps.getSettings().layout, profile);
    deps.surface.publishProfile(profile ?? UNKNOWN_VIEWPORT);
    arrange();
    for (const slot of [...cells.keys()].filter((s) => s >= shown)) removeSlotCell(cells, slot);
    for (let slot = 0; slot < shown; slot += 1) if (!cells.has(slot)) addSlotCell(ctx, slot);
    if (maximized !== null && !cells.has(maximized)) {
      maximized = null;
      markMaximized();
      lockOrientation(false);
    }
    activateCell(cells.has(active) ? active : 0);
    resizeBurst(BURST_LAYOUT);
  }

  function toggleMaximize(slot: number): void {
    if (!cells.has(slot) && maximized !== slot) return;
    const maximizing = maximized !== slot;
    maximized = maximizing ? slot : null;
    if (maximizing) deps.publish({ type: 'cellMaximized', slot });
    markMaximized();
    if (maximizing) activateCell(slot);
    lockOrientation(maximizing);
    resizeBurst(BURST_MAXIMIZE);
  }

  return {
    applyLayout,
    shownLayout: () => shown,
    activeSlot: () => active,
    maximizedSlot: () => maximized,
    activeCell: () => cells.get(active)?.cell,
    cellAt: (slot) => cells.get(slot)?.cell,
    slots: () => [...cells.keys()].sort((a, b) => a - b),
    activateCell,
    toggleMaximize,
    resizeBurst,
    broadcastToCells: ctx.sync.broadcast,
    setProfile(next) {
      profile = next;
      deps.surface.publishProfile(next);
      if (cells.size > 0) arrange();
    },
    ...workspaceOperations(ctx),
    holdSync: ctx.sync.hold,
    activePeriod: () => cells.get(active)?.cell.state.period ?? DEFAULT_PERIOD_KEY,
    destroy() {
      for (const slot of [...cells.keys()]) removeSlotCell(cells, slot);
    },
  };
}

/** Keeps a per-slot key list free of holes (a hole would be written as null). */
function fillGaps(list: string[], fallback: string): void {
  for (let i = 0; i < list.length; i += 1) if (list[i] === undefined) list[i] = fallback;
}
