// The indicator panel ("技术指标") on the page: choose, tune, colour and hide the indicators
// of the global set or of the active cell's own set. Changes are written at once (typing in
// a field at most once per pause) and every affected cell redraws its indicators.

import { findIndicator, type IndicatorSet } from '../../chart/indicators/catalog';
import { isSessionPeriodKey } from '../../chart/periods';
import type { Grid } from '../grid';
import type { Timers } from '../../base/timers';
import { findEntry } from './indicatorEdits';
import {
  createIndicatorPanelModel,
  type IndicatorPanelModel,
  type WindowScope,
} from './indicatorPanelModel';
import {
  buildPanel,
  emptyEditor,
  entryEditor,
  GLOBAL_HINT,
  listChildren,
  refreshOutputLabels,
  replaceKeepingFocus,
  WINDOW_HINT,
  type PanelElements,
} from './indicatorPanelView';
import { readParamText, restoredMessage, steppedValue } from './paramText';

export interface IndicatorPanelDeps {
  doc: Document;
  win: Window;
  timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>;
  getGlobalSet(): IndicatorSet;
  setGlobalSet(set: IndicatorSet): void;
  /** Closes what the panel would cover (menus, the side sheet). */
  closeOthers(): void;
}

/** What the top bar, the settings panel, the palette and the Escape chain call. */
export interface IndicatorPanel {
  open(key?: string): void;
  close(): void;
  isOpen(): boolean;
  /** Draws the panel again after a change made elsewhere (settings, active cell). */
  refresh(): void;
  /** The active cell's set, given once the grid exists. */
  setWindowScope(scope: WindowScope): void;
}

const noPanel: IndicatorPanel = {
  open: () => undefined,
  close: () => undefined,
  isOpen: () => false,
  refresh: () => undefined,
  setWindowScope: () => undefined,
};

export function createIndicatorPanel(deps: IndicatorPanelDeps): IndicatorPanel {
  const { doc, win } = deps;
  const panelEl = doc.getElementById('indicator-panel');
  const maskEl = doc.getElementById('indicator-mask');
  if (!panelEl || !maskEl) return noPanel;
  const ui = buildPanel(doc, panelEl, maskEl);
  // The renderer reads the model it is handed to; it is first called after this statement.
  const view = panelRenderer(doc, ui, () => model);
  const model: IndicatorPanelModel = createIndicatorPanelModel({
    timers: deps.timers,
    getGlobalSet: deps.getGlobalSet,
    setGlobalSet: deps.setGlobalSet,
    render: view,
  });
  const isOpen = (): boolean => !ui.panel.hidden;
  let returnFocus: HTMLElement | null = null;

  function open(key?: string): void {
    if (!isOpen()) {
      deps.closeOthers();
      const active = doc.activeElement;
      returnFocus = active instanceof HTMLElement && active !== doc.body ? active : null;
    }
    model.prepareOpen(key);
    ui.mask.hidden = false;
    ui.panel.hidden = false;
    view.all();
    if (win.matchMedia('(pointer: fine)').matches) {
      ui.search.focus({ preventScroll: true });
      ui.search.select();
    } else ui.panel.focus({ preventScroll: true });
  }

  function close(): void {
    if (!isOpen()) return;
    model.close();
    ui.panel.hidden = true;
    ui.mask.hidden = true;
    ui.search.value = '';
    // Back to the control that opened the panel, when it is still on screen.
    if (returnFocus?.isConnected && returnFocus.getClientRects().length > 0)
      returnFocus.focus({ preventScroll: true });
    returnFocus = null;
  }

  function refresh(): void {
    if (!isOpen() || model.saving()) return;
    if (!ui.editor.contains(doc.activeElement)) model.ensureSelection();
    view.scope();
    view.list();
    if (!ui.editor.contains(doc.activeElement)) view.editor();
  }

  wireFrame(ui, model, close);
  wireList(ui, model);
  wireEditor(ui, model, isOpen);
  win.addEventListener('resize', () => {
    if (isOpen()) view.list();
  });
  const button = doc.getElementById('indicator-btn');
  if (button instanceof HTMLButtonElement) {
    button.disabled = false;
    button.addEventListener('click', () => open());
  }

  return { open, close, isOpen, refresh, setWindowScope: model.setWindowScope };
}

/** Draws the panel's parts from the model's state. */
function panelRenderer(doc: Document, ui: PanelElements, model: () => IndicatorPanelModel) {
  function scope(): void {
    const option = ui.scope.options[1];
    if (option) {
      const label = model().windowLabel();
      option.disabled = !model().canReadWindow();
      option.textContent = label ? `当前窗口 · ${label}` : '当前窗口';
    }
    ui.scope.value = model().scope();
    ui.useGlobal.hidden = !model().canResetWindow();
    ui.hint.textContent = model().windowWritable() ? WINDOW_HINT : GLOBAL_HINT;
    const notice = model().sessionNotice();
    ui.sessionNotice.textContent = notice;
    ui.sessionNotice.hidden = notice === '';
  }

  const editedEntry = (key: string | null | undefined) =>
    key ? findEntry(model().currentSet(), key) : undefined;

  function list(): void {
    const searching = model().search().trim() !== '';
    replaceKeepingFocus(ui.list, listChildren(doc, model().list(), model().selected(), searching));
    const config = editedEntry(ui.editor.dataset.key);
    if (config) refreshOutputLabels(ui.editor, config);
  }

  function editor(): void {
    const config = editedEntry(model().selected());
    const children =
      config && findIndicator(config.key)
        ? entryEditor(doc, config)
        : [emptyEditor(doc, model().windowWritable())];
    ui.editor.dataset.key = config?.key ?? '';
    replaceKeepingFocus(ui.editor, children);
  }

  return {
    scope,
    list,
    editor,
    all(): void {
      scope();
      list();
      editor();
    },
    note(text: string): void {
      ui.note.textContent = text;
      ui.note.hidden = text === '';
    },
  };
}

function wireFrame(ui: PanelElements, model: IndicatorPanelModel, close: () => void): void {
  ui.close.addEventListener('click', close);
  ui.mask.addEventListener('click', close);
  ui.panel.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.isComposing) return;
    event.preventDefault();
    event.stopPropagation();
    close();
  });
  ui.scope.addEventListener('change', () =>
    model.chooseScope(ui.scope.value === 'window' ? 'window' : 'global'),
  );
  ui.useGlobal.addEventListener('click', () => model.useGlobal());
  ui.search.addEventListener('input', () => model.setSearch(ui.search.value));
  ui.search.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      model.addFirstMatch();
    } else if (event.key === 'ArrowDown') {
      event.preventDefault();
      ui.list.querySelector<HTMLElement>('.ind-main')?.focus();
    }
  });
}

function rowKey(target: EventTarget | null): { row: HTMLElement; key: string } | null {
  const row = (target as HTMLElement | null)?.closest<HTMLElement>('.ind-row');
  return row?.dataset.key ? { row, key: row.dataset.key } : null;
}

function wireList(ui: PanelElements, model: IndicatorPanelModel): void {
  ui.list.addEventListener('click', (event) => {
    const target = event.target as HTMLElement;
    const hit = rowKey(target);
    if (!hit) return;
    if (target.closest('.ind-eye')) model.toggleVisible(hit.key);
    else if (target.closest('.ind-main')) {
      if (hit.row.classList.contains('is-added')) model.select(hit.key);
      else model.add(hit.key);
    }
  });
  // Up and down walk the rows; up from the first goes back to the search.
  ui.list.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const buttons = [...ui.list.querySelectorAll<HTMLElement>('.ind-main')];
    const at = buttons.indexOf(event.target as HTMLElement);
    if (at < 0) return;
    event.preventDefault();
    const next = at + (event.key === 'ArrowDown' ? 1 : -1);
    if (next < 0) ui.search.focus();
    else buttons[Math.min(next, buttons.length - 1)]?.focus();
  });
}

function paramTarget(ui: PanelElements, target: EventTarget | null) {
  const input = target as HTMLInputElement | null;
  if (!input?.classList?.contains('ind-param-input')) return null;
  const key = ui.editor.dataset.key ?? '';
  const index = Number(input.dataset.index);
  const param = findIndicator(key)?.params[index];
  return param ? { input, key, index, param } : null;
}

function showParamNote(input: HTMLInputElement, text: string, invalid: boolean): void {
  const note = input.parentElement?.querySelector('.ind-param-note');
  if (note) note.textContent = text;
  input.toggleAttribute('aria-invalid', invalid);
  input.closest('.ind-param')?.classList.toggle('is-invalid', invalid);
}

function wireEditor(ui: PanelElements, model: IndicatorPanelModel, isOpen: () => boolean): void {
  const storedParam = (key: string, index: number) =>
    findEntry(model.currentSet(), key)?.params[index];

  ui.editor.addEventListener('input', (event) => {
    const field = paramTarget(ui, event.target);
    if (field) {
      const reading = readParamText(field.param, field.input.value);
      if (reading.value === undefined) model.dropEdit(field.key, `param:${field.index}`);
      else model.stageEdit(field.key, { kind: 'param', index: field.index, value: reading.value });
      showParamNote(field.input, reading.message, reading.value === undefined);
      return;
    }
    const picker = event.target as HTMLInputElement;
    if (!picker.classList.contains('ind-color-input')) return;
    const code = picker.closest('.ind-color-row')?.querySelector('.ind-color-code');
    if (code) code.textContent = picker.value.toUpperCase();
    const key = ui.editor.dataset.key ?? '';
    model.stageEdit(key, {
      kind: 'color',
      index: Number(picker.dataset.index),
      value: picker.value,
    });
  });

  // Leaving a field: a number is written now and the field shows what the set stored;
  // anything else is dropped and the stored value comes back.
  ui.editor.addEventListener('focusout', (event) => {
    const field = paramTarget(ui, event.target);
    if (!field || !field.input.isConnected || !isOpen()) return;
    const reading = readParamText(field.param, field.input.value);
    if (reading.value === undefined) {
      model.dropEdit(field.key, `param:${field.index}`);
    } else model.stageEdit(field.key, { kind: 'param', index: field.index, value: reading.value });
    model.flush();
    const stored = storedParam(field.key, field.index);
    if (stored === undefined) return;
    const restored = reading.value === undefined;
    if (restored || String(stored) !== field.input.value) field.input.value = String(stored);
    field.input.setAttribute('aria-valuenow', String(stored));
    showParamNote(field.input, restored ? restoredMessage(stored) : reading.message, false);
  });

  ui.editor.addEventListener('keydown', (event) => {
    const field = paramTarget(ui, event.target);
    if (!field || event.isComposing) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      field.input.blur();
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      const current = storedParam(field.key, field.index) ?? field.param.default;
      const value = steppedValue(field.param, field.input.value, current, event.key === 'ArrowUp');
      field.input.value = String(value);
      model.stageEdit(field.key, { kind: 'param', index: field.index, value });
      showParamNote(field.input, '', false);
    }
  });

  ui.editor.addEventListener('change', (event) => {
    const target = event.target as HTMLInputElement;
    const key = ui.editor.dataset.key ?? '';
    if (target.classList.contains('ind-color-input')) model.flush();
    else if (target.classList.contains('ind-visible')) model.setVisible(key, target.checked);
  });

  ui.editor.addEventListener('click', (event) => {
    const action = (event.target as HTMLElement).closest<HTMLElement>('[data-action]')?.dataset
      .action;
    const key = ui.editor.dataset.key ?? '';
    if (action === 'reset') model.resetEntry(key);
    else if (action === 'remove') model.remove(key);
  });
}

/** The window scope of the grid's active cell, whichever cell that is at the time of the call. */
export function activeCellScope(grid: Grid): WindowScope {
  return {
    getWindowSet: () => grid.indicatorSetFor(grid.activeSlot()),
    setWindowSet: (set) => grid.setWindowSet(grid.activeSlot(), set),
    resetWindowSet: () => grid.resetWindowSet(grid.activeSlot()),
    getWindowLabel() {
      const cell = grid.activeCell();
      return cell ? `${cell.state.ticker} ${cell.state.name}`.trim() : '';
    },
    showsSessionView: () => isSessionPeriodKey(grid.activeCell()?.state.period),
  };
}
