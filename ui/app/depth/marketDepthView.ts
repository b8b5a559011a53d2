// The details tab's 五档 rows, 外盘/内盘/委比 and the 逐笔 list on the page. The ten book rows
// are in the page from the start; only their texts, classes and bar widths change.

import type { BookTexts, MarketDepthView, TradeRowTexts } from './marketDepth';

const CHANGE_CLASSES = ['up', 'down', 'flat'] as const;

function setText(node: Element | null | undefined, text: string): void {
  if (node && node.textContent !== text) node.textContent = text;
}

function setChange(node: Element | null | undefined, change: string): void {
  if (!node) return;
  for (const name of CHANGE_CLASSES) node.classList.toggle(name, name === change);
}

function span(doc: Document, className: string, text: string): HTMLSpanElement {
  const node = doc.createElement('span');
  node.className = className;
  node.textContent = text;
  return node;
}

function tradeRow(doc: Document, row: TradeRowTexts): HTMLLIElement {
  const item = doc.createElement('li');
  item.className = 'q-trade';
  const price = span(doc, 'q-trade-price', row.price);
  const side = span(doc, 'q-trade-side', row.side);
  setChange(price, row.change);
  setChange(side, row.sideChange);
  item.append(
    span(doc, 'q-trade-time', row.time),
    price,
    span(doc, 'q-trade-volume', row.volume),
    side,
  );
  return item;
}

export function createMarketDepthView(doc: Document): MarketDepthView {
  return {
    renderBook(texts: BookTexts) {
      const rows = doc.querySelectorAll<HTMLElement>('#q-book .q-book-row');
      texts.rows.forEach((row, index) => {
        const node = rows[index];
        if (!node) return;
        setText(node.querySelector('.q-book-label'), row.label);
        const price = node.querySelector('.q-book-price');
        setText(price, row.price);
        setChange(price, row.change);
        setText(node.querySelector('.q-book-volume'), row.volume);
        const bar = node.querySelector<HTMLElement>('.q-book-bar i');
        if (bar) bar.style.width = `${row.barPercent}%`;
      });
      setText(doc.getElementById('q-outer'), texts.outer);
      setText(doc.getElementById('q-inner'), texts.inner);
      const ratio = doc.getElementById('q-ratio');
      setText(ratio, texts.ratio);
      setChange(ratio, texts.ratioChange);
      const empty = doc.getElementById('q-book-empty');
      if (empty) empty.hidden = !texts.empty;
    },
    renderTrades(rows: readonly TradeRowTexts[]) {
      const list = doc.getElementById('q-trades-list');
      if (!list) return;
      if (rows.length === 0) {
        const empty = doc.createElement('li');
        empty.className = 'q-trades-empty';
        empty.textContent = '暂无数据';
        list.replaceChildren(empty);
        return;
      }
      list.replaceChildren(...rows.map((row) => tradeRow(doc, row)));
    },
  };
}
