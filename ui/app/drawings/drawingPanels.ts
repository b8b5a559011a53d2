// The drawing pieces of the window around the grid: the drawing rail and tool menu, what the
// drawing keys do, the objects panel in the sidebar's objects tab and the property
// inspector, all acting on the active cell.
import type { DrawingView } from '../../chart/drawings/records';
import { DRAWING_TOOLS, TOOL_MENU_GROUPS } from '../../chart/drawings/tools';
import type { ContextTabs } from '../contextTabs';
import type { Grid } from '../grid';
import type { MenuItem } from '../page/menus';
import { createDrawingInspector } from './drawingInspector';
import {
  deleteSelectedDrawing,
  drawingsOf,
  runDrawingTool,
  stepDrawings,
  type DrawingToolDeps,
} from './drawingTools';
import { objectsContext, renderObjectsPanel } from './objectsPanel';

export const APPLIED_TOAST = '对象属性已更新';
export const REMOVED_TOAST = '已删除选中对象';
export const SAVE_FAILED_TOAST = '画线未能保存：本地存储空间已满';

export interface DrawingPanelsDeps {
  doc: Document;
  grid(): Grid;
  contextTabs(): ContextTabs;
  showToast(text: string): void;
  registerMenu(
    name: string,
    items: readonly MenuItem[],
    activeKey: string | null,
    onChoose: (item: MenuItem & { key: string }) => void,
  ): boolean;
  closeSettingsPanel(): void;
  confirm(text: string): boolean;
}

/** The tool menu's entries: each heading followed by its tools. */
export function drawMenuItems(): MenuItem[] {
  return TOOL_MENU_GROUPS.flatMap(({ group, keys }) => [
    { group },
    ...keys.flatMap((key) => {
      const tool = DRAWING_TOOLS.find((entry) => entry.key === key);
      return tool ? [{ key: tool.key, label: tool.label, hint: tool.hint }] : [];
    }),
  ]);
}

export function createDrawingPanels(deps: DrawingPanelsDeps) {
  const { doc } = deps;
  const activeCell = () => deps.grid().activeCell();
  const active = () => drawingsOf(activeCell());
  const objectsView = () => doc.querySelector<HTMLElement>('[data-context-view="objects"]');
  const objectsOpen = () => deps.contextTabs().current() === 'objects';

  const inspector = createDrawingInspector(doc, {
    apply(id, patch) {
      const applied = active()?.updateDrawing(id, patch) ?? false;
      if (applied) {
        deps.showToast(APPLIED_TOAST);
        refreshObjects();
      }
      return applied;
    },
    remove(id) {
      const removed = active()?.removeDrawing(id) ?? false;
      if (removed) {
        deps.showToast(REMOVED_TOAST);
        refreshObjects();
      }
      return removed;
    },
    closed: () => refreshObjects(),
  });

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
    const after = (work: () => unknown) => () => {
      work();
      renderObjects();
    };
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
      {
        undo: after(() => stepDrawings(-1, toolDeps, false)),
        redo: after(() => stepDrawings(1, toolDeps, false)),
        focus: (id) => after(() => drawings.focusDrawing(id))(),
        edit: (id) =>
          after(() => {
            const view = drawings.selectDrawing(id, { notify: false });
            if (view) inspector.open(view);
          })(),
        setVisible: (id, visible) => after(() => drawings.setDrawingVisible(id, visible))(),
        setLocked: (id, locked) => after(() => drawings.setDrawingLocked(id, locked))(),
        remove: (id) => after(() => drawings.removeDrawing(id))(),
        close: closeObjects,
      },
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

  function wireRail(): void {
    const rail = doc.getElementById('drawing-rail');
    const buttons = [...(rail?.querySelectorAll<HTMLButtonElement>('[data-draw-key]') ?? [])];
    for (const button of buttons) {
      button.disabled = false;
      button.addEventListener('click', () => {
        for (const other of buttons) {
          const on = other === button;
          other.classList.toggle('is-active', on);
          other.classList.toggle('active', on);
          other.setAttribute('aria-pressed', String(on));
        }
        const key = button.dataset.drawKey ?? '';
        if (key) runDrawingTool(key, toolDeps);
      });
    }
    const enable = (id: string, onClick: () => void) => {
      const node = doc.getElementById(id) as HTMLButtonElement | null;
      if (!node) return;
      node.disabled = false;
      node.addEventListener('click', onClick);
    };
    enable('rail-undo', () => void stepDrawings(-1, toolDeps));
    enable('rail-redo', () => void stepDrawings(1, toolDeps));
    enable('objects-btn', () => {
      if (objectsOpen()) closeObjects();
      else {
        deps.closeSettingsPanel();
        deps.contextTabs().showContextTab('objects');
      }
    });
    doc.getElementById('objects-mask')?.addEventListener('click', closeObjects);
    const toggle = doc.getElementById('draw-toggle') as HTMLButtonElement | null;
    if (toggle) toggle.disabled = false;
    deps.registerMenu('draw', drawMenuItems(), null, (item) => runDrawingTool(item.key, toolDeps));
    // The toggle sits low on the rail and the menu opens below it: keep the menu's bottom
    // inside the window and let it scroll.
    toggle?.addEventListener('click', () => {
      const menu = doc.getElementById('draw-menu');
      if (!menu || menu.hidden) return;
      const room = (doc.defaultView?.innerHeight ?? 0) - menu.getBoundingClientRect().top - 8;
      menu.style.maxHeight = `${Math.max(160, room)}px`;
    });
  }

  return {
    wire(): void {
      wireRail();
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
