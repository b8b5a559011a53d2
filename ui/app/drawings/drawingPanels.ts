// The drawing pieces of the window around the grid: the drawing rail and tool menu, what the
// drawing keys do, the objects panel in the sidebar's objects tab and the property
// inspector, all acting on the active cell.
import type { DrawingOperations } from '../../chart/drawings/cellDrawings';
import type { DrawingView } from '../../chart/drawings/records';
import type { ContextTabs } from '../contextTabs';
import type { Grid } from '../grid';
import {
  createDrawingInspector,
  type DrawingInspector,
  type InspectorActions,
} from './drawingInspector';
import { wireDrawingRail, type DrawingRailDeps } from './drawingRail';
import {
  deleteSelectedDrawing,
  drawingsOf,
  stepDrawings,
  type DrawingToolDeps,
} from './drawingTools';
import { objectsContext, renderObjectsPanel, type ObjectsActions } from './objectsPanel';

export const APPLIED_TOAST = '对象属性已更新';
export const REMOVED_TOAST = '已删除选中对象';
export const SAVE_FAILED_TOAST = '画线未能保存：本地存储空间已满';

export interface DrawingPanelsDeps extends DrawingRailDeps {
  grid(): Grid;
  contextTabs(): ContextTabs;
  showToast(text: string): void;
  closeSettingsPanel(): void;
  confirm(text: string): boolean;
}

/** The inspector's actions on the active cell: a toast and a fresh objects list on success. */
function inspectorActions(
  active: () => DrawingOperations | null,
  showToast: (text: string) => void,
  refreshObjects: () => void,
): InspectorActions {
  const done = (succeeded: boolean, toast: string) => {
    if (succeeded) {
      showToast(toast);
      refreshObjects();
    }
    return succeeded;
  };
  return {
    apply: (id, patch) => done(active()?.updateDrawing(id, patch) ?? false, APPLIED_TOAST),
    remove: (id) => done(active()?.removeDrawing(id) ?? false, REMOVED_TOAST),
    closed: refreshObjects,
  };
}

/** The objects panel's actions: each acts on the cell's drawings, then the panel is drawn again. */
function objectsActions(
  drawings: DrawingOperations,
  tools: DrawingToolDeps,
  inspector: DrawingInspector,
  render: () => void,
  close: () => void,
): ObjectsActions {
  const after = (work: () => unknown) => () => {
    work();
    render();
  };
  return {
    undo: after(() => stepDrawings(-1, tools, false)),
    redo: after(() => stepDrawings(1, tools, false)),
    focus: (id) => after(() => drawings.focusDrawing(id))(),
    edit: (id) =>
      after(() => {
        const view = drawings.selectDrawing(id, { notify: false });
        if (view) inspector.open(view);
      })(),
    setVisible: (id, visible) => after(() => drawings.setDrawingVisible(id, visible))(),
    setLocked: (id, locked) => after(() => drawings.setDrawingLocked(id, locked))(),
    remove: (id) => after(() => drawings.removeDrawing(id))(),
    close,
  };
}

export function createDrawingPanels(deps: DrawingPanelsDeps) {
  const { doc } = deps;
  const activeCell = () => deps.grid().activeCell();
  const active = () => drawingsOf(activeCell());
  const objectsView = () => doc.querySelector<HTMLElement>('[data-context-view="objects"]');
  const objectsOpen = () => deps.contextTabs().current() === 'objects';

  const inspector = createDrawingInspector(
    doc,
    inspectorActions(active, deps.showToast, () => refreshObjects()),
  );

  const toolDeps: DrawingToolDeps = {
    activeDrawings: active,
    showToast: deps.showToast,
    confirm: deps.confirm,
    closeSettingsPanel: deps.closeSettingsPanel,
    refreshObjects: () => refreshObjects(),
    closeInspector: () => inspector.close(),
  };

  function closeObjects(): void {
    deps.contextTabs().showContextTab('watchlist');
  }

  function renderObjects(): void {
    const container = objectsView();
    const cell = activeCell();
    const drawings = active();
    if (!container || !cell || !drawings) return;
    const selected = drawings.getSelectedDrawing();
    const history = drawings.drawingHistoryState();
    const listing =
      'listIndicators' in cell
        ? (cell as { listIndicators(): { name: string; visible: boolean }[] }).listIndicators()
        : [];
    renderObjectsPanel(
      container,
      {
        context: objectsContext(cell.state.ticker, cell.state.name, cell.state.period),
        canUndo: history.canUndo,
        canRedo: history.canRedo,
        indicators: listing,
        drawings: drawings.listDrawings(),
        selectedId: selected?.id ?? null,
      },
      objectsActions(drawings, toolDeps, inspector, renderObjects, closeObjects),
    );
    if (selected && inspector.isOpen()) inspector.open(selected);
    else if (!selected) inspector.close();
  }

  function refreshObjects(): void {
    if (objectsOpen()) renderObjects();
  }

  function drawingSelected(drawing: unknown): void {
    const view = drawing as DrawingView | null;
    if (view) {
      if (!objectsOpen()) deps.contextTabs().showContextTab('objects');
      inspector.open(view);
    } else inspector.close();
    refreshObjects();
  }

  return {
    wire(): void {
      wireDrawingRail(deps, toolDeps, {
        isOpen: objectsOpen,
        show: () => deps.contextTabs().showContextTab('objects'),
        close: closeObjects,
      });
      deps.contextTabs().register('objects', { shown: renderObjects });
    },
    deleteSelected: () => deleteSelectedDrawing(toolDeps),
    undo: () => void stepDrawings(-1, toolDeps),
    redo: () => void stepDrawings(1, toolDeps),
    /** The property inspector, as Escape closes it: the selection goes with it. */
    inspector: {
      isOpen: () => inspector.isOpen(),
      close() {
        active()?.clearDrawingSelection();
        inspector.close();
      },
    },
    /** The objects tab, as `objects-close` closes it. */
    objects: { isOpen: objectsOpen, close: closeObjects },
    objectsChanged: refreshObjects,
    drawingSelected,
    activeCellChanged: () => inspector.close(),
    refreshObjects,
  };
}
