// ChartEngine: our adapter over klinecharts (with its loader and overlay helpers beside it,
// the only code that imports the library). It exposes the operations the chart cells use
// and makes the library keep our contract where it differs: every setSymbol reloads,
// setPeriod only on a different period, late loader answers and live bars of an earlier
// load are dropped, each loader answer counts once, crosshair records carry the bar and
// time, mirrored crosshairs show only the vertical line, overlays still being placed list
// only their placed points, the last-price mark takes a fixed colour when one is set,
// quick clicks at different places each count (quickClicks.ts), and a crosshair move does
// not paint the drawings again (overlayLayer.ts).
import {
  dispose,
  init,
  registerIndicator,
  registerLocale,
  type Chart as LibraryChart,
  type IndicatorTemplate as LibraryIndicatorTemplate,
  type Locales,
  type YAxis as LibraryYAxis,
} from 'klinecharts';
import { windowTicker, type SecondTicker } from '../../data/secondTicker';
import { timeAxisTickText, type ExtendTextRequest } from '../styles';
import { wrapLoader, type LoadGeneration } from './engineLoader';
import { createLibraryOverlay, overlayRecords } from './engineOverlays';
import { keepOverlayLayer, type OverlayLayer } from './overlayLayer';
import { keepQuickClicks, type QuickClicks } from './quickClicks';
import { engineStyles } from './styleOverrides';
import {
  CANDLE_PANE_ID,
  type ChartBar,
  type CrosshairRecord,
  type DataLoader,
  type IndicatorCreate,
  type IndicatorInstance,
  type OverlayCreate,
  type OverlayInstance,
  type OverlayOverride,
  type PaneOptions,
  type PeriodRecord,
  type SymbolRecord,
  type VisibleRange,
  type YAxisHandle,
} from './types';

export { addOverlayTemplate } from './engineOverlays';

export interface BarSpaceLimit {
  min: number;
  max: number;
}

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
  /** Returns a function that ends the subscription. */
  subscribeAction(type: ActionType, callback: (data: unknown) => void): () => void;
  executeAction(
    type: 'onCrosshairChange',
    record: { paneId?: string; timestamp?: number } | null,
  ): void;
  /** Draws the last-price label (and its countdown) again, and nothing else, at the next frame. */
  repaintLastPriceLabel(): void;
}

export interface ChartHandle {
  chart: ChartEngineChart;
  destroy(): void;
}

/** The page's texts for a locale, laid over the library's own. */
export function addLocaleTexts(locale: string, texts: Record<string, string>): void {
  registerLocale(locale, texts as Locales);
}

export function addIndicatorTemplate(template: import('./types').IndicatorTemplate): void {
  registerIndicator(template as unknown as LibraryIndicatorTemplate);
}

// The mirrored crosshair names a pane that does not exist, so no pane draws its
// horizontal line or value label while every pane draws the vertical line.
const MIRROR_PANE_ID = 'crosshair_mirror';

// Style sets are shared between charts (see sharedChartStyles) and the library copies what
// it is given, so each set is translated once.
const translatedStyles = new WeakMap<object, object>();
function libraryStyles(styles: object): object {
  let translated = translatedStyles.get(styles);
  if (!translated) {
    translated = engineStyles(styles);
    translatedStyles.set(styles, translated);
  }
  return translated;
}

function crosshairOf(
  library: LibraryChart,
  raw: { x?: number; y?: number; paneId?: string } | undefined,
): CrosshairRecord | undefined {
  const bars = library.getDataList();
  if (!raw || typeof raw.x !== 'number' || bars.length === 0) return undefined;
  const point = library.convertFromPixel([{ x: raw.x }], { paneId: CANDLE_PANE_ID }) as {
    dataIndex?: number;
    timestamp?: number;
  }[];
  const realIndex = point[0]?.dataIndex ?? bars.length - 1;
  const dataIndex = Math.min(bars.length - 1, Math.max(0, realIndex));
  return {
    x: raw.x,
    y: raw.y,
    paneId: raw.paneId,
    dataIndex,
    kLineData: bars[dataIndex] as ChartBar,
    timestamp: point[0]?.timestamp,
  };
}

/** The vertical crosshair line at the record's time; none without a time or bars. */
function showMirroredCrosshair(
  library: LibraryChart,
  record: { paneId?: string; timestamp?: number } | null,
): void {
  const timestamp = record?.timestamp;
  if (
    typeof timestamp !== 'number' ||
    !Number.isFinite(timestamp) ||
    library.getDataList().length === 0
  ) {
    library.executeAction('onCrosshairChange', undefined as never);
    return;
  }
  const [coordinate] = library.convertToPixel([{ timestamp }], { paneId: CANDLE_PANE_ID }) as {
    x?: number;
  }[];
  if (typeof coordinate?.x !== 'number') return;
  library.executeAction('onCrosshairChange', { x: coordinate.x, paneId: MIRROR_PANE_ID });
}

function yAxisHandle(library: LibraryChart, axis: LibraryYAxis): YAxisHandle {
  const flagged = axis as unknown as {
    getAutoCalcTickFlag(): boolean;
    setAutoCalcTickFlag(flag: boolean): void;
  };
  return {
    isInCandle: () => axis.isInCandle(),
    getAutoCalcTickFlag: () => flagged.getAutoCalcTickFlag(),
    setAutoCalcTickFlag(flag: boolean) {
      flagged.setAutoCalcTickFlag(flag);
      // The range is only rebuilt on the next layout; ask for one now.
      if (flag) library.resize();
    },
    getRange: () => ({ from: axis.getRange().from, to: axis.getRange().to }),
  };
}

// The parts of the library's chart that repaint one canvas: not in its public interface, so
// reached defensively; without them the whole candle pane is drawn again instead.
interface LibraryInternals {
  getDrawPaneById?(paneId: string): {
    getYAxisWidget?(): {
      getBounding?(): { width: number; height: number };
      _mainCanvas?: { update(width: number, height: number): void };
    } | null;
  } | null;
  updatePane?(level: number, paneId: string): void;
}
const UPDATE_LEVEL_MAIN = 0;

function repaintPriceAxis(library: LibraryChart): void {
  const internals = library as unknown as LibraryInternals;
  const widget = internals.getDrawPaneById?.(CANDLE_PANE_ID)?.getYAxisWidget?.();
  const bounding = widget?.getBounding?.();
  // The canvas keeps its size, so this only asks for a frame: no layout is read here.
  if (widget?._mainCanvas && bounding) widget._mainCanvas.update(bounding.width, bounding.height);
  else internals.updatePane?.(UPDATE_LEVEL_MAIN, CANDLE_PANE_ID);
}

/** The library's action as the cells see it: crosshair records carry the bar and time. */
function actionListener(
  library: LibraryChart,
  type: ActionType,
  callback: (data?: unknown) => void,
): (data?: unknown) => void {
  if (type !== 'onCrosshairChange') return (data) => callback(data);
  return (data) => {
    const record = crosshairOf(library, data as { x?: number; y?: number; paneId?: string });
    if (record) callback(record);
  };
}

// Asked for what is already so, the library still lays the whole chart out again; cells ask
// after every resize of the grid and every change of indicators, eight at a time.

/** The chart's element has the size the library last measured. */
function sizeUnchanged(library: LibraryChart): boolean {
  const root = library.getDom() as HTMLElement | null;
  const size = library.getSize() as { width?: number; height?: number } | null;
  return (
    !!root &&
    !!size &&
    Math.floor(root.clientWidth) === size.width &&
    Math.floor(root.clientHeight) === size.height
  );
}

/** Only a height is asked for, and the pane has it already. */
function paneHeightUnchanged(library: LibraryChart, options: PaneOptions): boolean {
  if (Object.keys(options).some((key) => !['id', 'height', 'minHeight'].includes(key)))
    return false;
  const current = library.getPaneOptions(options.id) as { minHeight?: number } | null;
  const size = library.getSize(options.id) as { height?: number } | null;
  return (
    !!current &&
    size?.height === options.height &&
    (options.minHeight === undefined || current.minHeight === options.minHeight)
  );
}

/** What the adapter keeps beside the library's chart, told when its drawings change. */
interface ChartAids {
  quickClicks: QuickClicks;
  overlayLayer: OverlayLayer;
}

function wrapChart(
  library: LibraryChart,
  limits: BarSpaceLimit,
  aids: ChartAids,
): ChartEngineChart {
  let period: PeriodRecord | null = null;
  let indicatorCount = 0;

  // The width the library measured at its last layout: reading the area's own width here
  // would force a layout after every style change, eight times over while cells are created.
  const applyTickText = () => {
    const width = (library.getSize() as { width?: number } | null)?.width ?? 0;
    if (width > 0) library.setStyles({ xAxis: { tickText: timeAxisTickText(width) } });
  };

  /** Every reset starts a new generation; answers and live bars of older ones are dropped. */
  const load: LoadGeneration = { generation: 0, clearing: false };
  const nextGeneration = () => ++load.generation;

  const chart: ChartEngineChart = {
    setSymbol(symbol) {
      nextGeneration();
      aids.overlayLayer.invalidate();
      // A fresh record: the library skips a symbol object it already holds.
      library.setSymbol({ ...symbol });
    },
    setPeriod(next) {
      if (period && period.type === next.type && period.span === next.span) return;
      period = { type: next.type, span: next.span };
      nextGeneration();
      library.setPeriod({ ...period });
    },
    setDataLoader(loader) {
      nextGeneration();
      library.setDataLoader(wrapLoader(library, loader, load));
    },
    resetData() {
      nextGeneration();
      library.resetData();
    },
    getDataList: () => library.getDataList() as ChartBar[],
    setStyles(styles) {
      aids.overlayLayer.invalidate();
      library.setStyles(libraryStyles(styles) as never);
      applyTickText();
    },
    getLayoutOptions: () => ({ barSpaceLimit: { ...limits } }),
    setBarSpace(space) {
      if (!(space >= limits.min && space <= limits.max)) return;
      library.setBarSpace(space);
    },
    setOffsetRightDistance: (distance) => library.setOffsetRightDistance(distance),
    scrollToRealTime: (duration = 0) => library.scrollToRealTime(duration),
    scrollByDistance: (distance, duration = 0) => library.scrollByDistance(distance, duration),
    scrollToTimestamp: (timestamp, duration = 0) => library.scrollToTimestamp(timestamp, duration),
    getVisibleRange: () => ({ ...library.getVisibleRange() }),
    resize() {
      if (sizeUnchanged(library)) return;
      library.resize();
      applyTickText();
    },
    createIndicator(indicator, stack = false) {
      // An explicit id: the library refuses a second indicator of a name in a pane even
      // when the new one is meant to replace it.
      const id = `${indicator.name}_${++indicatorCount}`;
      const created = library.createIndicator({ ...indicator, id } as never, stack);
      return created ?? undefined;
    },
    removeIndicator: (filter) => library.removeIndicator(filter ?? {}),
    setIndicatorPrecision(id, precision) {
      const name = library.getIndicators({ id })[0]?.name;
      if (name) library.overrideIndicator({ id, name, precision });
    },
    getIndicators: () => library.getIndicators() as unknown as IndicatorInstance[],
    createOverlay(overlay) {
      const id = createLibraryOverlay(library, overlay, chart);
      // Without points the chart is now placing it: its first click is a click of its own.
      if (id !== undefined && !overlay.points?.length) aids.quickClicks.forgetPendingPress();
      aids.overlayLayer.invalidate();
      return id;
    },
    getOverlays: (filter) => overlayRecords(library, filter),
    overrideOverlay(override) {
      if (library.getOverlays({ id: override.id }).length === 0) return false;
      aids.overlayLayer.invalidate();
      return library.overrideOverlay(override as never);
    },
    removeOverlay(filter) {
      aids.overlayLayer.invalidate();
      return library.removeOverlay(filter ?? {});
    },
    setPaneOptions(options) {
      if (!paneHeightUnchanged(library, options)) library.setPaneOptions(options);
    },
    getSize: (paneId, position = 'main') => library.getSize(paneId, position) ?? undefined,
    getDom: (paneId, position = 'main') => library.getDom(paneId, position) ?? undefined,
    getYAxes: (paneId) => library.getYAxes({ paneId }).map((axis) => yAxisHandle(library, axis)),
    subscribeAction(type, callback) {
      const listener = actionListener(library, type, callback);
      library.subscribeAction(type, listener);
      return () => library.unsubscribeAction(type, listener);
    },
    executeAction: (_type, record) => showMirroredCrosshair(library, record),
    repaintLastPriceLabel: () => repaintPriceAxis(library),
  };
  applyTickText();
  return chart;
}

/**
 * The countdown under the last price changes once a second. The library's own timer would
 * redraw the whole candle pane for it in every chart; instead the window's one ticker asks
 * each chart for the text and repaints only the price axis of those whose text changed.
 */
function watchCountdown(library: LibraryChart, options: ChartOptions): () => void {
  const format = options.formatter?.formatExtendText;
  if (!format) return () => undefined;
  let shown = '';
  return (options.ticker ?? windowTicker).subscribe(() => {
    const last = library.getDataList().at(-1);
    if (!last) return;
    const text = format({ type: 'last_price', data: last, index: 0 });
    if (text === shown) return;
    shown = text;
    repaintPriceAxis(library);
  });
}

/** A chart in the given area, or nothing when the area does not exist. */
export function createChart(
  container: HTMLElement | null | undefined,
  options: ChartOptions = {},
): ChartHandle | undefined {
  if (!container) return undefined;
  const limits: BarSpaceLimit = {
    min: options.layout?.barSpaceLimit?.min ?? 1,
    max: options.layout?.barSpaceLimit?.max ?? 50,
  };
  const library = init(container, {
    locale: options.locale ?? 'zh-CN',
    styles: options.styles ? (libraryStyles(options.styles) as never) : undefined,
    formatter: options.formatter as never,
    layout: { barSpaceLimit: limits },
  });
  if (!library) return undefined;
  let disposed = false;
  const quickClicks = keepQuickClicks(library, container);
  const overlayLayer = keepOverlayLayer(library, CANDLE_PANE_ID);
  const chart = wrapChart(library, limits, { quickClicks, overlayLayer });
  const stopCountdown = watchCountdown(library, options);
  return {
    chart,
    destroy() {
      if (disposed) return;
      disposed = true;
      stopCountdown();
      quickClicks.dispose();
      dispose(library);
    },
  };
}
