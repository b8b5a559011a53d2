// ChartEngine: our adapter over klinecharts and the only module that imports it. It exposes
// the operations the chart cells use and makes the library keep our contract where it
// differs: every setSymbol reloads, setPeriod only on a different period, late loader
// answers and live bars of an earlier load are dropped, each loader answer counts once,
// crosshair records carry the bar and time, mirrored crosshairs show only the vertical
// line, overlays still being placed list only their placed points, the last-price
// mark takes a fixed colour when one is set, quick clicks at different places each count
// (quickClicks.ts), and a crosshair move does not paint the drawings again (overlayLayer.ts).
import {
  dispose,
  init,
  registerIndicator,
  registerLocale,
  registerOverlay,
  type Chart as LibraryChart,
  type DataLoader as LibraryDataLoader,
  type IndicatorTemplate as LibraryIndicatorTemplate,
  type KLineData,
  type Locales,
  type Overlay as LibraryOverlay,
  type OverlayTemplate as LibraryOverlayTemplate,
} from 'klinecharts';
import { windowTicker, type SecondTicker } from '../../data/secondTicker';
import { timeAxisTickText, type ExtendTextRequest } from '../styles';
import { keepOverlayLayer, type OverlayLayer } from './overlayLayer';
import { keepQuickClicks, type QuickClicks } from './quickClicks';
import { engineStyles } from './styleOverrides';
import {
  CANDLE_PANE_ID,
  type ChartBar,
  type Coordinate,
  type CrosshairRecord,
  type DataLoader,
  type IndicatorCreate,
  type IndicatorInstance,
  type OverlayCallback,
  type OverlayCreate,
  type OverlayFigure,
  type OverlayInstance,
  type OverlayOverride,
  type OverlayTemplate,
  type PaneOptions,
  type PeriodRecord,
  type SymbolRecord,
  type VisibleRange,
  type YAxisHandle,
} from './types';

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

interface TextStyle {
  size?: number;
  weight?: string | number;
  family?: string;
  paddingLeft?: number;
  paddingRight?: number;
  paddingTop?: number;
  paddingBottom?: number;
}

// The library measures every drawing text on every frame (each pointer move redraws them
// all, and hit-tests them too); a text that carries its box is not measured again. Widths
// are kept per font and text, measured the way the library measures.
const MAX_KEPT_WIDTHS = 4000;
const textWidths = new Map<string, number>();
let measureContext: CanvasRenderingContext2D | null = null;

function textWidth(text: string, style: TextStyle): number {
  const font = `${style.weight ?? 'normal'} ${style.size ?? 12}px ${style.family ?? 'Helvetica Neue'}`;
  const key = `${font}\n${text}`;
  let width = textWidths.get(key);
  if (width === undefined) {
    measureContext ??= document.createElement('canvas').getContext('2d');
    if (!measureContext) return 0;
    measureContext.font = font;
    width = Math.round(measureContext.measureText(text).width);
    if (textWidths.size >= MAX_KEPT_WIDTHS) textWidths.clear();
    textWidths.set(key, width);
  }
  return width;
}

/** Gives every text figure its box, from the styles it will be drawn with. */
function sizeTexts(figures: OverlayFigure[], base: TextStyle, own: TextStyle | undefined): void {
  for (const figure of figures) {
    if (figure.type !== 'text') continue;
    const style: TextStyle = { ...base, ...own, ...(figure.styles as TextStyle | undefined) };
    const list = (Array.isArray(figure.attrs) ? figure.attrs : [figure.attrs]) as {
      text?: unknown;
      width?: number;
      height?: number;
    }[];
    for (const attrs of list) {
      if (!attrs || typeof attrs.text !== 'string' || attrs.width !== undefined) continue;
      attrs.width =
        (style.paddingLeft ?? 0) + textWidth(attrs.text, style) + (style.paddingRight ?? 0);
      attrs.height ??= (style.paddingTop ?? 0) + (style.size ?? 12) + (style.paddingBottom ?? 0);
    }
  }
}

/** Registers a drawing template; a name registered again (built-in ones too) is replaced. */
export function addOverlayTemplate(template: OverlayTemplate): void {
  const createPointFigures = (params: {
    coordinates: Coordinate[];
    overlay: LibraryOverlay;
    bounding: { width: number; height: number };
    chart: LibraryChart;
  }) => {
    const figures = template.createPointFigures({
      coordinates: params.coordinates,
      // The library's overlay already has the record's fields; no copy on every redraw.
      overlay: params.overlay as unknown as OverlayInstance,
      bounding: params.bounding,
      chart: params.chart,
      pricePrecision: params.chart.getSymbol()?.pricePrecision ?? 3,
    });
    sizeTexts(
      figures,
      params.chart.getStyles().overlay.text as TextStyle,
      (params.overlay.styles as { text?: TextStyle } | null)?.text,
    );
    return figures;
  };
  registerOverlay({ ...template, createPointFigures } as unknown as LibraryOverlayTemplate);
}

// The mirrored crosshair names a pane that does not exist, so no pane draws its
// horizontal line or value label while every pane draws the vertical line.
const MIRROR_PANE_ID = 'crosshair_mirror';
const FINISHED_STEP = -1;

// The library lifts a hovered overlay to the top by giving it the largest drawing order for
// a while; callers see the order it had and will have again.
const HOVER_Z_LEVEL = Number.MAX_SAFE_INTEGER;

function zLevelOf(overlay: LibraryOverlay): number {
  const prev = (overlay as { getPrevZLevel?: () => number }).getPrevZLevel?.();
  return overlay.zLevel === HOVER_Z_LEVEL && typeof prev === 'number' ? prev : overlay.zLevel;
}

function overlayRecord(overlay: LibraryOverlay): OverlayInstance {
  const placing = overlay.currentStep !== FINISHED_STEP;
  // While placing, the last point follows the pointer and is not placed yet.
  const points = placing
    ? overlay.points.slice(0, Math.max(0, overlay.currentStep - 1))
    : overlay.points;
  return {
    id: overlay.id,
    name: overlay.name,
    paneId: overlay.paneId,
    points: points.map((point) => ({ ...point })),
    visible: overlay.visible,
    lock: overlay.lock,
    zLevel: zLevelOf(overlay),
    styles: (overlay.styles as Record<string, unknown> | null) ?? null,
    extendData: overlay.extendData,
  };
}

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

/** Whether a live bar would change nothing the chart already holds. */
export function sameBar(held: object | undefined, bar: object): boolean {
  if (!held) return false;
  const a = held as Record<string, unknown>;
  const b = bar as Record<string, unknown>;
  return BAR_FIELDS.every((field) => a[field] === b[field]);
}

const BAR_FIELDS = ['timestamp', 'open', 'high', 'low', 'close', 'volume', 'turnover'];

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

const OVERLAY_EVENTS = [
  'onDrawEnd',
  'onRemoved',
  'onPressedMoveEnd',
  'onClick',
  'onSelected',
  'onDeselected',
  'onDoubleClick',
] as const;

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
  let generation = 0;
  let period: PeriodRecord | null = null;
  let indicatorCount = 0;

  // The width the library measured at its last layout: reading the area's own width here
  // would force a layout after every style change, eight times over while cells are created.
  const applyTickText = () => {
    const width = (library.getSize() as { width?: number } | null)?.width ?? 0;
    if (width > 0) library.setStyles({ xAxis: { tickText: timeAxisTickText(width) } });
  };

  /** Every reset starts a new generation; answers and live bars of older ones are dropped. */
  const nextGeneration = () => ++generation;

  // Set while an empty answer clears the old candles; the library's subscription that
  // follows it is not the loader's business.
  let clearing = false;

  const wrapLoader = (loader: DataLoader): LibraryDataLoader => ({
    getBars: ({ type, timestamp, symbol, period: askedPeriod, callback }) => {
      const asked = generation;
      let answered = false;
      if (type === 'init') {
        // The library keeps the old candles until the answer comes; a reset discards them now.
        clearing = true;
        callback([], false);
        clearing = false;
      }
      loader.getBars({
        type: type as 'init' | 'forward' | 'backward',
        timestamp,
        symbol,
        period: askedPeriod as PeriodRecord,
        callback: (bars, more) => {
          if (answered || asked !== generation) return;
          answered = true;
          callback(bars as KLineData[], more);
        },
      });
    },
    subscribeBar: ({ symbol, period: askedPeriod, callback }) => {
      if (clearing) return;
      const asked = generation;
      loader.subscribeBar({
        symbol,
        period: askedPeriod as PeriodRecord,
        callback: (bar) => {
          // A poll that changed nothing would recalculate every indicator and redraw
          // every pane for the same picture.
          if (asked !== generation || sameBar(library.getDataList().at(-1), bar)) return;
          callback(bar as KLineData);
        },
      });
    },
    unsubscribeBar: ({ symbol, period: askedPeriod }) =>
      loader.unsubscribeBar({ symbol, period: askedPeriod as PeriodRecord }),
  });

  const crosshairOf = (
    raw: { x?: number; y?: number; paneId?: string } | undefined,
  ): CrosshairRecord | undefined => {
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
  };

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
      library.setDataLoader(wrapLoader(loader));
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
    getIndicators: () => library.getIndicators() as unknown as IndicatorInstance[],
    createOverlay(overlay) {
      const create: Record<string, unknown> = { ...overlay };
      for (const event of OVERLAY_EVENTS) {
        const callback = overlay[event] as OverlayCallback | undefined;
        if (callback)
          create[event] = (e: { overlay: LibraryOverlay }) =>
            callback({ overlay: overlayRecord(e.overlay), chart });
      }
      const id = library.createOverlay(create as never);
      // Without points the chart is now placing it: its first click is a click of its own.
      if (typeof id === 'string' && !overlay.points?.length) aids.quickClicks.forgetPendingPress();
      aids.overlayLayer.invalidate();
      return typeof id === 'string' ? id : undefined;
    },
    getOverlays(filter) {
      const overlays = library.getOverlays(filter ?? {});
      const placing = (overlay: LibraryOverlay) => overlay.currentStep !== FINISHED_STEP;
      // Stable: equal orders keep the library's sequence; the one being placed stays last.
      const finished = overlays
        .filter((overlay) => !placing(overlay))
        .map(overlayRecord)
        .sort((a, b) => a.zLevel - b.zLevel);
      return [...finished, ...overlays.filter(placing).map(overlayRecord)];
    },
    overrideOverlay(override) {
      if (library.getOverlays({ id: override.id }).length === 0) return false;
      aids.overlayLayer.invalidate();
      return library.overrideOverlay(override as never);
    },
    removeOverlay(filter) {
      aids.overlayLayer.invalidate();
      return library.removeOverlay(filter ?? {});
    },
    setPaneOptions: (options) => library.setPaneOptions(options),
    getSize: (paneId, position = 'main') => library.getSize(paneId, position) ?? undefined,
    getDom: (paneId, position = 'main') => library.getDom(paneId, position) ?? undefined,
    getYAxes: (paneId) =>
      library.getYAxes({ paneId }).map((axis) => {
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
      }),
    subscribeAction(type, callback) {
      const listener =
        type === 'onCrosshairChange'
          ? (data?: unknown) => {
              const record = crosshairOf(data as { x?: number; y?: number; paneId?: string });
              if (record) callback(record);
            }
          : (data?: unknown) => callback(data);
      library.subscribeAction(type, listener);
      return () => library.unsubscribeAction(type, listener);
    },
    executeAction(_type, record) {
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
    },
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
