// The workspace grid: which cell slots are shown, the cell controllers of those slots, the
// per-slot state that outlives them, the active and the maximised cell, and the carrying
// over of one cell's actions to the others. The grid never touches the page itself: the
// cell views and the grid element are reached through the small surfaces given to it.

import { normalizeIndicatorSet, type IndicatorSet } from '../chart/indicators/catalog';
import { normalizeComparisons, type Comparison } from '../chart/comparison';
import { DEFAULT_PERIOD_KEY } from '../chart/periods';
import { DEFAULT_CHART_TYPE, isChartType } from '../chart/styles';
import type { CreateCell, GridCell, SymbolChange, VisibleSpan } from './cellContract';
import {
  BURST_LAYOUT,
  BURST_MAXIMIZE,
  BURST_ORIENTATION_LOCK,
  createResizeBurst,
} from './resizeBurst';
import type { SettingsPatch } from './state/settingsStore';
import type { Layout, Settings } from './state/settings';
import type { WatchlistEntry } from './state/watchlist';
import { normalizeCellSymbol, type CellSymbol, type WorkspaceRecord } from './state/workspace';
import type { Timers } from './timers';
import {
  arrangementOf,
  clampLayout,
  computeViewportProfile,
  type Arrangement,
  type ViewportProfile,
} from './viewport';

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

/**
 * What the later panels do when the grid changes; each defaults to nothing until its
 * panel exists (quote panel and watchlist, data window, objects panel and inspector,
 * comparison picker, alerts list, indicator panel).
 */
export interface GridPanelHooks {
  refreshActiveQuote(force: boolean): void;
  renderWatchlist(): void;
  /** The active cell changed: close the inspector, reset the quote header, refresh news. */
  activeCellChanged(slot: number): void;
  /** Re-render whatever open panel shows the active cell. */
  refreshActivePanels(): void;
  refreshDataWindow(): void;
  showDataWindowBar(timestamp: number | null | undefined): void;
  objectsChanged(): void;
  drawingSelected(drawing: unknown): void;
  /** Maximising hides the chrome: close the settings panel, side sheet and diagnostics. */
  closeChromePanels(): void;
}

export const noPanelHooks: GridPanelHooks = {
  refreshActiveQuote: () => undefined,
  renderWatchlist: () => undefined,
  activeCellChanged: () => undefined,
  refreshActivePanels: () => undefined,
  refreshDataWindow: () => undefined,
  showDataWindowBar: () => undefined,
  objectsChanged: () => undefined,
  drawingSelected: () => undefined,
  closeChromePanels: () => undefined,
};

/** The Android shell's screen-orientation lock; absent elsewhere. */
export interface OrientationLock {
  current(): string | null;
  lock(orientation: string): Promise<void>;
  unlock(): Promise<void>;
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
  panels?: Partial<GridPanelHooks>;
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

export const MAXIMIZE_FAILED_TOAST = '无法自动切换横屏，请检查系统方向锁定设置';
export const RESTORE_FAILED_TOAST = '已退出全屏，方向已恢复自动旋转';
const ORIENTATION_UNLOCK_DELAY_MS = 900;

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

export function createGrid(deps: GridDeps): Grid {
  const panels: GridPanelHooks = { ...noPanelHooks, ...deps.panels };
  const workspace = deps.workspace;
  const cells = new Map<number, { cell: GridCell; view: CellView }>();
  let shown: Layout = 1;
  let active = 0;
  let maximized: number | null = null;
  let syncing = false;
  let profile: ViewportProfile | null = null;
  let orientationBeforeMaximize: string | null = null;
  let unlockTimer: unknown = null;

  const resizeBurst = createResizeBurst(deps.timers, () => {
    for (const { cell } of cells.values()) cell.resize();
  });

  const save = (): void => deps.saveWorkspace(workspace);

  // "After the current event": the receiving cells' own notifications, fired while the
  // action runs or from the chart's next tick, must find the guard still set.
  const afterEvent = (callback: () => void): void => {
    deps.timers.setTimeout(callback, 0);
  };

  function broadcastToCells(action: (cell: GridCell, slot: number) => void): void {
    if (syncing) return;
    syncing = true;
    try {
      for (const [slot, { cell }] of cells) action(cell, slot);
    } finally {
      afterEvent(() => {
        syncing = false;
      });
    }
  }

  function syncSymbol(from: number, ticker: string, secid: string): void {
    if (syncing) return;
    syncing = true;
    const others = [...cells].filter(([slot]) => slot !== from);
    const loads = others.map(([, { cell }]) =>
      Promise.resolve()
        .then(() => cell.setSymbol(ticker, secid))
        .catch(() => undefined),
    );
    void Promise.all(loads).then(() => {
      syncing = false;
    });
  }

  function syncPeriod(from: number, period: string): void {
    broadcastToCells((cell, slot) => {
      if (slot !== from) cell.setPeriod(period);
    });
  }

  function indicatorSetFor(slot: number): IndicatorSet {
    return workspace.cellIndicators[slot] ?? deps.getSettings().indicators;
  }

  function callbacksFor(slot: number) {
    return {
      onSymbolChange({ ticker, secid }: SymbolChange) {
        workspace.cells[slot] = { ticker, secid };
        const before = workspace.comparisons[slot] ?? [];
        const after = normalizeComparisons(before, ticker);
        if (after.length !== before.length) {
          workspace.comparisons[slot] = after;
          cells.get(slot)?.cell.setComparisons(after);
        }
        save();
        if (slot === active) panels.refreshActiveQuote(true);
        panels.renderWatchlist();
        if (slot === active) panels.refreshDataWindow();
        if (deps.getSettings().sync.symbol) syncSymbol(slot, ticker, secid);
      },
      onPeriodChange(period: string) {
        workspace.periods[slot] = period;
        fillGaps(workspace.periods, DEFAULT_PERIOD_KEY);
        save();
        if (slot === active) {
          deps.refreshToolbar();
          panels.refreshDataWindow();
        }
        if (deps.getSettings().sync.interval) syncPeriod(slot, period);
      },
      onChartTypeChange(chartType: string) {
        workspace.chartTypes[slot] = isChartType(chartType) ? chartType : DEFAULT_CHART_TYPE;
        fillGaps(workspace.chartTypes, DEFAULT_CHART_TYPE);
        save();
      },
      onCrosshairChange(timestamp: number | null | undefined) {
        if (slot === active) panels.showDataWindowBar(timestamp);
        if (deps.getSettings().sync.crosshair) {
          broadcastToCells((cell, other) => {
            if (other !== slot) cell.syncCrosshair(timestamp);
          });
        }
      },
      onViewportChange(span: VisibleSpan) {
        const { time, dateRange } = deps.getSettings().sync;
        if (!time && !dateRange) return;
        broadcastToCells((cell, other) => {
          if (other === slot) return;
          if (dateRange) cell.syncVisibleRange(span.from, span.to);
          else cell.syncTime(span.center);
        });
      },
      onObjectsChange: () => panels.objectsChanged(),
      onDrawingSelect(drawing: unknown) {
        if (slot === active) panels.drawingSelected(drawing ?? null);
      },
    };
  }

  function createCellFor(slot: number): void {
    const view = deps.buildView(slot);
    const { cell: symbol, fromWatchlist } = cellSymbolFor(
      slot,
      workspace.cells,
      deps.getWatchlist(),
    );
    if (fromWatchlist) {
      // Slots are filled in order, so the list never gets a hole here.
      workspace.cells[slot] = symbol;
      save();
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
      getIndicatorSet: () => indicatorSetFor(slot),
      ...callbacksFor(slot),
    });
    cells.set(slot, { cell, view });
  }

  function destroyCell(slot: number): void {
    const entry = cells.get(slot);
    if (!entry) return;
    cells.delete(slot);
    entry.cell.destroy();
    entry.view.remove();
  }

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
      panels.activeCellChanged(slot);
      deps.refreshToolbar();
    }
    panels.refreshActiveQuote(true);
    panels.renderWatchlist();
    panels.refreshActivePanels();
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
    for (const slot of [...cells.keys()].filter((s) => s >= shown)) destroyCell(slot);
    for (let slot = 0; slot < shown; slot += 1) if (!cells.has(slot)) createCellFor(slot);
    if (maximized !== null && !cells.has(maximized)) {
      maximized = null;
      markMaximized();
      lockOrientation(false);
    }
    activateCell(cells.has(active) ? active : 0);
    resizeBurst(BURST_LAYOUT);
  }

  function lockOrientation(maximizing: boolean): void {
    const lock = deps.orientationLock;
    if (!lock) return;
    const failed = (): void =>
      deps.showToast?.(maximizing ? MAXIMIZE_FAILED_TOAST : RESTORE_FAILED_TOAST);
    const settle = (work: Promise<unknown>): void => {
      work.then(() => resizeBurst(BURST_ORIENTATION_LOCK), failed);
    };
    if (maximizing) {
      orientationBeforeMaximize = lock.current();
      settle(lock.lock('landscape'));
      return;
    }
    const remembered = orientationBeforeMaximize;
    orientationBeforeMaximize = null;
    if (!remembered) {
      settle(lock.unlock());
      return;
    }
    settle(
      lock
        .lock(remembered)
        .catch(() => lock.unlock())
        .then(() => {
          if (unlockTimer !== null) deps.timers.clearTimeout(unlockTimer);
          unlockTimer = deps.timers.setTimeout(() => {
            unlockTimer = null;
            if (maximized === null) void lock.unlock().catch(() => undefined);
          }, ORIENTATION_UNLOCK_DELAY_MS);
        }),
    );
  }

  function toggleMaximize(slot: number): void {
    if (!cells.has(slot) && maximized !== slot) return;
    const maximizing = maximized !== slot;
    maximized = maximizing ? slot : null;
    if (maximizing) panels.closeChromePanels();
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
    broadcastToCells,
    setProfile(next) {
      profile = next;
      deps.surface.publishProfile(next);
      if (cells.size > 0) arrange();
    },
    indicatorSetFor,
    setWindowSet(slot, set) {
      workspace.cellIndicators[slot] = normalizeIndicatorSet(set ?? undefined);
      save();
      cells.get(slot)?.cell.refreshIndicators();
      deps.refreshToolbar();
    },
    resetWindowSet(slot) {
      delete workspace.cellIndicators[slot];
      save();
      cells.get(slot)?.cell.refreshIndicators();
    },
    cycleAdjust() {
      const adjust = deps.getSettings().adjust;
      deps.updateSettings({ adjust: NEXT_ADJUST[adjust] ?? 1 });
    },
    saveWorkspaceState: save,
    assignSymbol(slot, ticker, secid) {
      workspace.cells[slot] = { ticker, ...(secid ? { secid } : {}) };
      save();
    },
    workspaceState: () => structuredClone(workspace),
    replaceWorkspace(next) {
      Object.assign(workspace, structuredClone(next));
      save();
    },
    async holdSync(work) {
      syncing = true;
      try {
        await work();
      } finally {
        syncing = false;
      }
    },
    activePeriod: () => cells.get(active)?.cell.state.period ?? DEFAULT_PERIOD_KEY,
    comparisonsFor: (slot) => [...(workspace.comparisons[slot] ?? [])],
    setComparisonsFor(slot, list) {
      workspace.comparisons[slot] = [...list];
      save();
      cells.get(slot)?.cell.setComparisons([...list]);
    },
    destroy() {
      for (const slot of [...cells.keys()]) destroyCell(slot);
    },
  };
}

/** Keeps a per-slot key list free of holes (a hole would be written as null). */
function fillGaps(list: string[], fallback: string): void {
  for (let i = 0; i < list.length; i += 1) if (list[i] === undefined) list[i] = fallback;
}
