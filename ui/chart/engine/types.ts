// The records that pass between the page and the chart engine. Our own shapes: nothing
// outside this folder needs the chart library to speak to a chart.
import type { PeriodRecord } from '../periods';

export type { PeriodRecord };

export interface ChartBar {
  timestamp: number;
  open: number;
  high: number;
  low: number;
  close: number;
  volume?: number;
  turnover?: number;
  /** Running average price since the open (the 分时 views' average line). */
  average?: number;
}

export interface SymbolRecord {
  /** The page passes the security's secid. */
  ticker: string;
  pricePrecision?: number;
  volumePrecision?: number;
}

export interface VisibleRange {
  from: number;
  to: number;
  realFrom: number;
  realTo: number;
}

export interface CrosshairRecord {
  x?: number;
  y?: number;
  paneId?: string;
  dataIndex?: number;
  kLineData?: ChartBar;
  timestamp?: number;
}

export type LoadType = 'init' | 'forward' | 'backward';
export type LoadMore = boolean | { forward?: boolean; backward?: boolean };

export interface GetBarsRequest {
  type: LoadType;
  timestamp: number | null;
  symbol: SymbolRecord;
  period: PeriodRecord;
  callback: (bars: ChartBar[], more?: LoadMore) => void;
}

export interface DataLoader {
  getBars(request: GetBarsRequest): void;
  subscribeBar(request: {
    symbol: SymbolRecord;
    period: PeriodRecord;
    callback: (bar: ChartBar) => void;
  }): void;
  unsubscribeBar(request: { symbol: SymbolRecord; period: PeriodRecord }): void;
}

/** One result record per candle; a missing or non-finite key is a gap. */
export type IndicatorRow = Record<string, number | undefined>;

export interface ChangeColors {
  upColor: string;
  downColor: string;
  noChangeColor: string;
}

export interface FigureStyle {
  color?: string;
  style?: 'fill' | 'stroke' | 'stroke_fill' | 'solid' | 'dashed';
  borderColor?: string;
  size?: number;
}

export interface FigureStyleParams {
  data: { prev: IndicatorRow | null; current: IndicatorRow | null; next: IndicatorRow | null };
  indicator: IndicatorInstance;
  defaultStyles?: { bars: ChangeColors[]; circles: ChangeColors[] };
}

export interface IndicatorFigure {
  key: string;
  title?: string;
  type?: 'line' | 'bar' | 'circle';
  baseValue?: number;
  styles?: (params: FigureStyleParams) => FigureStyle | null;
}

export interface LineStyle {
  color: string;
  size: number;
  style: 'solid' | 'dashed';
  smooth?: boolean;
  dashedValue?: number[];
}

export interface IndicatorTemplate {
  name: string;
  shortName?: string;
  series?: 'price' | 'volume' | 'normal';
  precision?: number;
  calcParams?: number[];
  shouldFormatBigNumber?: boolean;
  shouldOhlc?: boolean;
  minValue?: number;
  figures?: IndicatorFigure[];
  regenerateFigures?: (calcParams: number[]) => IndicatorFigure[];
  calc: (bars: ChartBar[], indicator: IndicatorInstance) => IndicatorRow[];
}

export interface IndicatorCreate {
  name: string;
  calcParams?: number[];
  styles?: { lines?: Partial<LineStyle>[] };
  precision?: number;
  paneId?: string;
  shouldFormatBigNumber?: boolean;
  extendData?: unknown;
  visible?: boolean;
}

export interface IndicatorInstance {
  id: string;
  name: string;
  shortName: string;
  paneId: string;
  visible: boolean;
  calcParams: number[];
  figures: IndicatorFigure[];
  styles: { lines?: Partial<LineStyle>[] } | null;
  precision: number;
  series: 'price' | 'volume' | 'normal';
  shouldFormatBigNumber: boolean;
  extendData: unknown;
  result: IndicatorRow[];
}

export interface OverlayPoint {
  timestamp?: number;
  value?: number;
  dataIndex?: number;
}

export interface Coordinate {
  x: number;
  y: number;
}

export interface OverlayFigure {
  type: 'line' | 'rect' | 'text' | 'polygon' | 'circle' | string;
  attrs: unknown;
  styles?: Record<string, unknown>;
  ignoreEvent?: boolean;
}

export interface OverlayEvent {
  overlay: OverlayInstance;
  chart: unknown;
}

export type OverlayCallback = (event: OverlayEvent) => void;

export interface OverlayInstance {
  id: string;
  name: string;
  paneId: string;
  points: OverlayPoint[];
  visible: boolean;
  lock: boolean;
  zLevel: number;
  styles: Record<string, unknown> | null;
  extendData: unknown;
}

/** A point being placed or dragged; the template may change the points in place. */
export interface OverlayPointEvent {
  currentStep: number;
  points: OverlayPoint[];
  performPointIndex: number;
  performPoint: OverlayPoint;
}

export interface OverlayTemplate {
  name: string;
  totalStep: number;
  needDefaultPointFigure?: boolean;
  needDefaultXAxisFigure?: boolean;
  needDefaultYAxisFigure?: boolean;
  createPointFigures: (params: {
    coordinates: Coordinate[];
    overlay: OverlayInstance;
    bounding: { width: number; height: number };
    chart: unknown;
    /** Price decimals of the chart's symbol. */
    pricePrecision: number;
  }) => OverlayFigure[];
  /** While the drawing is dragged. */
  performEventPressedMove?: (event: OverlayPointEvent) => void;
  /** While its next point is being placed. */
  performEventMoveForDrawing?: (event: OverlayPointEvent) => void;
  styles?: Record<string, unknown>;
}

export interface OverlayCreate {
  id?: string;
  name: string;
  paneId?: string;
  points?: OverlayPoint[];
  visible?: boolean;
  lock?: boolean;
  zLevel?: number;
  styles?: Record<string, unknown>;
  extendData?: unknown;
  onDrawEnd?: OverlayCallback;
  onRemoved?: OverlayCallback;
  onPressedMoveEnd?: OverlayCallback;
  onClick?: OverlayCallback;
  onSelected?: OverlayCallback;
  onDeselected?: OverlayCallback;
  onDoubleClick?: OverlayCallback;
}

export interface OverlayOverride {
  id: string;
  points?: OverlayPoint[];
  styles?: Record<string, unknown>;
  visible?: boolean;
  lock?: boolean;
  extendData?: unknown;
}

export interface PaneOptions {
  id: string;
  height?: number;
  minHeight?: number;
}

export interface YAxisHandle {
  isInCandle(): boolean;
  getAutoCalcTickFlag(): boolean;
  setAutoCalcTickFlag(flag: boolean): void;
  getRange(): { from: number; to: number };
}

export const CANDLE_PANE_ID = 'candle_pane';
export const SUB_PANE_PREFIX = 'pane_indicator_';
