// The undo history of one drawing key: snapshots of the sanitised list and the position of
// the one shown. Plain values: every step returns a new history.
import type { DrawingRecord } from './records';

export const MAX_SNAPSHOTS = 100;

export interface DrawingHistory {
  snapshots: readonly (readonly DrawingRecord[])[];
  position: number;
}

export function startHistory(list: readonly DrawingRecord[]): DrawingHistory {
  return { snapshots: [list], position: 0 };
}

export function currentSnapshot(history: DrawingHistory): readonly DrawingRecord[] {
  return history.snapshots[history.position] ?? [];
}

/** Appends the list unless it equals the current snapshot; redo steps after it are dropped. */
export function recordSnapshot(
  history: DrawingHistory,
  list: readonly DrawingRecord[],
): DrawingHistory {
  if (JSON.stringify(list) === JSON.stringify(currentSnapshot(history))) return history;
  const snapshots = [...history.snapshots.slice(0, history.position + 1), list].slice(
    -MAX_SNAPSHOTS,
  );
  return { snapshots, position: snapshots.length - 1 };
}

export function historyState(history: DrawingHistory): { canUndo: boolean; canRedo: boolean } {
  return {
    canUndo: history.position > 0,
    canRedo: history.position < history.snapshots.length - 1,
  };
}

/** One step back (-1) or forward (+1), or null when there is none. */
export function stepHistory(history: DrawingHistory, step: -1 | 1): DrawingHistory | null {
  const position = history.position + step;
  if (position < 0 || position >= history.snapshots.length) return null;
  return { snapshots: history.snapshots, position };
}
