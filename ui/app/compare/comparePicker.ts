// The compare tab of the context sidebar: the active cell's comparisons, and a search that
// adds up to three more securities to it. Only the answer of the latest search is shown.

import { MAX_COMPARISONS, securityKey, type Comparison } from '../../chart/comparison';
import type { Security } from '../../data/types';
import { securityOptionRow } from '../search/securityText';

export const COMPARE_SEARCH_DELAY_MS = 140;
const SEARCH_LIMIT = 16;
const RECENT_LIMIT = 12;

export interface ComparePrimary {
  ticker: string;
  secid: string;
  name: string;
}

export interface ComparePickerState {
  primary: ComparePrimary | null;
  symbols: Comparison[];
}

export interface ComparePickerDeps {
  doc: Document;
  container: HTMLElement;
  searchSecurities(text: string, limit: number): Promise<Security[]>;
  listRecentSymbols(limit: number): Security[];
  add(record: Security): Promise<void>;
  remove(comparison: Comparison): void;
  /** Whether the sidebar currently shows the compare tab. */
  isCurrentTab(): boolean;
  schedule(callback: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
}

export interface ComparePicker {
  setState(state: ComparePickerState): void;
  open(state: ComparePickerState): void;
  close(): void;
}

interface PickerElements {
  scope: HTMLElement;
  count: HTMLElement;
  input: HTMLInputElement;
  selected: HTMLElement;
  results: HTMLElement;
  empty: HTMLElement;
}

function buildElements(doc: Document, container: HTMLElement): PickerElements {
  const make = <K extends keyof HTMLElementTagNameMap>(
    tag: K,
    id: string,
  ): HTMLElementTagNameMap[K] => {
    const node = doc.createElement(tag);
    node.id = id;
    return node;
  };
  const head = doc.createElement('div');
  head.className = 'compare-head';
  const scope = make('span', 'compare-scope');
  const count = make('span', 'compare-count');
  head.append(scope, count);
  const input = make('input', 'compare-search-input');
  input.type = 'search';
  input.placeholder = '搜索代码、名称、拼音';
  input.setAttribute('aria-label', '添加对比标的');
  input.setAttribute('role', 'combobox');
  input.setAttribute('aria-controls', 'compare-results');
  const selected = make('ul', 'compare-selected');
  const results = make('ul', 'compare-results');
  results.setAttribute('role', 'listbox');
  const empty = make('p', 'compare-empty');
  container.replaceChildren(head, selected, input, results, empty);
  return { scope, count, input, selected, results, empty };
}

function selectedRow(doc: Document, comparison: Comparison, onRemove: () => void): HTMLElement {
  const row = doc.createElement('li');
  row.className = 'compare-selected-row';
  row.style.setProperty('--compare-colour', comparison.color);
  const ticker = doc.createElement('b');
  ticker.textContent = comparison.ticker;
  const name = doc.createElement('small');
  name.textContent = comparison.name || comparison.secid || '';
  const remove = doc.createElement('button');
  remove.type = 'button';
  remove.textContent = '×';
  remove.title = `移除 ${comparison.ticker}`;
  remove.setAttribute('aria-label', `移除 ${comparison.ticker}`);
  remove.addEventListener('click', onRemove);
  row.append(ticker, name, remove);
  return row;
}

function resultRow(
  doc: Document,
  security: Security,
  active: boolean,
  on: { hover(): void; choose(): void },
): HTMLElement {
  const parts = {
    row: doc.createElement('li'),
    rowClass: 'compare-result-row',
    code: doc.createElement('b'),
    name: doc.createElement('span'),
    marker: '+',
  };
  return securityOptionRow(doc, security, parts, active, on);
}

/** Arrow keys move through the results; Enter takes a typed code's row or the highlighted one. */
function wireResultKeys(input: HTMLInputElement, on: { move(step: number): void; enter(): void }) {
  input.addEventListener('keydown', (event) => {
    // Enter and the arrows belong to the input method while it is composing (pinyin).
    if (event.isComposing) return;
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      on.move(event.key === 'ArrowDown' ? 1 : -1);
    } else if (event.key === 'Enter') {
      event.preventDefault();
      on.enter();
    }
  });
}

/**
 * The search behind the input, a short delay after typing: recent symbols for an empty
 * text, otherwise the answer of the latest request only, shown with its message.
 */
function createPickerSearch(
  deps: ComparePickerDeps,
  input: HTMLInputElement,
  show: (list: readonly Security[], message: string) => void,
) {
  let requestNumber = 0;
  let timer: unknown = null;

  async function run(): Promise<void> {
    const number = (requestNumber += 1);
    const text = input.value.trim();
    if (text === '') {
      show(deps.listRecentSymbols(RECENT_LIMIT), '最近使用与自选标的有代码时会显示在这里');
      return;
    }
    try {
      const found = await deps.searchSecurities(text, SEARCH_LIMIT);
      if (number !== requestNumber) return;
      show(found, `没有找到“${text}”`);
    } catch (error) {
      if (number !== requestNumber) return;
      show([], (error instanceof Error && error.message) || '证券搜索暂不可用');
    }
  }

  return {
    run,
    schedule(): void {
      if (timer !== null) deps.cancel(timer);
      timer = deps.schedule(() => {
        timer = null;
        void run();
      }, COMPARE_SEARCH_DELAY_MS);
    },
    /** Stops a pending search and drops the answer of one in flight. */
    cancel(): void {
      if (timer !== null) deps.cancel(timer);
      timer = null;
      requestNumber += 1;
    },
  };
}

export function createComparePicker(deps: ComparePickerDeps): ComparePicker {
  const { doc } = deps;
  const ui = buildElements(doc, deps.container);
  let state: ComparePickerState = { primary: null, symbols: [] };
  let results: Security[] = [];
  let highlighted = 0;
  let message = '输入代码、名称或拼音添加对比标的';
  const search = createPickerSearch(deps, ui.input, (list, text) => {
    results = visible(list);
    message = text;
    highlighted = 0;
    renderResults();
  });

  const full = (): boolean => state.symbols.length >= MAX_COMPARISONS;

  function renderSelected(): void {
    ui.scope.textContent = state.primary
      ? `${state.primary.ticker} ${state.primary.name}`.trim()
      : '当前窗口';
    ui.count.textContent = `${state.symbols.length}/${MAX_COMPARISONS}`;
    ui.selected.replaceChildren(
      ...state.symbols.map((comparison) =>
        selectedRow(doc, comparison, () => deps.remove(comparison)),
      ),
    );
  }

  function renderResults(): void {
    ui.results.replaceChildren(
      ...results.map((security, index) =>
        resultRow(doc, security, index === highlighted, {
          hover() {
            highlighted = index;
            renderResults();
          },
          choose: () => void add(security),
        }),
      ),
    );
    ui.empty.hidden = results.length > 0;
    ui.empty.textContent = full() ? `已达到 ${MAX_COMPARISONS} 个对比标的上限` : message;
  }

  const visible = (list: readonly Security[]): Security[] => {
    const taken = new Set(state.symbols.map(securityKey));
    if (state.primary) taken.add(securityKey(state.primary));
    return list.filter((security) => !taken.has(securityKey(security)));
  };

  async function add(security: Security): Promise<void> {
    if (full()) return;
    await deps.add(security);
    ui.input.value = '';
    await search.run();
    ui.input.focus();
  }

  ui.input.addEventListener('input', search.schedule);
  wireResultKeys(ui.input, {
    move(step) {
      highlighted = Math.max(0, Math.min(results.length - 1, highlighted + step));
      renderResults();
    },
    enter() {
      const text = ui.input.value.trim();
      const chosen = /^\d{6}$/.test(text)
        ? results.find((security) => security.ticker === text)
        : results[highlighted];
      if (chosen) void add(chosen);
    },
  });

  function setState(next: ComparePickerState): void {
    state = { primary: next.primary, symbols: [...next.symbols] };
    renderSelected();
    if (deps.isCurrentTab()) void search.run();
    else renderResults();
  }

  renderSelected();
  renderResults();

  return {
    setState,
    open(next) {
      setState(next);
      ui.input.focus();
      ui.input.select();
    },
    close() {
      search.cancel();
      ui.input.value = '';
    },
  };
}
