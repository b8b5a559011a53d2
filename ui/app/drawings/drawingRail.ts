// The drawing rail beside the grid: its tool buttons, undo and redo, the objects button and
// the tool menu under the draw toggle.
import { DRAWING_TOOLS, TOOL_MENU_GROUPS } from '../../chart/drawings/tools';
import type { MenuItem } from '../page/menus';
import { runDrawingTool, stepDrawings, type DrawingToolDeps } from './drawingTools';

export interface DrawingRailDeps {
  doc: Document;
  registerMenu(
    name: string,
    items: readonly MenuItem[],
    activeKey: string | null,
    onChoose: (item: MenuItem & { key: string }) => void,
  ): boolean;
}

/** The sidebar's objects tab as the rail's objects button toggles it. */
export interface ObjectsTab {
  isOpen(): boolean;
  show(): void;
  close(): void;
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

/** The rail's tool buttons: the one clicked is shown pressed and its tool runs. */
function wireToolButtons(rail: HTMLElement | null, tools: DrawingToolDeps): void {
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
      if (key) runDrawingTool(key, tools);
    });
  }
}

export function wireDrawingRail(
  deps: DrawingRailDeps,
  tools: DrawingToolDeps,
  objects: ObjectsTab,
): void {
  const { doc } = deps;
  wireToolButtons(doc.getElementById('drawing-rail'), tools);
  const enable = (id: string, onClick: () => void) => {
    const node = doc.getElementById(id) as HTMLButtonElement | null;
    if (!node) return;
    node.disabled = false;
    node.addEventListener('click', onClick);
  };
  enable('rail-undo', () => void stepDrawings(-1, tools));
  enable('rail-redo', () => void stepDrawings(1, tools));
  enable('objects-btn', () => {
    if (objects.isOpen()) objects.close();
    else {
      tools.closeSettingsPanel();
      objects.show();
    }
  });
  doc.getElementById('objects-mask')?.addEventListener('click', objects.close);
  const toggle = doc.getElementById('draw-toggle') as HTMLButtonElement | null;
  if (toggle) toggle.disabled = false;
  deps.registerMenu('draw', drawMenuItems(), null, (item) => runDrawingTool(item.key, tools));
  // The toggle sits low on the rail and the menu opens below it: keep the menu's bottom
  // inside the window and let it scroll.
  toggle?.addEventListener('click', () => {
    const menu = doc.getElementById('draw-menu');
    if (!menu || menu.hidden) return;
    const room = (doc.defaultView?.innerHeight ?? 0) - menu.getBoundingClientRect().top - 8;
    menu.style.maxHeight = `${Math.max(160, room)}px`;
  });
}
