// The shapes a chart cell works with: the chart operations it calls, its creation
// parameters and dependencies, its public state and the surface it writes its view to.
import type { Timers } from '../../base/timers';
import type { RequestOptions } from '../../data/request';
import type { LiveMode, LiveState, SeriesQuality, SeriesSource } from '../../data/seriesSource';
import type { ResolvedSecurity } from '../../data/source';
import type { Fqt, QuoteSnapshot } from '../../data/types';
import type { Comparison } from '../comparison';
import type { ChartEngineChart, ChartOptions } from '../engine/chartEngine';
import type { IndicatorSet } from '../indicators/catalog';
import type { ViewPeriodKey } from '../periods';
import type { Appearance, ChartTypeKey, SchemeKey } from '../styles';
import type { DrawingHooks } from './drawings';
import type { IntradayPayload } from '../../data/intraday';
import type { IntradayFeed } from '../../data/intradayFeed';

/** The chart operations a cell calls. */
export type CellChart = Pick<
  ChartEngineChart,
  | 'setSymbol'
  | 'setPeriod'
  | 'setSessionView'
  | 'setDataLoader'
  | 'resetData'
  | 'getDataList'
  | 'setStyles'
  | 'getLayoutOptions'
  | 'setBarSpace'
  | 'setOffsetRightDistance'
  | 'scrollToRealTime'
  | 'scrollByDistance'
  | 'scrollToTimestamp'
  | 'getVisibleRange'
  | 'resize'
  | 'createIndicator'
  | 'removeIndicator'
  | 'setIndicatorPrecision'
  | 'getIndicators'
  | 'setPaneOptions'
  | 'getSize'
  | 'getDom'
  | 'getYAxes'
  | 'subscribeAction'
  | 'executeAction'
>;

export interface CellChartHandle {
  chart: CellChart;
  destroy(): void;
}

export type CreateChart = (
  container: HTMLElement,
  options: ChartOptions,
) => CellChartHandle | null | undefined;

export type Connection = 'connecting' | 'live' | 'stale' | 'reconnecting' | 'error';

/** The feed's quality fields, with the two states only a cell knows. */
export interface CellQuality {
  connection: Connection;
  stale: boolean;
  source: string;
  updatedAt: number | string | null;
  cacheAgeMs: number;
}

export type QualityInput = Partial<CellQuality> | (SeriesQuality & { connection?: string });

export type StreamMode = LiveMode;
export type PriceAxisMode = 'auto' | 'drag-ready' | 'manual';

export interface CellState {
  ticker: string;
  secid: string;
  name: string;
  decimal: number;
  period: ViewPeriodKey;
  chartType: ChartTypeKey;
  comparisons: Comparison[];
  fqt: Fqt;
}

export interface SymbolChange {
  ticker: string;
  secid: string;
  name: string;
  decimal: number;
}

export interface Viewport {
  from: number;
  to: number;
  center: number;
}

export interface ChartCellParams {
  index: number;
  el: unknown;
  chartEl: unknown;
  ticker: string;
  secid?: string | null;
  period?: string;
  chartType?: string;
  comparisons?: unknown;
  getIndicatorSet?: () => IndicatorSet | null | undefined;
  onSymbolChange?: (change: SymbolChange) => void;
  onPeriodChange?: (period: ViewPeriodKey) => void;
  onChartTypeChange?: (chartType: ChartTypeKey) => void;
  onCrosshairChange?: (timestamp: number) => void;
  onViewportChange?: (viewport: Viewport) => void;
  onObjectsChange?: () => void;
  onDrawingSelect?: (drawing: unknown) => void;
}

export type CellTimers = Omit<Timers, 'now'>;

/** Where a cell gets its minute lines; without it the session views stay empty. */
export interface IntradaySeam {
  fetchIntraday(
    secid: string,
    days: number,
    options: { priority: 'high' },
  ): Promise<IntradayPayload>;
  feed: Pick<IntradayFeed, 'subscribeIntraday'>;
}

/** The part of the terminal's settings a cell follows. */
export interface CellSettings {
  appearance: Appearance;
  scheme: SchemeKey;
  /** Price adjustment: 0 none, 1 forward, 2 backward. */
  adjust: Fqt;
  /** Automatic refresh of bars. */
  live: boolean;
  pollMs: number;
  /** The default indicators, where the cell has no set of its own. */
  indicators: IndicatorSet;
}

export interface ChartCellDeps {
  createChart: CreateChart;
  /** Where the bars of the cell's series and of its comparisons come from. */
  bars: SeriesSource;
  getQuote: (
    secid: string,
    freshnessMs: number,
    options?: RequestOptions,
  ) => Promise<QuoteSnapshot>;
  resolveSecurity: (ticker: string, secid?: string | null) => Promise<ResolvedSecurity>;
  getSettings: () => CellSettings;
  now?: () => number;
  /** [0, 1): the jitter of the automatic reload. */
  random?: () => number;
  timers?: CellTimers;
  /** Watches an element's size; returns the function that stops watching. */
  observeSize?: (el: unknown, onChange: () => void) => () => void;
  /** The view writer over the cell's elements (the DOM one by default). */
  createView?: (el: unknown, chartEl: unknown) => CellView;
  drawings?: DrawingHooks;
  /** The minute lines of the 分时 and 五日 views. */
  intraday?: IntradaySeam;
  /** Called with the time the first bars of the program arrived. */
  markFirstQuote?: (at: number) => void;
}

export interface BarFieldsView {
  open: string;
  high: string;
  low: string;
  price: string;
  change: string;
  barPct: string;
  changeClass: 'up' | 'down' | 'flat';
}

export interface HeaderView {
  code: string;
  name: string;
  title: string;
  periodLabel: string;
  /** A 分时 or 五日 view, which has no range presets and no history to scroll to. */
  sessionView: boolean;
  chartTypeLabel: string;
  exchange: 'SH' | 'SZ';
}

export interface BadgeView {
  state: string;
  label: string;
  tooltip: string;
  sourceText: string;
  updatedText: string;
}

export interface SessionView {
  state: 'open' | 'break' | 'closed';
  label: string;
}

export interface LegendEntry {
  label: string;
  value: string;
  color: string;
}

export interface ComparisonChip {
  ticker: string;
  name: string;
  color: string;
  text: string;
  changeClass: 'up' | 'down' | 'flat' | '';
}

export interface NavState {
  atStart: boolean;
  atLatest: boolean;
}

/** What the view reports back: user actions on the cell's own elements. */
export interface CellViewHandlers {
  errorClick(): void;
  menuTrigger(): void;
  menuChoose(chartType: string): void;
  outsideClick(): void;
  navOlder(): void;
  navNewer(): void;
  navLatest(): void;
  /** Pointer position relative to the cell's top-left corner, or null when it left. */
  pointer(position: { x: number; y: number } | null): void;
}

export interface AxisDragHandlers {
  down(y: number, button: number, pointerType: string): void;
  up(y: number): void;
  cancel(): void;
}

/** Everything the cell shows goes through here, so the logic runs without a page. */
export interface CellView {
  renderHeader(view: HeaderView): void;
  renderBarFields(view: BarFieldsView): void;
  renderDayChange(text: string, changeClass: 'up' | 'down' | 'flat'): void;
  renderBadge(view: BadgeView): void;
  renderSession(view: SessionView): void;
  setError(text: string): void;
  setStreamMode(mode: StreamMode): void;
  renderChartTypeMenu(current: ChartTypeKey, open: boolean): void;
  renderRange(key: string): void;
  renderNav(state: NavState): void;
  renderLegend(entries: LegendEntry[] | null): void;
  renderComparisonChips(chips: ComparisonChip[]): void;
  setPriceAxisMode(mode: PriceAxisMode): void;
  /** The chart area stays blank until the chart has its first answer (bars or a failure). */
  setChartShown(shown: boolean): void;
  chartSize(): { width: number; height: number };
  wire(handlers: CellViewHandlers): () => void;
  wireAxisDrag(target: unknown, handlers: AxisDragHandlers): () => void;
}

export interface IndicatorListing {
  id: string;
  name: string;
  paneId: string;
  visible: boolean;
}

export interface ChartCell {
  readonly index: number;
  readonly el: unknown;
  readonly chartEl: unknown;
  readonly state: CellState;
  readonly chart: CellChart | null;
  setSymbol(ticker: string, secid?: string | null): Promise<void>;
  setPeriod(period: string): void;
  setAdjust(fqt: number): void;
  setChartType(chartType: string): boolean;
  applySettings(): void;
  refreshIndicators(): void;
  getQuality(): CellQuality;
  getStreamState(): LiveState;
  listIndicators(): IndicatorListing[];
  setComparisons(list: unknown): Comparison[];
  getComparisons(): Comparison[];
  setRange(key: string, options?: { silent?: boolean }): boolean;
  goToLatest(): boolean;
  scrollOlder(): void;
  scrollNewer(): void;
  resize(options?: { resetView?: boolean }): void;
  syncCrosshair(timestamp: number): void;
  syncTime(timestamp: number): void;
  syncVisibleRange(from: number, to: number): void;
  destroy(): void;
}
