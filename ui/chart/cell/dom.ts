// The cell's elements: the skeleton the grid (and the development page) builds, and the
// thin writer that puts the controller's texts and states into it and reports clicks.
import { RANGE_KEYS, DEFAULT_RANGE } from './navigation';
import { CHART_TYPES, type ChartTypeKey } from '../styles';
import type {
  AxisDragHandlers,
  BadgeView,
  BarFieldsView,
  CellView,
  CellViewHandlers,
  ComparisonChip,
  HeaderView,
  LegendEntry,
  NavState,
  PriceAxisMode,
  SessionView,
  StreamMode,
} from './types';

type ElementPlan = [tag: string, className: string, text?: string, attrs?: Record<string, string>];

function make(doc: Document, [tag, className, text, attrs]: ElementPlan): HTMLElement {
  const el = doc.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  for (const [name, value] of Object.entries(attrs ?? {})) el.setAttribute(name, value);
  return el;
}

function group(
  doc: Document,
  plan: ElementPlan,
  children: (HTMLElement | ElementPlan)[],
): HTMLElement {
  const el = make(doc, plan);
  for (const child of children) el.append(Array.isArray(child) ? make(doc, child) : child);
  return el;
}

function labelled(doc: Document, label: string, className: string, title: string): HTMLElement {
  return group(
    doc,
    ['span', 'hud-field'],
    [
      ['span', 'hud-field-label', label],
      ['span', className, '--', { title }],
    ],
  );
}

function buildChartTypeMenu(doc: Document): HTMLElement {
  return group(
    doc,
    ['div', 'chart-type-menu', undefined, { role: 'menu', hidden: '' }],
    CHART_TYPES.map((type) => [
      'button',
      'chart-type-option',
      type.label,
      {
        type: 'button',
        role: 'menuitemradio',
        'data-chart-type': type.key,
        'aria-checked': 'false',
      },
    ]),
  );
}

function buildHud(doc: Document): HTMLElement {
  const menu = buildChartTypeMenu(doc);
  return group(
    doc,
    ['div', 'cell-hud'],
    [
      group(
        doc,
        ['div', 'hud-row hud-title'],
        [
          ['span', 'hud-code', '----'],
          ['span', 'hud-name', ''],
          ['span', 'chart-exchange', '--'],
          ['span', 'hud-pct flat', '--', { title: '当日涨跌幅' }],
          [
            'span',
            'hud-session',
            '',
            { 'data-state': 'closed', title: '休市', 'aria-label': '休市' },
          ],
          ['span', 'hud-quality', '连接中', { 'data-state': 'connecting', title: '行情状态' }],
          ['span', 'hud-spacer'],
          ['span', 'chart-period', '--'],
          group(
            doc,
            ['span', 'chart-type'],
            [
              group(
                doc,
                [
                  'button',
                  'chart-type-trigger',
                  undefined,
                  {
                    type: 'button',
                    'aria-haspopup': 'menu',
                    'aria-expanded': 'false',
                    title: '图表类型',
                  },
                ],
                [['span', 'chart-type-label', 'K 线']],
              ),
              menu,
            ],
          ),
          ['button', 'cell-max', '⤢', { type: 'button', title: '全屏当前窗口' }],
        ],
      ),
      group(
        doc,
        ['div', 'hud-row hud-bar'],
        [
          labelled(doc, '开', 'hud-open', '开盘'),
          labelled(doc, '高', 'hud-high', '最高'),
          labelled(doc, '低', 'hud-low', '最低'),
          labelled(doc, '收', 'hud-price', '最新价'),
          ['span', 'hud-change flat', '--', { title: '本根 K 线变化' }],
          ['span', 'hud-bar-pct flat', '--'],
          ['span', 'hud-spacer'],
          ['span', 'chart-source', '数据源 --'],
          ['span', 'chart-updated', '等待更新'],
        ],
      ),
      make(doc, ['div', 'chart-compare-legend', undefined, { hidden: '' }]),
    ],
  );
}

function buildBody(doc: Document): HTMLElement {
  return group(
    doc,
    ['div', 'cell-body'],
    [
      ['div', 'cell-chart'],
      ['div', 'hud-legend', undefined, { hidden: '' }],
      group(
        doc,
        ['div', 'chart-nav'],
        [
          [
            'button',
            'chart-nav-older',
            '‹',
            { type: 'button', title: '向历史方向滚动', 'aria-label': '向历史方向滚动' },
          ],
          [
            'button',
            'chart-nav-newer',
            '›',
            { type: 'button', title: '向最新方向滚动', 'aria-label': '向最新方向滚动' },
          ],
          [
            'button',
            'chart-nav-latest',
            '⇥',
            { type: 'button', title: '回到最新行情', 'aria-label': '回到最新行情' },
          ],
        ],
      ),
      ['div', 'chart-edge-hint', '已到最新 · 向右拖动查看历史', { hidden: '' }],
    ],
  );
}

function buildRangebar(doc: Document): HTMLElement {
  return group(
    doc,
    ['div', 'chart-rangebar'],
    [
      ...RANGE_KEYS.map(
        (key): ElementPlan => [
          'button',
          key === DEFAULT_RANGE ? 'range-preset active' : 'range-preset',
          key,
          { type: 'button', 'data-range': key, 'aria-pressed': String(key === DEFAULT_RANGE) },
        ],
      ),
      ['span', 'hud-spacer'],
      ['span', 'range-zone', 'UTC+8', { title: 'A 股交易时间' }],
      ['button', 'range-adjust', '前复权', { type: 'button', title: '切换复权方式' }],
      ['button', 'range-go', '定位最新', { type: 'button', title: '回到最新行情' }],
    ],
  );
}

/** The empty cell: header, chart area, navigation, range bar and error line. */
export function buildCellElement(doc: Document, index = 0): HTMLElement {
  return group(
    doc,
    ['div', 'cell', undefined, { 'data-index': String(index), 'data-price-axis': 'auto' }],
    [buildHud(doc), buildBody(doc), buildRangebar(doc), ['div', 'cell-error', '', { hidden: '' }]],
  );
}

const STATE_CLASSES = ['up', 'down', 'flat'];

// The writers below touch the page only where a value changes: a poll or a tick that
// changes nothing must not cost a style recalculation, a layout or a paint.
function toggleClass(el: Element | null, name: string, on: boolean): void {
  if (el && el.classList.contains(name) !== on) el.classList.toggle(name, on);
}

function setStateClass(el: Element | null, state: string): void {
  for (const name of STATE_CLASSES) toggleClass(el, name, name === state);
  if (state && !STATE_CLASSES.includes(state)) toggleClass(el, state, true);
}

function setAttr(el: Element | null, name: string, value: string): void {
  if (el && el.getAttribute(name) !== value) el.setAttribute(name, value);
}

function setHidden(el: HTMLElement | null, hidden: boolean): void {
  if (el && el.hidden !== hidden) el.hidden = hidden;
}

function setData(el: HTMLElement | null, key: string, value: string): void {
  if (el && el.dataset[key] !== value) el.dataset[key] = value;
}

function setTitle(el: HTMLElement | null, value: string): void {
  if (el && el.title !== value) el.title = value;
}

function legendItem(doc: Document, entry: LegendEntry): HTMLElement {
  const item = doc.createElement('span');
  item.className = 'hud-legend-item';
  const swatch = doc.createElement('i');
  swatch.className = 'hud-legend-swatch';
  swatch.style.background = entry.color;
  const label = doc.createElement('span');
  label.className = 'hud-legend-label';
  label.textContent = entry.label;
  const value = doc.createElement('b');
  value.textContent = entry.value;
  item.append(swatch, label, value);
  return item;
}

function comparisonChip(doc: Document, chip: ComparisonChip): HTMLElement {
  const item = doc.createElement('span');
  item.className = 'chart-compare-chip';
  item.style.setProperty('--chip-color', chip.color);
  item.title = `${chip.ticker} ${chip.name} · 相对对比起点`;
  const ticker = doc.createElement('b');
  ticker.textContent = chip.ticker;
  const name = doc.createElement('span');
  name.textContent = chip.name;
  const change = doc.createElement('span');
  change.className = `chart-compare-change ${chip.changeClass}`.trim();
  change.textContent = chip.text;
  item.append(ticker, name, change);
  return item;
}

type ButtonHandler = 'errorClick' | 'menuTrigger' | 'navOlder' | 'navNewer' | 'navLatest';

/** The cell's own buttons by their class, and what a click on each reports. */
const BUTTONS: readonly [string, ButtonHandler][] = [
  ['.cell-error', 'errorClick'],
  ['.chart-type-trigger', 'menuTrigger'],
  ['.chart-nav-older', 'navOlder'],
  ['.chart-nav-newer', 'navNewer'],
  ['.chart-nav-latest', 'navLatest'],
];

function reportClick(target: HTMLElement | null, handlers: CellViewHandlers): void {
  const option = target?.closest<HTMLElement>('[data-chart-type]');
  if (option?.dataset.chartType) return handlers.menuChoose(option.dataset.chartType);
  const button = BUTTONS.find(([selector]) => target?.closest(selector));
  if (button) handlers[button[1]]();
}

/** Reports the user's clicks and pointer moves on the cell's own elements. */
function wireCell(el: HTMLElement, handlers: CellViewHandlers): () => void {
  const doc = el.ownerDocument;
  const onClick = (event: MouseEvent) => reportClick(event.target as HTMLElement | null, handlers);
  const onOutside = (event: MouseEvent) => {
    if (!el.contains(event.target as Node)) handlers.outsideClick();
  };
  const onMove = (event: PointerEvent) => {
    const box = el.getBoundingClientRect();
    handlers.pointer({ x: event.clientX - box.left, y: event.clientY - box.top });
  };
  const onLeave = () => handlers.pointer(null);
  el.addEventListener('click', onClick);
  el.addEventListener('pointermove', onMove);
  el.addEventListener('pointerleave', onLeave);
  doc.addEventListener('click', onOutside, true);
  return () => {
    el.removeEventListener('click', onClick);
    el.removeEventListener('pointermove', onMove);
    el.removeEventListener('pointerleave', onLeave);
    doc.removeEventListener('click', onOutside, true);
  };
}

function wireAxisDrag(targetInput: unknown, handlers: AxisDragHandlers): () => void {
  const target = targetInput as HTMLElement | null;
  if (!target?.addEventListener) return () => {};
  const win = target.ownerDocument.defaultView ?? globalThis;
  const down = (event: PointerEvent) =>
    handlers.down(event.clientY, event.button, event.pointerType);
  const up = (event: PointerEvent) => handlers.up(event.clientY);
  const cancel = () => handlers.cancel();
  // Captured, so the axis flag is off before the chart starts its own drag.
  target.addEventListener('pointerdown', down, true);
  win.addEventListener('pointerup', up, true);
  win.addEventListener('pointercancel', cancel, true);
  return () => {
    target.removeEventListener('pointerdown', down, true);
    win.removeEventListener('pointerup', up, true);
    win.removeEventListener('pointercancel', cancel, true);
  };
}

function renderNav(el: HTMLElement, state: NavState): void {
  const setDisabled = (name: string, disabled: boolean) => {
    const button = el.querySelector<HTMLButtonElement>(`.${name}`);
    if (button && button.disabled !== disabled) button.disabled = disabled;
  };
  setDisabled('chart-nav-older', state.atStart);
  setDisabled('chart-nav-newer', state.atLatest);
  setDisabled('chart-nav-latest', state.atLatest);
  toggleClass(el, 'at-history-start', state.atStart);
  toggleClass(el, 'at-latest', state.atLatest);
  setHidden(el.querySelector<HTMLElement>('.chart-edge-hint'), !state.atLatest);
}

function renderChartTypeMenu(el: HTMLElement, current: ChartTypeKey, open: boolean): void {
  setHidden(el.querySelector<HTMLElement>('.chart-type-menu'), !open);
  setAttr(el.querySelector('.chart-type-trigger'), 'aria-expanded', String(open));
  el.querySelectorAll<HTMLElement>('[data-chart-type]').forEach((button) => {
    const active = button.dataset.chartType === current;
    toggleClass(button, 'active', active);
    setAttr(button, 'aria-checked', String(active));
  });
}

/**
 * A tooltip that changes on every poll (the badge names the update time) is written when the
 * pointer or the focus reaches its element, not on every poll of every cell.
 */
function lazyTooltip(): (target: HTMLElement | null, tooltip: string) => void {
  let latest = '';
  let watched: HTMLElement | null = null;
  return (target, tooltip) => {
    latest = tooltip;
    if (target && target !== watched) {
      watched = target;
      const show = () => setTitle(target, latest);
      target.addEventListener('pointerenter', show);
      target.addEventListener('focus', show);
    }
    if (target?.matches(':hover, :focus')) setTitle(target, tooltip);
  };
}

/** The writer over a cell element built by `buildCellElement`. */
export function createCellView(elInput: unknown, chartElInput: unknown): CellView {
  const el = elInput as HTMLElement;
  const chartEl = chartElInput as HTMLElement;
  const find = <T extends HTMLElement = HTMLElement>(selector: string) =>
    el.querySelector<T>(`.${selector}`);
  let shownChips = '[]';
  const badgeTooltip = lazyTooltip();
  const text = (selector: string, value: string) => {
    const target = find(selector);
    if (target && target.textContent !== value) target.textContent = value;
  };

  return {
    renderHeader(view: HeaderView) {
      text('hud-code', view.code);
      text('hud-name', view.name);
      text('chart-period', view.periodLabel);
      toggleClass(el, 'session-view', view.sessionView);
      text('chart-type-label', view.chartTypeLabel);
      text('chart-exchange', view.exchange);
      setTitle(el, view.title);
    },
    renderBarFields(view: BarFieldsView) {
      text('hud-open', view.open);
      text('hud-high', view.high);
      text('hud-low', view.low);
      text('hud-price', view.price);
      text('hud-change', view.change);
      text('hud-bar-pct', view.barPct);
      setStateClass(find('hud-change'), view.changeClass);
      setStateClass(find('hud-bar-pct'), view.changeClass);
    },
    renderDayChange(value, changeClass) {
      text('hud-pct', value);
      setStateClass(find('hud-pct'), changeClass);
    },
    renderBadge(view: BadgeView) {
      const badge = find('hud-quality');
      setData(badge, 'state', view.state);
      text('hud-quality', view.label);
      badgeTooltip(badge, view.tooltip);
      text('chart-source', view.sourceText);
      text('chart-updated', view.updatedText);
    },
    renderSession(view: SessionView) {
      const dot = find('hud-session');
      setData(dot, 'state', view.state);
      setTitle(dot, view.label);
      setAttr(dot, 'aria-label', view.label);
    },
    setError(message: string) {
      const line = find('cell-error');
      text('cell-error', message);
      setHidden(line, message === '');
      setTitle(line, message ? '点击立即重试' : '');
      toggleClass(line, 'clickable', message !== '');
    },
    setStreamMode(mode: StreamMode) {
      setData(el, 'stream', mode);
    },
    renderChartTypeMenu: (current: ChartTypeKey, open: boolean) =>
      renderChartTypeMenu(el, current, open),
    renderRange(key: string) {
      el.querySelectorAll<HTMLElement>('[data-range]').forEach((button) => {
        const active = button.dataset.range === key;
        toggleClass(button, 'active', active);
        setAttr(button, 'aria-pressed', String(active));
      });
    },
    renderNav: (state: NavState) => renderNav(el, state),
    renderLegend(entries: LegendEntry[] | null) {
      const legend = find('hud-legend');
      if (!legend) return;
      setHidden(legend, !entries);
      if (!entries && legend.childElementCount === 0) return;
      legend.replaceChildren(
        ...(entries ?? []).map((entry) => legendItem(el.ownerDocument, entry)),
      );
    },
    renderComparisonChips(chips: ComparisonChip[]) {
      const legend = find('chart-compare-legend');
      if (!legend) return;
      setHidden(legend, chips.length === 0);
      const key = JSON.stringify(chips);
      if (key === shownChips) return;
      shownChips = key;
      legend.replaceChildren(...chips.map((chip) => comparisonChip(el.ownerDocument, chip)));
    },
    setPriceAxisMode(mode: PriceAxisMode) {
      setData(el, 'priceAxis', mode);
    },
    setChartShown(shown: boolean) {
      toggleClass(el, 'chart-waiting', !shown);
    },
    chartSize: () => ({ width: chartEl?.clientWidth ?? 0, height: chartEl?.clientHeight ?? 0 }),
    wire: (handlers: CellViewHandlers) => wireCell(el, handlers),
    wireAxisDrag,
  };
}
