// Running a drawing tool on the active cell and the drawing keys (delete, undo, redo):
// what happens, without the page. The rail, the tool menu and the window's key handler call
// here.
import type { DrawingOperations } from '../../chart/drawings/cellDrawings';
import { CLEAR_TOOL_KEY, toolNotice, toolOf } from '../../chart/drawings/tools';

export const NO_DRAWINGS_TOAST = '当前窗口没有画线';
export const CLEAR_CONFIRM = '清除当前标的与周期的所有画线？';
export const CLEARED_TOAST = '已清除当前窗口的画线';
export const DELETED_TOAST = '已删除选中对象，可用 ⌘Z 撤销';
export const UNDONE_TOAST = '已撤销画线操作';
export const REDONE_TOAST = '已重做画线操作';

/** The drawing operations of a grid cell, when it has them. */
export function drawingsOf(cell: unknown): DrawingOperations | null {
  return typeof cell === 'object' && cell !== null && 'startDraw' in cell
    ? (cell as DrawingOperations)
    : null;
}

export interface DrawingToolDeps {
  activeDrawings(): DrawingOperations | null;
  showToast(text: string): void;
  confirm(text: string): boolean;
  closeSettingsPanel(): void;
  refreshObjects(): void;
  closeInspector(): void;
}

export function runDrawingTool(key: string, deps: DrawingToolDeps): void {
  const drawings = deps.activeDrawings();
  const tool = toolOf(key);
  if (!drawings || !tool) return;
  if (tool.key === CLEAR_TOOL_KEY) {
    if (drawings.drawingCount() === 0) {
      deps.showToast(NO_DRAWINGS_TOAST);
      return;
    }
    if (!deps.confirm(CLEAR_CONFIRM)) return;
    drawings.clearDrawings();
    deps.showToast(CLEARED_TOAST);
    return;
  }
  if (!tool.template) return;
  drawings.startDraw(
    tool.template,
    tool.line ? { styles: { line: { ...tool.line, style: 'solid' } } } : {},
  );
  deps.closeSettingsPanel();
  deps.showToast(toolNotice(tool));
}

/** Undo (-1) or redo (+1) on the active cell with its notice; false when no step was taken. */
export function stepDrawings(direction: -1 | 1, deps: DrawingToolDeps, notice = true): boolean {
  const drawings = deps.activeDrawings();
  const stepped = direction < 0 ? drawings?.undoDrawings() : drawings?.redoDrawings();
  if (!stepped) return false;
  if (notice) deps.showToast(direction < 0 ? UNDONE_TOAST : REDONE_TOAST);
  deps.refreshObjects();
  return true;
}

/** The Delete key: removes the active cell's selected drawing; true when one was removed. */
export function deleteSelectedDrawing(deps: DrawingToolDeps): boolean {
  if (!deps.activeDrawings()?.deleteSelectedDrawing()) return false;
  deps.closeInspector();
  deps.refreshObjects();
  deps.showToast(DELETED_TOAST);
  return true;
}
