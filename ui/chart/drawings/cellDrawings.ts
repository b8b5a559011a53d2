// The drawings of one chart cell: placing, selecting, editing, saving by drawing key,
// restoring once bars exist, and the undo history of every key the cell has shown.
import type { KeyValueStore } from '../../data/source';
import type { DrawingHooks } from '../cell/drawings';
import type { ChartEngineChart } from '../engine/chartEngine';
import {
  CANDLE_PANE_ID,
  type OverlayCallback,
  type OverlayCreate,
  type OverlayInstance,
  type OverlayOverride,
} from '../engine/types';
import {
  currentSnapshot,
  historyState,
  recordSnapshot,
  startHistory,
  stepHistory,
  type DrawingHistory,
} from './history';
import { drawingView, sanitizeList, type DrawingRecord, type DrawingView } from './records';
import { readDrawings, writeDrawings } from './store';
import { templatePoints, TEXT_NOTE } from './tools';

export const SAVE_DELAY_MS = 120;
export const RESTORE_DELAY_MS = 1200;
export const RESTORE_TRIES = 4;
export const FOCUS_SCROLL_MS = 180;

export type DrawingChart = Pick<
  ChartEngineChart,
  | 'createOverlay'
  | 'getOverlays'
  | 'overrideOverlay'
  | 'removeOverlay'
  | 'getDataList'
  | 'scrollToTimestamp'
>;

export interface DrawingTimers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface CellDrawingsDeps {
  chart(): DrawingChart | null;
  /** "{secid}|{period}" of the cell's current security and period. */
  drawingKey(): string;
  kv: KeyValueStore;
  timers: DrawingTimers;
  now(): number;
  /** Opens the text-note dialog; completes with the new text, or nothing when cancelled. */
  editTextNote(text: string): Promise<string | undefined>;
  onObjectsChange(): void;
  onDrawingSelect(drawing: DrawingView | null): void;
  /** The store refused a write. */
  onSaveFailed(): void;
}

export interface StartDrawOptions {
  styles?: Record<string, unknown>;
  onDrawEnd?: OverlayCallback;
  onDoubleClick?: OverlayCallback;
}

export interface DrawingPatch {
  points?: unknown;
  styles?: unknown;
  visible?: unknown;
  lock?: unknown;
  extendData?: unknown;
}

/** The drawing operations of a chart cell. */
export interface DrawingOperations {
  startDraw(name: string, options?: StartDrawOptions): string | undefined;
  clearDrawings(): void;
  drawingCount(): number;
  listDrawings(): DrawingView[];
  getSelectedDrawing(): DrawingView | null;
  selectDrawing(id: string, options?: { notify?: boolean }): DrawingView | null;
  clearDrawingSelection(options?: { notify?: boolean }): void;
  focusDrawing(id: string): DrawingView | null;
  setDrawingVisible(id: string, visible: boolean): boolean;
  setDrawingLocked(id: string, locked: boolean): boolean;
  updateDrawing(id: string, patch: DrawingPatch): boolean;
  removeDrawing(id: string): boolean;
  deleteSelectedDrawing(): boolean;
  undoDrawings(): boolean;
  redoDrawings(): boolean;
  drawingHistoryState(): { canUndo: boolean; canRedo: boolean };
  persistDrawings(): void;
}

/** The operations, and the hooks the cell controller calls where its series or life changes. */
export type CellDrawings = DrawingOperations & DrawingHooks;

const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const finite = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

export function createCellDrawings(deps: CellDrawingsDeps): CellDrawings {
  const histories = new Map<string, DrawingHistory>();
  let currentKey: string | null = null;
  let restorePending = true;
  let restoring = false;
  let selectedId: string | null = null;
  let saveTimer: unknown = null;
  let restoreTimer: unknown = null;
  let restoreTries = 0;
  let destroyed = false;

  const overlays = (): OverlayInstance[] => deps.chart()?.getOverlays() ?? [];
  const overlayById = (id: string) => deps.chart()?.getOverlays({ id })[0];
  const keyNow = (): string => currentKey ?? deps.drawingKey();

  function historyOf(key: string): DrawingHistory {
    let history = histories.get(key);
    if (!history) {
      history = startHistory(readDrawings(deps.kv, key));
      histories.set(key, history);
    }
    return history;
  }

  function write(key: string, list: readonly DrawingRecord[]): void {
    if (!writeDrawings(deps.kv, key, list, deps.now())) deps.onSaveFailed();
  }

  function cancel(timer: unknown): null {
    if (timer !== null) deps.timers.clearTimeout(timer);
    return null;
  }

  function persistDrawings(): void {
    saveTimer = cancel(saveTimer);
    // Until the key's stored drawings are on the chart, what the chart holds is not theirs.
    if (restoring || restorePending || !deps.chart()) return;
    const key = keyNow();
    currentKey = key;
    const snapshot = sanitizeList(overlays());
    histories.set(key, recordSnapshot(historyOf(key), snapshot));
    write(key, snapshot);
    deps.onObjectsChange();
  }

  function scheduleSave(): void {
    if (restoring || destroyed) return;
    saveTimer = cancel(saveTimer);
    saveTimer = deps.timers.setTimeout(persistDrawings, SAVE_DELAY_MS);
  }

  function selected(): DrawingView | null {
    if (selectedId === null) return null;
    const overlay = overlayById(selectedId);
    return overlay ? drawingView(overlay) : null;
  }

  function notifySelection(): void {
    deps.onObjectsChange();
    deps.onDrawingSelect(selected());
  }

  function selectDrawing(id: string, options: { notify?: boolean } = {}): DrawingView | null {
    const overlay = overlayById(id);
    selectedId = overlay && overlay.visible ? overlay.id : null;
    if (options.notify !== false) notifySelection();
    return selected();
  }

  function clearDrawingSelection(options: { notify?: boolean } = {}): void {
    selectedId = null;
    if (options.notify !== false) notifySelection();
  }

  async function editNote(id: string): Promise<void> {
    const before = overlayById(id);
    if (!before) return;
    const had = typeof (before.extendData as { text?: unknown } | null)?.text === 'string';
    const text = await deps.editTextNote(
      had ? String((before.extendData as { text: string }).text) : '',
    );
    if (destroyed || !overlayById(id)) return;
    if (text === undefined) {
      if (!had) removeDrawing(id);
      return;
    }
    const trimmed = text.trim();
    if (!trimmed) removeDrawing(id);
    else updateDrawing(id, { extendData: { text: trimmed } });
  }

  function handlers(name: string, extra: StartDrawOptions = {}): Partial<OverlayCreate> {
    const isNote = name === TEXT_NOTE;
    // The clicks that place a drawing's points are clicks on it too; it is selected once placed.
    const placed = (overlay: OverlayInstance) =>
      overlay.points.length >= templatePoints(overlay.name);
    const select = ({ overlay }: { overlay: OverlayInstance }) => {
      if (!restoring && selectedId !== overlay.id && placed(overlay)) selectDrawing(overlay.id);
    };
    const onDoubleClick: OverlayCallback =
      extra.onDoubleClick ??
      (({ overlay }) => {
        selectDrawing(overlay.id);
        if (isNote) void editNote(overlay.id);
      });
    return {
      onDrawEnd(event) {
        scheduleSave();
        selectDrawing(event.overlay.id);
        if (isNote) void editNote(event.overlay.id);
        extra.onDrawEnd?.(event);
      },
      onRemoved: () => scheduleSave(),
      onPressedMoveEnd: () => scheduleSave(),
      onClick: select,
      onSelected: select,
      onDoubleClick,
      onDeselected({ overlay }) {
        if (!restoring && selectedId === overlay.id) clearDrawingSelection();
      },
    };
  }

  function applyList(list: readonly DrawingRecord[], key: string): void {
    const chart = deps.chart();
    if (!chart) return;
    restoring = true;
    try {
      selectedId = null;
      chart.removeOverlay();
      currentKey = key;
      const indexOf = new Map(chart.getDataList().map((bar, index) => [bar.timestamp, index]));
      for (const record of list) {
        chart.createOverlay({
          name: record.name,
          paneId: CANDLE_PANE_ID,
          points: record.points.map((point) => {
            const dataIndex = indexOf.get(point.timestamp);
            return dataIndex === undefined ? { ...point } : { ...point, dataIndex };
          }),
          visible: record.visible,
          lock: record.lock,
          ...(record.zLevel !== undefined ? { zLevel: record.zLevel } : {}),
          ...(record.styles ? { styles: structuredClone(record.styles) } : {}),
          ...(record.extendData !== undefined
            ? { extendData: structuredClone(record.extendData) }
            : {}),
          ...handlers(record.name),
        });
      }
      write(key, sanitizeList(chart.getOverlays()));
    } finally {
      restoring = false;
    }
    restorePending = false;
    deps.onObjectsChange();
    deps.onDrawingSelect(null);
  }

  function restore(): void {
    restoreTimer = cancel(restoreTimer);
    const chart = deps.chart();
    if (destroyed || !chart || !restorePending) return;
    if (chart.getDataList().length === 0) {
      if (restoreTries < RESTORE_TRIES) {
        restoreTries += 1;
        restoreTimer = deps.timers.setTimeout(restore, RESTORE_DELAY_MS);
      }
      return;
    }
    restoreTries = 0;
    const key = deps.drawingKey();
    historyOf(key);
    applyList(readDrawings(deps.kv, key), key);
  }

  function removeDrawing(id: string): boolean {
    const chart = deps.chart();
    if (!chart || !overlayById(id)) return false;
    if (!chart.removeOverlay({ id })) return false;
    if (selectedId === id) clearDrawingSelection();
    persistDrawings();
    return true;
  }

  function override(id: string, change: Omit<OverlayOverride, 'id'>): boolean {
    const chart = deps.chart();
    const before = overlayById(id);
    if (!chart || !before) return false;
    chart.overrideOverlay({ id, ...change });
    const after = overlayById(id);
    // The engine reports only visible changes; a changed note text or lock counts too.
    return JSON.stringify(before) !== JSON.stringify(after);
  }

  function updateDrawing(id: string, patch: DrawingPatch): boolean {
    if (!overlayById(id)) return false;
    const change: Omit<OverlayOverride, 'id'> = {};
    if (Array.isArray(patch.points) && patch.points.length > 0)
      change.points = (patch.points as { timestamp?: unknown; value?: unknown }[]).map((p) => ({
        ...(finite(p?.timestamp) ? { timestamp: p.timestamp } : {}),
        ...(finite(p?.value) ? { value: p.value } : {}),
      }));
    if (isPlainObject(patch.styles)) change.styles = patch.styles;
    if (typeof patch.visible === 'boolean') change.visible = patch.visible;
    if (typeof patch.lock === 'boolean') change.lock = patch.lock;
    if (isPlainObject(patch.extendData)) change.extendData = patch.extendData;
    if (!override(id, change)) return false;
    if (change.visible === false && selectedId === id) selectedId = null;
    persistDrawings();
    deps.onDrawingSelect(selected());
    return true;
  }

  function setFlag(id: string, change: { visible: boolean } | { lock: boolean }): boolean {
    if (!override(id, change)) return false;
    if ('visible' in change && !change.visible && selectedId === id) clearDrawingSelection();
    persistDrawings();
    return true;
  }

  function step(direction: -1 | 1): boolean {
    if (restorePending) restore();
    const key = keyNow();
    const next = stepHistory(historyOf(key), direction);
    if (!next) return false;
    histories.set(key, next);
    applyList(currentSnapshot(next), key);
    return true;
  }

  return {
    startDraw(name, options = {}) {
      const chart = deps.chart();
      if (!chart) return undefined;
      if (restorePending && chart.getDataList().length > 0) restore();
      currentKey ??= deps.drawingKey();
      return chart.createOverlay({
        name,
        paneId: CANDLE_PANE_ID,
        ...(options.styles ? { styles: options.styles } : {}),
        ...handlers(name, options),
      });
    },
    clearDrawings() {
      const chart = deps.chart();
      if (!chart) return;
      chart.removeOverlay();
      selectedId = null;
      persistDrawings();
      deps.onDrawingSelect(null);
    },
    drawingCount: () => overlays().length,
    listDrawings: () => overlays().map(drawingView),
    getSelectedDrawing: selected,
    selectDrawing,
    clearDrawingSelection,
    focusDrawing(id) {
      const overlay = overlayById(id);
      if (!overlay) return null;
      const time = overlay.points.find((point) => finite(point.timestamp))?.timestamp;
      if (finite(time)) deps.chart()?.scrollToTimestamp(time, FOCUS_SCROLL_MS);
      return selectDrawing(id);
    },
    setDrawingVisible: (id, visible) => setFlag(id, { visible }),
    setDrawingLocked: (id, locked) => setFlag(id, { lock: locked }),
    updateDrawing,
    removeDrawing,
    deleteSelectedDrawing: () => (selectedId === null ? false : removeDrawing(selectedId)),
    undoDrawings: () => step(-1),
    redoDrawings: () => step(1),
    drawingHistoryState: () => historyState(historyOf(keyNow())),
    persistDrawings,
    save: persistDrawings,
    forgetKey() {
      currentKey = null;
    },
    markForRestore() {
      restorePending = true;
    },
    scheduleRestore() {
      restoreTimer = cancel(restoreTimer);
      restoreTries = 0;
      restoreTimer = deps.timers.setTimeout(restore, RESTORE_DELAY_MS);
    },
    restore,
    destroy() {
      destroyed = true;
      saveTimer = cancel(saveTimer);
      restoreTimer = cancel(restoreTimer);
    },
  };
}
