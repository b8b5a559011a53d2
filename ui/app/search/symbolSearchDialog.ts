// The symbol search dialog: find a security by code, name or pinyin and show it in the active
// cell. The window's key handler opens it with a digit or letter typed outside a text field
// (`openTyped`) and closes it on Escape.

import type { Security } from '../../data/types';
import { overlayKeyHints, overlaySearchHead } from '../page/overlayParts';
import type { Timers } from '../timers';
import { securityDetailLine } from './securityText';
import {
  SYMBOL_FILTERS,
  SYMBOL_SEARCH_DELAY_MS,
  createSymbolSearchModel,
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

export function createSymbolSearchDialog(deps: SymbolSearchDialogDeps): SymbolSearchDialog | null {
  const { doc } = deps;
  const dialogEl = doc.getElementById('symbol-search-dialog');
  const maskEl = doc.getElementById('symbol-search-mask');
  if (!dialogEl || !maskEl) return null;
  const ui = buildElements(doc, dialogEl, maskEl);
  const model = createSymbolSearchModel(deps);
  let timer: unknown = null;

  function cancelTimer(): void {
    if (timer !== null) deps.timers.clearTimeout(timer);
    timer = null;
  }

  function resultRow(security: Security, index: number, selected: number): HTMLElement {
    const row = doc.createElement('button');
    row.type = 'button';
    row.className = index === selected ? 'symbol-result-row active' : 'symbol-result-row';
    row.setAttribute('role', 'option');
    row.setAttribute('aria-selected', String(index === selected));
    row.dataset.secid = security.secid;
    row.dataset.index = String(index);
    const code = doc.createElement('span');
    code.className = 'symbol-result-code';
    code.textContent = security.ticker;
    const name = doc.createElement('b');
    name.textContent = security.name || security.ticker;
    const meta = doc.createElement('small');
    meta.textContent = securityDetailLine(security);
    const marker = doc.createElement('i');
    marker.textContent = '↵';
    row.append(code, name, meta, marker);
    row.addEventListener('mouseenter', () => {
      if (model.selected() === index) return;
      model.select(index);
      render();
    });
    row.addEventListener('click', () => choose(security));
    return row;
  }

  function render(): void {
    const rows = model.rows();
    const selected = model.selected();
    for (const tab of ui.tabs.querySelectorAll<HTMLElement>('[data-symbol-filter]')) {
      const active = tab.dataset.symbolFilter === model.filter();
      tab.classList.toggle('active', active);
      tab.setAttribute('aria-selected', String(active));
    }
    ui.results.replaceChildren(...rows.map((security, i) => resultRow(security, i, selected)));
    ui.empty.hidden = rows.length > 0;
    ui.empty.textContent = rows.length > 0 ? '' : model.message();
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
    cancelTimer();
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

  function scrollSelectedIntoView(): void {
    ui.results.querySelector('.symbol-result-row.active')?.scrollIntoView({ block: 'nearest' });
  }

  ui.input.addEventListener('input', () => {
    cancelTimer();
    timer = deps.timers.setTimeout(() => {
      timer = null;
      void runQuery(ui.input.value);
    }, SYMBOL_SEARCH_DELAY_MS);
  });
  ui.input.addEventListener('keydown', (event) => {
    if (event.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      model.move(event.key === 'ArrowDown' ? 1 : -1);
      render();
      scrollSelectedIntoView();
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

  // The top bar's read-only field stands for the dialog.
  const field = doc.getElementById('symbol-input');
  const openFromField = (): void => {
    if (!isOpen()) open();
  };
  field?.addEventListener('focus', openFromField);
  field?.addEventListener('click', openFromField);
  doc.getElementById('symbol-form')?.addEventListener('submit', (event) => {
    event.preventDefault();
    openFromField();
  });

  return {
    open,
    openTyped: (text) => show(text, true),
    close,
    isOpen,
    query: () => model.lastQuery(),
  };
}
