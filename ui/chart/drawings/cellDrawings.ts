// The drawings of one chart cell: placing, selecting, editing, saving by drawing key,
// restoring once bars exist, and the undo history of every key the cell has shown.
import { finite } from '../../base/numbers';
import type { Timers } from '../../base/timers';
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

export type DrawingTimers = Pick<Timers, 'setTimeout' | 'clearTimeout'>;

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

/** What one cell's drawings hold between calls. */
interface DrawingsState {
  readonly deps: CellDrawingsDeps;
  readonly histories: Map<string, DrawingHistory>;
  currentKey: string | null;
  restorePending: boolean;
  restoring: boolean;
  selectedId: string | null;
  saveTimer: unknown;
  restoreTimer: unknown;
  restoreTries: number;
  destroyed: boolean;
  /** Drawings whose points the user is still placing: not objects of the cell yet. */
  placing: Set<string>;
}

const overlays = (state: DrawingsState): OverlayInstance[] =>
  (state.deps.chart()?.getOverlays() ?? []).filter((overlay) => !state.placing.has(overlay.id));
const overlayById = (state: DrawingsState, id: string) =>
  state.deps.chart()?.getOverlays({ id })[0];
const keyNow = (state: DrawingsState): string => state.currentKey ?? state.deps.drawingKey();

function historyOf(state: DrawingsState, key: string): DrawingHistory {
  let history = state.histories.get(key);
  if (!history) {
    history = startHistory(readDrawings(state.deps.kv, key));
    state.histories.set(key, history);
  }
  return history;
}

function write(state: DrawingsState, key: string, list: readonly DrawingRecord[]): void {
  if (!writeDrawings(state.deps.kv, key, list, state.deps.now())) state.deps.onSaveFailed();
}

function cancel(state: DrawingsState, timer: unknown): null {
  if (timer !== null) state.deps.timers.clearTimeout(timer);
  return null;
}

function persistDrawings(state: DrawingsState): void {
  state.saveTimer = cancel(state, state.saveTimer);
  // Until the key's stored drawings are on the chart, what the chart holds is not theirs.
  if (state.restoring || state.restorePending || !state.deps.chart()) return;
  const key = keyNow(state);
  state.currentKey = key;
  const snapshot = sanitizeList(overlays(state));
  state.histories.set(key, recordSnapshot(historyOf(state, key), snapshot));
  write(state, key, snapshot);
  state.deps.onObjectsChange();
}

function scheduleSave(state: DrawingsState): void {
  if (state.restoring || state.destroyed) return;
  state.saveTimer = cancel(state, state.saveTimer);
  state.saveTimer = state.deps.timers.setTimeout(() => persistDrawings(state), SAVE_DELAY_MS);
}

function selected(state: DrawingsState): DrawingView | null {
  if (state.selectedId === null) return null;
  const overlay = overlayById(state, state.selectedId);
  return overlay ? drawingView(overlay) : null;
}

function notifySelection(state: DrawingsState): void {
  state.deps.onObjectsChange();
  state.deps.onDrawingSelect(selected(state));
}

function selectDrawing(
  state: DrawingsState,
  id: string,
  options: { notify?: boolean } = {},
): DrawingView | null {
  const overlay = overlayById(state, id);
  state.selectedId = overlay && overlay.visible ? overlay.id : null;
  if (options.notify !== false) notifySelection(state);
  return selected(state);
}

function clearDrawingSelection(state: DrawingsState, options: { notify?: boolean } = {}): void {
  state.selectedId = null;
  if (options.notify !== false) notifySelection(state);
}

async function editNote(state: DrawingsState, id: string): Promise<void> {
  const before = overlayById(state, id);
  if (!before) return;
  const had = typeof (before.extendData as { text?: unknown } | null)?.text === 'string';
  const text = await state.deps.editTextNote(
    had ? String((before.extendData as { text: string }).text) : '',
  );
  if (state.destroyed || !overlayById(state, id)) return;
  if (text === undefined) {
    if (!had) removeDrawing(state, id);
    return;
  }
  const trimmed = text.trim();
  if (!trimmed) removeDrawing(state, id);
  else updateDrawing(state, id, { extendData: { text: trimmed } });
}

function handlers(
  state: DrawingsState,
  name: string,
  extra: StartDrawOptions = {},
): Partial<OverlayCreate> {
  const isNote = name === TEXT_NOTE;
  // The clicks that place a drawing's points are clicks on it too; it is selected once placed.
  const placed = (overlay: OverlayInstance) =>
    overlay.points.length >= templatePoints(overlay.name);
  const select = ({ overlay }: { overlay: OverlayInstance }) => {
    if (!state.restoring && state.selectedId !== overlay.id && placed(overlay))
      selectDrawing(state, overlay.id);
  };
  const onDoubleClick: OverlayCallback =
    extra.onDoubleClick ??
    (({ overlay }) => {
      selectDrawing(state, overlay.id);
      if (isNote) void editNote(state, overlay.id);
    });
  return {
    onDrawEnd(event) {
      state.placing.delete(event.overlay.id);
      scheduleSave(state);
      selectDrawing(state, event.overlay.id);
      if (isNote) void editNote(state, event.overlay.id);
      extra.onDrawEnd?.(event);
    },
    onRemoved({ overlay }) {
      state.placing.delete(overlay.id);
      scheduleSave(state);
    },
    onPressedMoveEnd: () => scheduleSave(state),
    onClick: select,
    onSelected: select,
    onDoubleClick,
    onDeselected({ overlay }) {
      if (!state.restoring && state.selectedId === overlay.id) clearDrawingSelection(state);
    },
  };
}

function applyList(state: DrawingsState, list: readonly DrawingRecord[], key: string): void {
  const chart = state.deps.chart();
  if (!chart) return;
  state.restoring = true;
  try {
    state.selectedId = null;
    chart.removeOverlay();
    state.currentKey = key;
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
        ...handlers(state, record.name),
      });
    }
    write(state, key, sanitizeList(chart.getOverlays()));
  } finally {
    state.restoring = false;
  }
  state.restorePending = false;
  state.deps.onObjectsChange();
  state.deps.onDrawingSelect(null);
}

function restore(state: DrawingsState): void {
  state.restoreTimer = cancel(state, state.restoreTimer);
  const chart = state.deps.chart();
  if (state.destroyed || !chart || !state.restorePending) return;
  if (chart.getDataList().length === 0) {
    if (state.restoreTries < RESTORE_TRIES) {
      state.restoreTries += 1;
      state.restoreTimer = state.deps.timers.setTimeout(() => restore(state), RESTORE_DELAY_MS);
    }
    return;
  }
  state.restoreTries = 0;
  const key = state.deps.drawingKey();
  historyOf(state, key);
  applyList(state, readDrawings(state.deps.kv, key), key);
}

function removeDrawing(state: DrawingsState, id: string): boolean {
  const chart = state.deps.chart();
  if (!chart || !overlayById(state, id)) return false;
  if (!chart.removeOverlay({ id })) return false;
  if (state.selectedId === id) clearDrawingSelection(state);
  persistDrawings(state);
  return true;
}

function override(state: DrawingsState, id: string, change: Omit<OverlayOverride, 'id'>): boolean {
  const chart = state.deps.chart();
  const before = overlayById(state, id);
  if (!chart || !before) return false;
  chart.overrideOverlay({ id, ...change });
  const after = overlayById(state, id);
  // The engine reports only visible changes; a changed note text or lock counts too.
  return JSON.stringify(before) !== JSON.stringify(after);
}

/** The overlay change a patch asks for: its fields of the right kind, the rest left out. */
function overlayChange(patch: DrawingPatch): Omit<OverlayOverride, 'id'> {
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
  return change;
}

function updateDrawing(state: DrawingsState, id: string, patch: DrawingPatch): boolean {
  if (!overlayById(state, id)) return false;
  const change = overlayChange(patch);
  if (!override(state, id, change)) return false;
  if (change.visible === false && state.selectedId === id) state.selectedId = null;
  persistDrawings(state);
  state.deps.onDrawingSelect(selected(state));
  return true;
}

function setFlag(
  state: DrawingsState,
  id: string,
  change: { visible: boolean } | { lock: boolean },
): boolean {
  if (!override(state, id, change)) return false;
  if ('visible' in change && !change.visible && state.selectedId === id)
    clearDrawingSelection(state);
  persistDrawings(state);
  return true;
}

function step(state: DrawingsState, direction: -1 | 1): boolean {
  if (state.restorePending) restore(state);
  const key = keyNow(state);
  const next = stepHistory(historyOf(state, key), direction);
  if (!next) return false;
  state.histories.set(key, next);
  applyList(state, currentSnapshot(next), key);
  return true;
}

function startDraw(
  state: DrawingsState,
  name: string,
  options: StartDrawOptions = {},
): string | undefined {
  const chart = state.deps.chart();
  if (!chart) return undefined;
  if (state.restorePending && chart.getDataList().length > 0) restore(state);
  state.currentKey ??= state.deps.drawingKey();
  const id = chart.createOverlay({
    name,
    paneId: CANDLE_PANE_ID,
    ...(options.styles ? { styles: options.styles } : {}),
    ...handlers(state, name, options),
  });
  if (id) state.placing.add(id);
  return id;
}

function clearDrawings(state: DrawingsState): void {
  const chart = state.deps.chart();
  if (!chart) return;
  chart.removeOverlay();
  state.selectedId = null;
  persistDrawings(state);
  state.deps.onDrawingSelect(null);
}

function focusDrawing(state: DrawingsState, id: string): DrawingView | null {
  const overlay = overlayById(state, id);
  if (!overlay) return null;
  const time = overlay.points.find((point) => finite(point.timestamp))?.timestamp;
  if (finite(time)) state.deps.chart()?.scrollToTimestamp(time, FOCUS_SCROLL_MS);
  return selectDrawing(state, id);
}

export function createCellDrawings(deps: CellDrawingsDeps): CellDrawings {
  const state: DrawingsState = {
    deps,
    histories: new Map(),
    currentKey: null,
    restorePending: true,
    restoring: false,
    selectedId: null,
    saveTimer: null,
    restoreTimer: null,
    restoreTries: 0,
    destroyed: false,
    placing: new Set(),
  };
  const persist = () => persistDrawings(state);
  return {
    startDraw: (name, options) => startDraw(state, name, options),
    clearDrawings: () => clearDrawings(state),
    drawingCount: () => overlays(state).length,
    listDrawings: () => overlays(state).map(drawingView),
    getSelectedDrawing: () => selected(state),
    selectDrawing: (id, options) => selectDrawing(state, id, options),
    clearDrawingSelection: (options) => clearDrawingSelection(state, options),
    focusDrawing: (id) => focusDrawing(state, id),
    setDrawingVisible: (id, visible) => setFlag(state, id, { visible }),
    setDrawingLocked: (id, locked) => setFlag(state, id, { lock: locked }),
    updateDrawing: (id, patch) => updateDrawing(state, id, patch),
    removeDrawing: (id) => removeDrawing(state, id),
    deleteSelectedDrawing: () =>
      state.selectedId === null ? false : removeDrawing(state, state.selectedId),
    undoDrawings: () => step(state, -1),
    redoDrawings: () => step(state, 1),
    drawingHistoryState: () => historyState(historyOf(state, keyNow(state))),
    persistDrawings: persist,
    save: persist,
    forgetKey() {
      state.currentKey = null;
    },
    markForRestore() {
      state.restorePending = true;
    },
    scheduleRestore() {
      state.restoreTimer = cancel(state, state.restoreTimer);
      state.restoreTries = 0;
      state.restoreTimer = deps.timers.setTimeout(() => restore(state), RESTORE_DELAY_MS);
    },
    restore: () => restore(state),
    destroy() {
      state.destroyed = true;
      state.saveTimer = cancel(state, state.saveTimer);
      state.restoreTimer = cancel(state, state.restoreTimer);
    },
  };
}
