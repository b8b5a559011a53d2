// The objects panel (`objects-panel`) of the sidebar's objects tab: the active cell's
// indicators and drawings with their actions. Labels are written as text, never markup.
import type { DrawingView } from '../../chart/drawings/records';

export interface ObjectsModel {
  context: string;
  canUndo: boolean;
  canRedo: boolean;
  indicators: readonly { name: string; visible: boolean }[];
  drawings: readonly DrawingView[];
  selectedId: string | null;
}

export interface ObjectsActions {
  undo(): void;
  redo(): void;
  focus(id: string): void;
  edit(id: string): void;
  setVisible(id: string, visible: boolean): void;
  setLocked(id: string, locked: boolean): void;
  remove(id: string): void;
  close(): void;
}

/** "{ticker} {name} · {period}", trimmed. */
export function objectsContext(ticker: string, name: string, period: string): string {
  return `${ticker} ${name} · ${period}`.trim();
}

function button(doc: Document, text: string, title: string, onClick: () => void) {
  const node = doc.createElement('button');
  node.type = 'button';
  node.textContent = text;
  node.title = title;
  node.setAttribute('aria-label', title);
  node.addEventListener('click', onClick);
  return node;
}

function group(doc: Document, heading: string, rows: HTMLElement[]) {
  const section = doc.createElement('div');
  section.className = 'objects-group';
  const title = doc.createElement('h4');
  title.textContent = heading;
  section.append(title, ...rows);
  return section;
}

function drawingRow(doc: Document, view: DrawingView, selected: boolean, actions: ObjectsActions) {
  const row = doc.createElement('div');
  row.className = selected ? 'objects-row is-selected' : 'objects-row';
  row.dataset.drawingId = view.id;
  const label = button(doc, view.label, '选择并定位到对象', () => actions.focus(view.id));
  label.className = 'objects-label';
  label.removeAttribute('aria-label');
  const tools = doc.createElement('span');
  tools.className = 'objects-tools';
  tools.append(
    button(doc, '✎', '编辑对象属性', () => actions.edit(view.id)),
    button(doc, view.visible ? '●' : '○', view.visible ? '隐藏对象' : '显示对象', () =>
      actions.setVisible(view.id, !view.visible),
    ),
    button(doc, view.locked ? '🔒' : '🔓', view.locked ? '解锁对象' : '锁定对象', () =>
      actions.setLocked(view.id, !view.locked),
    ),
    button(doc, '×', '删除对象', () => actions.remove(view.id)),
  );
  row.append(label, tools);
  return row;
}

/** Renders the panel into its tab's view, replacing what was there. */
export function renderObjectsPanel(
  container: HTMLElement,
  model: ObjectsModel,
  actions: ObjectsActions,
): void {
  const doc = container.ownerDocument;
  const panel = doc.createElement('div');
  panel.id = 'objects-panel';
  const head = doc.createElement('div');
  head.className = 'objects-head';
  const context = doc.createElement('span');
  context.id = 'objects-context';
  context.textContent = model.context;
  const undo = button(doc, '↶', '撤销画线', actions.undo);
  undo.id = 'objects-undo';
  undo.disabled = !model.canUndo;
  const redo = button(doc, '↷', '重做画线', actions.redo);
  redo.id = 'objects-redo';
  redo.disabled = !model.canRedo;
  const close = button(doc, '×', '关闭', actions.close);
  close.id = 'objects-close';
  head.append(context, undo, redo, close);
  panel.append(head);
  if (model.indicators.length > 0)
    panel.append(
      group(
        doc,
        '指标',
        model.indicators.map((indicator) => {
          const row = doc.createElement('div');
          row.className = 'objects-row';
          const name = doc.createElement('span');
          name.className = 'objects-label';
          name.textContent = indicator.name;
          const state = doc.createElement('span');
          state.className = 'objects-state';
          state.textContent = indicator.visible ? '可见' : '隐藏';
          row.append(name, state);
          return row;
        }),
      ),
    );
  if (model.drawings.length > 0)
    panel.append(
      group(
        doc,
        '绘图',
        model.drawings.map((view) => drawingRow(doc, view, view.id === model.selectedId, actions)),
      ),
    );
  const empty = doc.createElement('p');
  empty.id = 'objects-empty';
  empty.textContent = '当前窗口还没有绘图对象';
  empty.hidden = model.drawings.length > 0;
  panel.append(empty);
  container.replaceChildren(panel);
}
