// The indicator panel's markup: the frame (header, scope controls, search, note, list,
// editor), the rows of the list and the editor of one entry. Builders only; the panel module
// wires the events by delegation, reading the data attributes set here.

import {
  findIndicator,
  lineOutputs,
  outputLabel,
  paramsText,
  type IndicatorConfig,
  type IndicatorDescriptor,
  type IndicatorGroup,
} from '../../chart/indicators/catalog';
import { h } from '../page/elements';
import type { IndicatorList } from './indicatorList';

export interface PanelElements {
  panel: HTMLElement;
  mask: HTMLElement;
  hint: HTMLElement;
  sessionNotice: HTMLElement;
  scope: HTMLSelectElement;
  useGlobal: HTMLButtonElement;
  close: HTMLButtonElement;
  search: HTMLInputElement;
  note: HTMLElement;
  list: HTMLElement;
  editor: HTMLElement;
}

export const GLOBAL_HINT = '主图叠加与副图指标，参数修改即时应用到所有窗口';
export const WINDOW_HINT = '只影响当前图表窗口，其他窗口继续使用全局默认';

export function buildPanel(doc: Document, panel: HTMLElement, mask: HTMLElement): PanelElements {
  const scope = h(doc, 'select', {
    id: 'indicator-scope',
    attrs: { 'aria-label': '指标作用范围' },
  });
  scope.append(
    h(doc, 'option', { text: '全局默认', attrs: { value: 'global' } }),
    h(doc, 'option', { text: '当前窗口', attrs: { value: 'window' } }),
  );
  const ui: PanelElements = {
    panel,
    mask,
    hint: h(doc, 'p', { id: 'indicator-scope-hint', text: GLOBAL_HINT }),
    sessionNotice: h(doc, 'p', {
      id: 'indicator-session-notice',
      attrs: { role: 'note', hidden: '' },
    }),
    scope,
    useGlobal: h(doc, 'button', {
      id: 'indicator-use-global',
      className: 'panel-btn',
      text: '恢复全局',
    }),
    close: h(doc, 'button', {
      id: 'indicator-close',
      className: 'panel-close',
      text: '×',
      attrs: { title: '关闭', 'aria-label': '关闭' },
    }),
    search: h(doc, 'input', {
      id: 'indicator-search',
      className: 'panel-input',
      attrs: {
        type: 'search',
        placeholder: '搜索指标，回车添加',
        'aria-label': '搜索指标',
        autocomplete: 'off',
      },
    }),
    note: h(doc, 'div', { id: 'indicator-note', attrs: { role: 'status', hidden: '' } }),
    list: h(doc, 'div', { id: 'indicator-list', attrs: { 'aria-label': '指标目录' } }),
    editor: h(doc, 'div', { id: 'indicator-editor' }),
  };
  ui.useGlobal.hidden = true;
  panel.setAttribute('aria-modal', 'true');
  panel.setAttribute('aria-labelledby', 'indicator-title');
  panel.tabIndex = -1;
  const title = h(doc, 'div', { className: 'ind-head-text' }, [
    h(doc, 'h2', { id: 'indicator-title', text: '技术指标' }),
    ui.hint,
    ui.sessionNotice,
  ]);
  const actions = h(doc, 'div', { className: 'ind-head-actions' }, [
    ui.scope,
    ui.useGlobal,
    ui.close,
  ]);
  const side = h(doc, 'div', { className: 'ind-side' }, [ui.search, ui.note, ui.list]);
  panel.replaceChildren(
    h(doc, 'div', { className: 'panel-head ind-head' }, [title, actions]),
    h(doc, 'div', { className: 'ind-body' }, [side, ui.editor]),
  );
  return ui;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

/** A small line icon from path data, drawn in the text colour. */
function icon(doc: Document, paths: string[], className: string): SVGSVGElement {
  const svg = doc.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', className);
  for (const d of paths) {
    const path = doc.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

const GROUP_ICONS: Record<IndicatorGroup, string[]> = {
  // The price pane: two candles under a curve.
  main: ['M2 2.5h12v11H2z', 'M5 6v5M11 5v4', 'M3 10c3-5 6-6 10-6'],
  // A sub-pane under the price pane, holding bars.
  pane: ['M2 2.5h12v11H2z', 'M2 8h12', 'M5 13.5v-3M8 13.5v-4M11 13.5v-2'],
};
const EYE_OPEN = [
  'M1.5 8s2.4-4.5 6.5-4.5S14.5 8 14.5 8 12.1 12.5 8 12.5 1.5 8 1.5 8z',
  'M8 6a2 2 0 1 0 0 4 2 2 0 0 0 0-4z',
];
const EYE_SHUT = [...EYE_OPEN, 'M2.5 13.5l11-11'];

function groupHead(doc: Document, text: string, count?: number): HTMLElement {
  const head = h(doc, 'div', { className: 'ind-group-head', text });
  if (count !== undefined) head.append(' ', h(doc, 'b', { text: String(count) }));
  return head;
}

interface RowInput {
  descriptor: IndicatorDescriptor;
  config?: IndicatorConfig;
  selected: boolean;
}

function row(doc: Document, { descriptor, config, selected }: RowInput): HTMLElement {
  const added = config !== undefined;
  const el = h(doc, 'div', {
    className: ['ind-row', added ? 'is-added' : '', selected ? 'is-selected' : '']
      .filter(Boolean)
      .join(' '),
  });
  el.dataset.key = descriptor.key;
  el.dataset.group = descriptor.group;
  const sub = added ? paramsText(config) : descriptor.desc;
  const main = h(
    doc,
    'button',
    { className: 'ind-main', attrs: { 'data-focus': `main:${descriptor.key}` } },
    [
      icon(doc, GROUP_ICONS[descriptor.group], 'ind-icon'),
      h(doc, 'span', { className: 'ind-text' }, [
        h(doc, 'span', { className: 'ind-name', text: descriptor.label }),
        h(doc, 'span', { className: 'ind-sub', text: sub }),
      ]),
      added
        ? null
        : h(doc, 'span', { className: 'ind-add', text: '+', attrs: { 'aria-hidden': 'true' } }),
    ],
  );
  if (added && selected) main.setAttribute('aria-current', 'true');
  if (!added) main.setAttribute('aria-label', `添加 ${descriptor.label}`);
  el.append(main);
  if (added) {
    const visible = config.visible !== false;
    const text = visible ? '隐藏该指标' : '显示该指标';
    const eye = h(doc, 'button', {
      className: visible ? 'ind-eye' : 'ind-eye is-off',
      attrs: { title: text, 'aria-label': text, 'data-focus': `eye:${descriptor.key}` },
    });
    eye.append(icon(doc, visible ? EYE_OPEN : EYE_SHUT, 'ind-eye-icon'));
    el.append(eye);
  }
  return el;
}

export function listChildren(
  doc: Document,
  list: IndicatorList,
  selected: string | null,
  searching: boolean,
): HTMLElement[] {
  const out: HTMLElement[] = [];
  if (list.added.length > 0) {
    out.push(groupHead(doc, searching ? '匹配的已添加指标' : '已添加', list.added.length));
    for (const { descriptor, config } of list.added)
      out.push(row(doc, { descriptor, config, selected: descriptor.key === selected }));
  }
  for (const group of list.families) {
    out.push(groupHead(doc, group.family));
    for (const descriptor of group.descriptors)
      out.push(row(doc, { descriptor, selected: descriptor.key === selected }));
  }
  if (out.length === 0)
    out.push(
      h(doc, 'div', { className: 'ind-empty' }, [
        h(doc, 'b', { text: '没有匹配的指标' }),
        h(doc, 'span', { text: '换个关键词试试，例如 MACD、量能、趋势' }),
      ]),
    );
  return out;
}

export function emptyEditor(doc: Document, windowWritable: boolean): HTMLElement {
  return h(doc, 'div', { className: 'ind-editor-empty' }, [
    h(doc, 'b', { text: '选择左侧指标' }),
    h(doc, 'p', {
      text: windowWritable
        ? '点击目录里的指标即可添加，只会覆盖当前窗口。'
        : '点击目录里的指标即可添加，参数与颜色会立即应用到所有窗口。',
    }),
  ]);
}

function sectionHead(doc: Document, title: string, side: string): HTMLElement {
  return h(doc, 'div', { className: 'ind-section-head' }, [
    h(doc, 'span', { text: title }),
    h(doc, 'small', { text: side }),
  ]);
}

function paramFields(doc: Document, d: IndicatorDescriptor, config: IndicatorConfig): HTMLElement {
  const fields = h(doc, 'div', { className: 'ind-params' });
  d.params.forEach((param, index) => {
    const input = h(doc, 'input', {
      className: 'panel-input ind-param-input',
      attrs: {
        type: 'text',
        inputmode: param.step >= 1 ? 'numeric' : 'decimal',
        role: 'spinbutton',
        'aria-label': `${d.label} ${param.label}`,
        'aria-valuemin': String(param.min),
        'aria-valuemax': String(param.max),
        'aria-valuenow': String(config.params[index]),
        'data-index': String(index),
        'data-min': String(param.min),
        'data-max': String(param.max),
        'data-step': String(param.step),
        'data-focus': `param:${index}`,
        autocomplete: 'off',
      },
    });
    input.value = String(config.params[index] ?? param.default);
    const note = h(doc, 'span', { className: 'ind-param-note', attrs: { 'aria-live': 'polite' } });
    fields.append(
      h(doc, 'label', { className: 'ind-param' }, [
        h(doc, 'span', { className: 'ind-param-label', text: param.label }),
        input,
        note,
      ]),
    );
  });
  return fields;
}

function colorRows(doc: Document, d: IndicatorDescriptor, config: IndicatorConfig): HTMLElement {
  const rows = h(doc, 'div', { className: 'ind-colors' });
  lineOutputs(d).forEach((output, index) => {
    const color = config.colors[index] ?? '#000000';
    const label = outputLabel(output, config.params);
    const picker = h(doc, 'input', {
      className: 'ind-color-input',
      attrs: {
        type: 'color',
        'aria-label': `${d.label} ${label} 颜色`,
        'data-index': String(index),
        'data-focus': `color:${index}`,
      },
    });
    picker.value = color;
    rows.append(
      h(doc, 'label', { className: 'ind-color-row' }, [
        picker,
        h(doc, 'span', { className: 'ind-color-text' }, [
          h(doc, 'b', { text: label }),
          h(doc, 'small', { text: '输出线颜色' }),
        ]),
        h(doc, 'code', { className: 'ind-color-code', text: color.toUpperCase() }),
      ]),
    );
  });
  return rows;
}

function visibleSwitch(doc: Document, config: IndicatorConfig): HTMLElement {
  const toggle = h(doc, 'input', {
    className: 'ind-visible',
    attrs: {
      type: 'checkbox',
      role: 'switch',
      'aria-label': '在图表中显示',
      'data-focus': 'visible',
    },
  });
  toggle.checked = config.visible !== false;
  return h(doc, 'label', { className: 'ind-switch-row' }, [
    h(doc, 'span', { className: 'ind-switch-text' }, [
      h(doc, 'b', { text: '在图表中显示' }),
      h(doc, 'small', { text: '隐藏后指标仍保留在这里，随时可以打开' }),
    ]),
    toggle,
  ]);
}

export function entryEditor(doc: Document, config: IndicatorConfig): HTMLElement[] {
  const d = findIndicator(config.key) as IndicatorDescriptor;
  const pane = d.group === 'pane';
  const scroll = h(doc, 'div', { className: 'ind-editor-scroll' }, [
    h(doc, 'div', { className: 'ind-editor-title' }, [
      h(doc, 'h3', { text: d.label }),
      h(doc, 'span', {
        className: pane ? 'ind-badge is-pane' : 'ind-badge',
        text: pane ? '副图' : '主图',
      }),
    ]),
    h(doc, 'p', { className: 'ind-desc', text: d.desc }),
  ]);
  if (d.params.length > 0)
    scroll.append(sectionHead(doc, '参数', '即时生效'), paramFields(doc, d, config));
  if (lineOutputs(d).length > 0)
    scroll.append(sectionHead(doc, '输出线', '点击色块修改'), colorRows(doc, d, config));
  else
    scroll.append(
      h(doc, 'p', {
        className: 'ind-color-hint',
        text: '柱体 / 点位颜色跟随 K 线涨跌配色，可在「界面模式」里统一调整。',
      }),
    );
  scroll.append(visibleSwitch(doc, config));
  const foot = h(doc, 'div', { className: 'ind-editor-foot' }, [
    h(doc, 'button', {
      className: 'panel-btn',
      text: '恢复默认',
      attrs: { 'data-action': 'reset', 'data-focus': 'reset' },
    }),
    h(doc, 'button', {
      className: 'panel-btn ind-danger',
      text: '从图表移除',
      attrs: { 'data-action': 'remove', 'data-focus': 'remove' },
    }),
  ]);
  return [scroll, foot];
}

/** Rebuilds a container and puts the focus back on the control that had it, if it is rebuilt. */
export function replaceKeepingFocus(container: HTMLElement, children: HTMLElement[]): void {
  const active = container.ownerDocument.activeElement;
  const focusKey = active && container.contains(active) ? active.getAttribute('data-focus') : null;
  container.replaceChildren(...children);
  if (!focusKey) return;
  const again = [...container.querySelectorAll<HTMLElement>('[data-focus]')].find(
    (el) => el.dataset.focus === focusKey,
  );
  again?.focus({ preventScroll: true });
}

/** Period-labelled outputs follow the parameters written while the editor stays in place. */
export function refreshOutputLabels(editor: HTMLElement, config: IndicatorConfig): void {
  const descriptor = findIndicator(config.key);
  if (!descriptor) return;
  const outputs = lineOutputs(descriptor);
  for (const picker of editor.querySelectorAll<HTMLInputElement>('.ind-color-input')) {
    const output = outputs[Number(picker.dataset.index)];
    const label = picker.closest('.ind-color-row')?.querySelector('.ind-color-text b');
    if (!output || !label) continue;
    const text = outputLabel(output, config.params);
    label.textContent = text;
    picker.setAttribute('aria-label', `${descriptor.label} ${text} 颜色`);
  }
}
