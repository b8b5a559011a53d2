// The symbol search dialog: find a security by code, name or pinyin and show it in the active
// cell. The window's key handler opens it with a digit or letter typed outside a text field
// (`openTyped`) and closes it on Escape.

import type { Security } from '../../data/types';
import { overlayKeyHints, overlaySearchHead } from '../page/overlayParts';
import { createSingleTimer, type Timers } from '../../base/timers';
import { securityOptionRow } from './securityText';
import {
  SYMBOL_FILTERS,
  SYMBOL_SEARCH_DELAY_MS,
  createSymbolSearchModel,
  type SymbolSearchModel,
  type SymbolSearchModelDeps,
} from './symbolSearchModel';

const FILTER_LABELS: Record<string, string> = {
  all: '全部',
  指数: '指数',
  ETF: 'ETF',
  股票: '股票',
};

export interface SymbolSearchDialogDeps extends SymbolSearchModelDeps {
  doc: Document;
  timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>;
  /** Runs after the dialog closed when a row is chosen. */
  choose(security: Security): void;
  /** Closes the other panels the dialog would cover. */
  closeOthers(): void;
}

export interface SymbolSearchDialog {
  open(query?: string): void;
  /** Opens with a character typed at the page, the caret after it so typing goes on. */
  openTyped(text: string): void;
  close(): void;
  isOpen(): boolean;
  query(): string;
}

interface DialogElements {
  dialog: HTMLElement;
  mask: HTMLElement;
  input: HTMLInputElement;
  tabs: HTMLElement;
  results: HTMLElement;
  empty: HTMLElement;
  closeButton: HTMLButtonElement;
}

function buildElements(doc: Document, dialog: HTMLElement, mask: HTMLElement): DialogElements {
  dialog.setAttribute('aria-label', '证券搜索');
  const { head, input, closeButton } = overlaySearchHead(
    doc,
    {
      input: 'symbol-search-input',
      close: 'symbol-search-close',
      controls: 'symbol-search-results',
    },
    '搜索代码、名称或拼音',
  );
  const tabs = doc.createElement('div');
  tabs.id = 'symbol-search-tabs';
  tabs.setAttribute('role', 'tablist');
  for (const filter of SYMBOL_FILTERS) {
    const tab = doc.createElement('button');
    tab.type = 'button';
    tab.setAttribute('role', 'tab');
    tab.dataset.symbolFilter = filter;
    tab.textContent = FILTER_LABELS[filter] ?? filter;
    tabs.append(tab);
  }
  const results = doc.createElement('div');
  results.id = 'symbol-search-results';
  results.setAttribute('role', 'listbox');
  const empty = doc.createElement('p');
  empty.id = 'symbol-search-empty';
  empty.className = 'overlay-empty';
  const footer = overlayKeyHints(doc, ['↑ ↓ 选择', 'Enter 切换', 'Esc 关闭']);
  dialog.replaceChildren(head, tabs, results, empty, footer);
  return { dialog, mask, input, tabs, results, empty, closeButton };
}

function symbolResultRow(
  doc: Document,
  security: Security,
  index: number,
  active: boolean,
  on: { hover(): void; choose(): void },
): HTMLElement {
  const row = doc.createElement('button');
  row.type = 'button';
  row.dataset.secid = security.secid;
  row.dataset.index = String(index);
  const code = doc.createElement('span');
  code.className = 'symbol-result-code';
  const parts = {
    row,
    rowClass: 'symbol-result-row',
    code,
    name: doc.createElement('b'),
    marker: '↵',
  };
  return securityOptionRow(doc, security, parts, active, on);
}

function showActiveFilter(tabs: HTMLElement, filter: string): void {
  for (const tab of tabs.querySelectorAll<HTMLElement>('[data-symbol-filter]')) {
    const active = tab.dataset.symbolFilter === filter;
    tab.classList.toggle('active', active);
    tab.setAttribute('aria-selected', String(active));
  }
}

/** Filter tabs, result rows and the empty-list message as the model has them. */
function renderDialog(
  doc: Document,
  ui: DialogElements,
  model: SymbolSearchModel,
  on: { select(index: number): void; choose(security: Security): void },
): void {
  const rows = model.rows();
  const selected = model.selected();
  showActiveFilter(ui.tabs, model.filter());
  ui.results.replaceChildren(
    ...rows.map((security, index) =>
      symbolResultRow(doc, security, index, index === selected, {
        hover() {
          if (model.selected() !== index) on.select(index);
        },
        choose: () => on.choose(security),
      }),
    ),
  );
  ui.empty.hidden = rows.length > 0;
  ui.empty.textContent = rows.length > 0 ? '' : model.message();
}

/** The top bar's read-only field stands for the dialog: a focus, click or submit opens it. */
function wireTopBarField(doc: Document, openFromField: () => void): HTMLElement | null {
  const field = doc.getElementById('symbol-input');
  field?.addEventListener('focus', openFromField);
  field?.addEventListener('click', openFromField);
  doc.getElementById('symbol-form')?.addEventListener('submit', (event) => {
    event.preventDefault();
    openFromField();
  });
  return field;
}

export function createSymbolSearchDialog(deps: SymbolSearchDialogDeps): SymbolSearchDialog | null {
  const { doc } = deps;
  const dialogEl = doc.getElementById('symbol-search-dialog');
  const maskEl = doc.getElementById('symbol-search-mask');
  if (!dialogEl || !maskEl) return null;
  const ui = buildElements(doc, dialogEl, maskEl);
  const model = createSymbolSearchModel(deps);
  const queryDelay = createSingleTimer(deps.timers);

  function render(): void {
    renderDialog(doc, ui, model, {
      select(index) {
        model.select(index);
        render();
      },
      choose,
    });
  }

  const runQuery = (text: string): Promise<void> =>
    model.run(text).then((applied) => {
      if (applied && isOpen()) render();
    });

  const isOpen = (): boolean => !ui.dialog.hidden;

  /** `keepCaret` leaves the typed text unselected so the next keys add to it. */
  function show(query: string, keepCaret: boolean): void {
    deps.closeOthers();
    ui.mask.hidden = false;
    ui.dialog.hidden = false;
    ui.input.value = query;
    model.setFilter('all');
    model.select(0);
    render();
    void runQuery(query);
    ui.input.focus();
    if (keepCaret) ui.input.setSelectionRange(query.length, query.length);
    else ui.input.select();
  }

  const open = (query = ''): void => show(query, false);

  function close(): void {
    queryDelay.cancel();
    model.invalidate();
    const wasOpen = isOpen();
    ui.dialog.hidden = true;
    ui.mask.hidden = true;
    if (!wasOpen) return;
    if (field instanceof HTMLInputElement) field.value = '';
  }

  function choose(security: Security): void {
    close();
    deps.choose(security);
  }

  ui.input.addEventListener('input', () =>
    queryDelay.start(() => void runQuery(ui.input.value), SYMBOL_SEARCH_DELAY_MS),
  );
  ui.input.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      model.move(event.key === 'ArrowDown' ? 1 : -1);
      render();
      ui.results.querySelector('.symbol-result-row.active')?.scrollIntoView({ block: 'nearest' });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      const chosen = model.choiceFor(ui.input.value);
      if (chosen) choose(chosen);
    }
  });
  ui.tabs.addEventListener('click', (event) => {
    const tab = (event.target as HTMLElement | null)?.closest<HTMLElement>('[data-symbol-filter]');
    if (!tab || !model.setFilter(tab.dataset.symbolFilter ?? '')) return;
    render();
    ui.input.focus();
  });
  ui.closeButton.addEventListener('click', close);
  ui.mask.addEventListener('click', close);
  const field = wireTopBarField(doc, () => {
    if (!isOpen()) open();
  });

  return {
    open,
    openTyped: (text) => show(text, true),
    close,
    isOpen,
    query: () => model.lastQuery(),
  };
}
