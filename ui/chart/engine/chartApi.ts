// The operations and records the page uses on one chart. They live apart from the chart's
// construction so the modules that build a chart can name them.
import type { SecondTicker } from '../../data/secondTicker';
import type { ExtendTextRequest } from '../styles';
import type {
  ChartBar,
  DataLoader,
  IndicatorCreate,
  IndicatorInstance,
  OverlayCreate,
  OverlayInstance,
  OverlayOverride,
  PaneOptions,
  PeriodRecord,
  SymbolRecord,
  VisibleRange,
  YAxisHandle,
} from './types';
import type { BarSpaceLimit } from './viewport';

export interface ChartOptions {
  locale?: string;
  styles?: object;
  formatter?: {
    formatBigNumber?: (value: string | number) => string;
    formatExtendText?: (request: ExtendTextRequest) => string;
  };
  layout?: { barSpaceLimit?: Partial<BarSpaceLimit> };
  /** What drives the countdown under the last price; the window's ticker when not given. */
  ticker?: SecondTicker;
}

/**
 * The chart as one or more trading sessions on a fixed minute axis (分时, 五日) instead of
 * scrolling candles. Bar i sits in slot i of the sessions; slots past the newest bar are
 * the running day's minutes still to come.
 */
export interface SessionView {
  /** YYYYMMDD of each session shown, oldest first (1 for 分时, up to 5 for 五日). */
  dates: string[];
  /** The close the value axis is centred on and the percent axis measured against; null: no percent axis. */
  baseline: number | null;
}

export type ActionType = 'onCrosshairChange' | 'onVisibleRangeChange';

export interface ChartEngineChart {
  setSymbol(symbol: SymbolRecord): void;
  setPeriod(period: PeriodRecord): void;
  setDataLoader(loader: DataLoader): void;
  resetData(): void;
  getDataList(): ChartBar[];
  setStyles(styles: object): void;
  getLayoutOptions(): { barSpaceLimit: BarSpaceLimit };
  setBarSpace(space: number): void;
  setOffsetRightDistance(distance: number): void;
  scrollToRealTime(duration?: number): void;
  scrollByDistance(distance: number, duration?: number): void;
  scrollToTimestamp(timestamp: number, duration?: number): void;
  getVisibleRange(): VisibleRange;
  resize(): void;
  createIndicator(indicator: IndicatorCreate, stack?: boolean): string | undefined;
  removeIndicator(filter?: { name?: string; id?: string; paneId?: string }): boolean;
  /** Shows an indicator's values with other decimals; nothing is calculated again. */
  setIndicatorPrecision(id: string, precision: number): void;
  getIndicators(): IndicatorInstance[];
  createOverlay(overlay: OverlayCreate): string | undefined;
  getOverlays(filter?: { id?: string; name?: string; paneId?: string }): OverlayInstance[];
  overrideOverlay(override: OverlayOverride): boolean;
  removeOverlay(filter?: { id?: string }): boolean;
  setPaneOptions(options: PaneOptions): void;
  getSize(paneId: string, position?: 'main'): { width: number; height: number } | undefined;
  getDom(paneId: string, position?: 'main'): HTMLElement | undefined;
  getYAxes(paneId: string): YAxisHandle[];
  /**
   * Returns a function that ends the subscription. Crosshair subscribers also get a record
   * without bar or time when the pointer leaves the chart.
   */
  subscribeAction(type: ActionType, callback: (data: unknown) => void): () => void;
  executeAction(
    type: 'onCrosshairChange',
    record: { paneId?: string; timestamp?: number } | null,
  ): void;
  /**
   * Shows the bars on a fixed session axis (no scrolling or zooming), or the candle axis
   * again with null. Over a slot without a bar the crosshair record carries the slot's time
   * and no `kLineData`.
   */
  setSessionView(view: SessionView | null): void;
  /** Draws the last-price label (and its countdown) again, and nothing else, at the next frame. */
  repaintLastPriceLabel(): void;
}

export interface ChartHandle {
  chart: ChartEngineChart;
  destroy(): void;
}
