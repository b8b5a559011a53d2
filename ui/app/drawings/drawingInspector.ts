// The property inspector (`drawing-inspector`) of one drawing: colour, width, line style,
// visibility, lock and the points' times and prices.
import type { DrawingPatch } from '../../chart/drawings/cellDrawings';
import type { DrawingView } from '../../chart/drawings/records';

export const DEFAULT_COLOR = '#4f9cf9';
export const DEFAULT_WIDTH = 1.4;
const APPLIED_MS = 1200;

/** The width field as a line size: 1..6, and 1.4 for zero or anything not a number. */
export function inspectorWidth(text: string): number {
  const width = Number.parseFloat(text);
  return width ? Math.min(6, Math.max(1, width)) : DEFAULT_WIDTH;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A time as the local date-and-time field's value, to the minute. */
export function localMinute(timestamp: number): string {
  if (!Number.isFinite(timestamp)) return '';
  const d = new Date(timestamp);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export interface InspectorFields {
  color: string;
  width: string;
  lineStyle: string;
  visible: boolean;
  locked: boolean;
  rows: readonly { time: string; price: string }[];
}

/** The update the form asks for, or null when no point row parses. */
export function inspectorPatch(view: DrawingView, fields: InspectorFields): DrawingPatch | null {
  const points = fields.rows.flatMap(({ time, price }) => {
    const timestamp = time ? new Date(time).getTime() : NaN;
    const value = Number.parseFloat(price);
    return Number.isFinite(timestamp) && Number.isFinite(value) ? [{ timestamp, value }] : [];
  });
  if (points.length === 0) return null;
  const line = (view.styles?.line as Record<string, unknown> | undefined) ?? {};
  return {
    points,
    styles: {
      ...view.styles,
      line: {
        ...line,
        color: fields.color,
        size: inspectorWidth(fields.width),
        style: fields.lineStyle === 'dashed' ? 'dashed' : 'solid',
      },
    },
    visible: fields.visible,
    lock: fields.locked,
  };
}

export interface InspectorActions {
  /** False when the cell refused the update. */
  apply(id: string, patch: DrawingPatch): boolean;
  remove(id: string): boolean;
  closed(): void;
}

function field(doc: Document, labelText: string, control: HTMLElement) {
  const label = doc.createElement('label');
  label.className = 'inspector-field';
  const span = doc.createElement('span');
  span.textContent = labelText;
  label.append(span, control);
  return label;
}

function inspectorHead(doc: Document, view: DrawingView, onClose: () => void): HTMLElement {
  const head = doc.createElement('div');
  head.className = 'inspector-head';
  const title = doc.createElement('h3');
  title.id = 'drawing-inspector-title';
  title.textContent = view.label || view.name || '对象属性';
  const closeButton = doc.createElement('button');
  closeButton.type = 'button';
  closeButton.className = 'inspector-close';
  closeButton.title = '关闭';
  closeButton.textContent = '×';
  closeButton.addEventListener('click', onClose);
  head.append(title, closeButton);
  return head;
}

/** The colour, width, line style, visibility and lock controls, set from the drawing. */
function styleControls(doc: Document, view: DrawingView) {
  const line = (view.styles?.line as { color?: unknown; size?: unknown; style?: unknown }) ?? {};
  const color = doc.createElement('input');
  color.type = 'color';
  color.id = 'drawing-color';
  color.value =
    typeof line.color === 'string' && /^#[0-9a-f]{6}$/i.test(line.color)
      ? line.color
      : DEFAULT_COLOR;
  const width = doc.createElement('input');
  width.type = 'number';
  width.id = 'drawing-width';
  width.step = '0.1';
  width.min = '1';
  width.max = '6';
  width.value = String(typeof line.size === 'number' ? line.size : DEFAULT_WIDTH);
  const lineStyle = doc.createElement('select');
  lineStyle.id = 'drawing-line-style';
  for (const [value, text] of [
    ['solid', '实线'],
    ['dashed', '虚线'],
  ] as const) {
    const option = doc.createElement('option');
    option.value = value;
    option.textContent = text;
    lineStyle.append(option);
  }
  lineStyle.value = line.style === 'dashed' ? 'dashed' : 'solid';
  const check = (id: string, checked: boolean) => {
    const box = doc.createElement('input');
    box.type = 'checkbox';
    box.id = id;
    box.checked = checked;
    return box;
  };
  const visible = check('drawing-visible', view.visible);
  const locked = check('drawing-locked', view.locked);
  return { color, width, lineStyle, visible, locked };
}

/** The points' fieldset with a time and a price input per point. */
function pointRows(doc: Document, view: DrawingView) {
  const points = doc.createElement('fieldset');
  points.className = 'inspector-points';
  const legend = doc.createElement('legend');
  legend.textContent = '坐标';
  points.append(legend);
  const rows = view.points.map((point, i) => {
    const n = i + 1;
    const row = doc.createElement('div');
    row.className = 'inspector-point';
    const number = doc.createElement('span');
    number.textContent = String(n);
    const time = doc.createElement('input');
    time.type = 'datetime-local';
    time.step = '60';
    time.value = localMinute(point.timestamp);
    time.setAttribute('aria-label', `第 ${n} 个坐标时间`);
    const price = doc.createElement('input');
    price.type = 'number';
    price.step = 'any';
    price.value = Number.isFinite(point.value) ? String(point.value) : '';
    price.setAttribute('aria-label', `第 ${n} 个坐标价格`);
    row.append(number, time, price);
    points.append(row);
    return { time, price };
  });
  return { points, rows };
}

function actionButtons(doc: Document, onRemove: () => void) {
  const submit = doc.createElement('button');
  submit.type = 'submit';
  submit.className = 'primary';
  submit.textContent = '应用修改';
  const remove = doc.createElement('button');
  remove.type = 'button';
  remove.className = 'danger';
  remove.textContent = '删除对象';
  remove.addEventListener('click', onRemove);
  const buttons = doc.createElement('div');
  buttons.className = 'inspector-actions';
  buttons.append(submit, remove);
  return { buttons, submit };
}

export function createDrawingInspector(doc: Document, actions: InspectorActions) {
  const form = doc.createElement('form');
  form.id = 'drawing-inspector';
  form.className = 'drawing-inspector';
  form.setAttribute('role', 'dialog');
  form.setAttribute('aria-labelledby', 'drawing-inspector-title');
  form.hidden = true;
  doc.body.append(form);
  let current: DrawingView | null = null;
  let appliedTimer: ReturnType<typeof setTimeout> | null = null;

  function close(): void {
    form.hidden = true;
    current = null;
  }

  function open(view: DrawingView): void {
    current = view;
    const head = inspectorHead(doc, view, () => {
      close();
      actions.closed();
    });
    const kind = doc.createElement('p');
    kind.className = 'inspector-kind';
    kind.textContent = view.name || '绘图对象';
    const { color, width, lineStyle, visible, locked } = styleControls(doc, view);
    const { points, rows } = pointRows(doc, view);
    const { buttons, submit } = actionButtons(doc, () => {
      if (current && actions.remove(current.id)) close();
    });

    form.onsubmit = (event) => {
      event.preventDefault();
      if (!current) return;
      const patch = inspectorPatch(current, {
        color: color.value,
        width: width.value,
        lineStyle: lineStyle.value,
        visible: visible.checked,
        locked: locked.checked,
        rows: rows.map((row) => ({ time: row.time.value, price: row.price.value })),
      });
      if (!patch) return;
      submit.disabled = true;
      const applied = actions.apply(current.id, patch);
      submit.disabled = false;
      if (!applied) return;
      width.value = String((patch.styles as { line: { size: number } }).line.size);
      submit.textContent = '已应用';
      if (appliedTimer !== null) clearTimeout(appliedTimer);
      appliedTimer = setTimeout(() => {
        submit.textContent = '应用修改';
      }, APPLIED_MS);
    };
    form.replaceChildren(
      head,
      kind,
      field(doc, '颜色', color),
      field(doc, '线宽', width),
      field(doc, '线型', lineStyle),
      field(doc, '可见', visible),
      field(doc, '锁定', locked),
      points,
      buttons,
    );
    form.hidden = false;
  }

  return {
    open,
    close,
    isOpen: () => !form.hidden,
    currentId: () => current?.id ?? null,
  };
}

export type DrawingInspector = ReturnType<typeof createDrawingInspector>;
