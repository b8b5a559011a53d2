// The research views on the page: watchlist rows and form, search suggestions, quote
// panel, news list and data window. Only texts, classes and attributes are written here;
// every decision is the controller's (`research.ts`). Missing elements are skipped.

import type { NewsResult } from '../../data/news';
import type { Security } from '../../data/types';
import type { GridCell } from '../cellContract';
import type { QuoteHeader, WatchlistRow } from './quotePanel';
import type { Research, ResearchView } from './research';

const CHANGE_CLASSES = ['up', 'down', 'flat'];

function setText(doc: Document, id: string, text: string): void {
  const node = doc.getElementById(id);
  if (node && node.textContent !== text) node.textContent = text;
}

function setChange(node: Element | null, change: string): void {
  if (!node) return;
  for (const name of CHANGE_CLASSES)
    if (node.classList.contains(name) !== (name === change)) node.classList.toggle(name);
  if (!node.classList.contains(change)) node.classList.add(change);
}

function setNodeText(node: Element | null | undefined, text: string): void {
  if (node && node.textContent !== text) node.textContent = text;
}

function element<K extends keyof HTMLElementTagNameMap>(
  doc: Document,
  tag: K,
  className: string,
  text = '',
): HTMLElementTagNameMap[K] {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text) node.textContent = text;
  return node;
}

/** Only web addresses become links; anything else a service sends stays plain text. */
function safeWebUrl(url: string): string | null {
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? parsed.href : null;
  } catch {
    return null;
  }
}

function rowButton(doc: Document, act: string, text: string, title: string): HTMLButtonElement {
  const node = element(doc, 'button', 'wl-act', text);
  node.type = 'button';
  node.dataset.act = act;
  node.title = title;
  node.setAttribute('aria-label', title);
  return node;
}

function fillWatchlistRow(item: HTMLElement, row: WatchlistRow): void {
  if (item.classList.contains('shown') !== row.shown) item.classList.toggle('shown', row.shown);
  setNodeText(item.querySelector('.wl-name'), row.name);
  const price = item.querySelector('.wl-price');
  const pct = item.querySelector('.wl-pct');
  setNodeText(price, row.price);
  setNodeText(pct, row.pct);
  setChange(price, row.change);
  setChange(pct, row.change);
}

function watchlistRow(doc: Document, row: WatchlistRow): HTMLElement {
  const item = element(doc, 'li', 'wl-row');
  item.dataset.ticker = row.secid;
  item.dataset.code = row.ticker;
  const first = element(doc, 'div', 'wl-line');
  first.append(element(doc, 'span', 'wl-code', row.ticker), element(doc, 'span', 'wl-name'));
  const second = element(doc, 'div', 'wl-line');
  second.append(element(doc, 'span', 'wl-price'), element(doc, 'span', 'wl-pct'));
  const acts = element(doc, 'div', 'wl-acts');
  acts.append(
    rowButton(doc, 'up', '↑', '上移'),
    rowButton(doc, 'down', '↓', '下移'),
    rowButton(doc, 'del', '×', '移出自选'),
  );
  item.append(first, second, acts);
  fillWatchlistRow(item, row);
  return item;
}

function showHeader(doc: Document, header: QuoteHeader): void {
  setText(doc, 'q-code', header.code);
  setText(doc, 'q-market', header.market);
  setText(doc, 'q-name', header.name);
}

function newsItem(doc: Document, item: NewsResult['items'][number]): HTMLElement {
  const row = element(doc, 'li', 'news-item');
  const href = safeWebUrl(item.url);
  if (href) {
    const link = element(doc, 'a', 'news-title', item.title);
    link.href = href;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    link.referrerPolicy = 'no-referrer';
    row.append(link);
  } else {
    row.append(element(doc, 'span', 'news-title', item.title));
  }
  const meta = [item.date, item.tag].filter((part) => part !== '').join(' · ');
  row.append(element(doc, 'span', 'news-meta', meta));
  return row;
}

type SuggestionUpdate = Parameters<ResearchView['renderSuggestions']>[0];

/** The add field's suggestion list: its results, and the one the arrow keys highlight. */
function createSuggestionList(doc: Document) {
  let suggestions: readonly Security[] = [];
  let highlighted = -1;

  function markHighlight(): void {
    const list = doc.getElementById('wl-suggest');
    list?.querySelectorAll<HTMLElement>('[data-index]').forEach((node) => {
      const on = Number(node.dataset.index) === highlighted;
      node.classList.toggle('active', on);
      node.setAttribute('aria-selected', String(on));
    });
  }

  function item(security: Security, index: number): HTMLElement {
    const node = element(doc, 'li', 'wl-suggestion');
    node.dataset.index = String(index);
    node.setAttribute('role', 'option');
    node.append(
      element(doc, 'span', 'wl-code', security.ticker),
      element(doc, 'span', 'wl-name', security.name),
      element(doc, 'span', 'wl-kind', `${security.exchange} · ${security.kind}`),
      rowButton(doc, 'add', '+', '加入自选'),
    );
    return node;
  }

  function render(update: SuggestionUpdate): void {
    const list = doc.getElementById('wl-suggest');
    const input = doc.getElementById('wl-input');
    if (!list) return;
    suggestions = update?.results ?? [];
    highlighted = suggestions.length > 0 ? 0 : -1;
    list.hidden = update === null;
    list.setAttribute('aria-busy', String(update !== null && !update.done));
    input?.setAttribute('aria-expanded', String(update !== null));
    if (!update) {
      list.replaceChildren();
      return;
    }
    const items = update.results.map(item);
    if (update.message) items.push(element(doc, 'li', 'wl-suggest-note', update.message));
    list.replaceChildren(...items);
    markHighlight();
  }

  return {
    render,
    count: () => suggestions.length,
    at: (index: number): Security | undefined => suggestions[index],
    chosen: (): Security | undefined => suggestions[highlighted],
    /** Moves the highlight by a step, round the ends. */
    move(step: number): void {
      highlighted = (highlighted + step + suggestions.length) % suggestions.length;
      markHighlight();
    },
  };
}

/** A click on a watchlist row shows it; its buttons move it or take it off the list. */
function wireWatchlistRows(doc: Document, research: Research): void {
  doc.getElementById('wl-list')?.addEventListener('click', (event) => {
    const row = (event.target as Element).closest<HTMLElement>('.wl-row');
    const ticker = row?.dataset.code;
    const secid = row?.dataset.ticker;
    if (!row || !ticker) return;
    const act = (event.target as Element).closest<HTMLElement>('[data-act]')?.dataset.act;
    const store = research.store();
    if (act === 'up' || act === 'down') store.moveInWatchlist(ticker, act === 'up' ? -1 : 1, secid);
    else if (act === 'del') store.removeFromWatchlist(ticker, secid);
    else void research.switchActiveSymbol(ticker, secid);
  });
}

export function createResearchView(doc: Document): ResearchView & {
  wire(research: Research): void;
} {
  const suggestionList = createSuggestionList(doc);

  const view: ResearchView = {
    renderWatchlist(rows) {
      const list = doc.getElementById('wl-list');
      const empty = doc.getElementById('wl-empty');
      if (empty && empty.hidden !== rows.length > 0) empty.hidden = rows.length > 0;
      if (!list) return;
      // Every poll renders the list; the same securities in the same order keep their rows
      // and only changed texts and classes are written.
      const items = [...list.children] as HTMLElement[];
      const same =
        items.length === rows.length &&
        rows.every(
          (row, i) =>
            items[i]?.dataset.ticker === row.secid && items[i]?.dataset.code === row.ticker,
        );
      if (same) rows.forEach((row, i) => fillWatchlistRow(items[i] as HTMLElement, row));
      else list.replaceChildren(...rows.map((row) => watchlistRow(doc, row)));
    },
    setCount: (count) => setText(doc, 'wl-count', String(count)),
    setTip: (text) => setText(doc, 'wl-tip', text),
    clearInput() {
      const input = doc.getElementById('wl-input') as HTMLInputElement | null;
      if (input) input.value = '';
    },
    renderSuggestions: (update) => suggestionList.render(update),
    resetQuoteHeader(header) {
      showHeader(doc, header);
      for (const id of ['q-price', 'q-change', 'q-pct']) setText(doc, id, '--');
      setChange(doc.getElementById('q-price'), 'flat');
      setChange(doc.getElementById('q-delta'), 'flat');
    },
    renderQuote(texts) {
      showHeader(doc, texts);
      for (const [id, text] of Object.entries(texts.fields)) setText(doc, id, text);
      setChange(doc.getElementById('q-price'), texts.change);
      setChange(doc.getElementById('q-delta'), texts.change);
    },
    showNewsEmpty() {
      view.renderNews({ source: '', items: [] });
    },
    renderNews(result: NewsResult) {
      setText(doc, 'wl-news-source', result.source || '最新');
      const list = doc.getElementById('wl-news-list');
      if (!list) return;
      if (result.items.length === 0) {
        list.replaceChildren(element(doc, 'li', 'news-empty', '该标的暂无资讯'));
        return;
      }
      list.replaceChildren(...result.items.map((item) => newsItem(doc, item)));
    },
    renderDataWindow(texts) {
      setText(doc, 'data-window-symbol', texts.symbol);
      setText(doc, 'data-window-time', texts.time);
      for (const [id, text] of Object.entries(texts.fields ?? {})) setText(doc, id, text);
    },
    cellLabels(cell: GridCell) {
      const root = cell.el instanceof HTMLElement ? cell.el : null;
      return {
        source: root?.querySelector('.chart-source')?.textContent ?? '',
        updated: root?.querySelector('.chart-updated')?.textContent ?? '',
      };
    },
  };

  function wire(research: Research): void {
    const input = doc.getElementById('wl-input') as HTMLInputElement | null;
    wireWatchlistRows(doc, research);
    doc.getElementById('wl-form')?.addEventListener('submit', (event) => {
      event.preventDefault();
      const text = input?.value ?? '';
      const chosen = suggestionList.chosen();
      // Digits are a code to add (and checked as one); any other text opens the chosen result.
      if (!/^\s*\d+\s*$/.test(text) && chosen) research.openSecurity(chosen);
      else void research.addByCode(text);
    });
    input?.addEventListener('input', () => research.searchTyped(input.value));
    input?.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        view.renderSuggestions(null);
        return;
      }
      if ((event.key !== 'ArrowDown' && event.key !== 'ArrowUp') || suggestionList.count() === 0)
        return;
      event.preventDefault();
      suggestionList.move(event.key === 'ArrowDown' ? 1 : -1);
    });
    doc.getElementById('wl-suggest')?.addEventListener('click', (event) => {
      const item = (event.target as Element).closest<HTMLElement>('[data-index]');
      const security = suggestionList.at(Number(item?.dataset.index));
      if (!security) return;
      if ((event.target as Element).closest('[data-act="add"]')) research.addSecurity(security);
      else research.openSecurity(security);
    });
  }

  return { ...view, wire };
}
