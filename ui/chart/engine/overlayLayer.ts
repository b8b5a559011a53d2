// The library draws the crosshair on the same canvas as the drawings, so every pointer move
// drew every drawing of the candle pane again: figures built, texts boxed, lines and labels
// painted, 200 times over for a crosshair that moved. Here the drawings are painted on a
// canvas of their own, just under the library's, and painted again only when something
// they are drawn from changes: the drawings themselves, the bars' time scale, the value
// axis, the canvas size, the chart's styles and symbol. What follows the pointer stays on
// the library's canvas, drawn every frame: the handles of the hovered and the selected
// drawing, the drawing being dragged and the one being placed.
//
// None of this is in the library's public interface; it is reached defensively, and
// without it the library draws as before.

type Context = CanvasRenderingContext2D;
type Coordinate = { x: number; y: number };

interface LibraryOverlayRecord {
  visible: boolean;
  zLevel: number;
  currentStep: number;
  points: { timestamp?: number; value?: number; dataIndex?: number }[];
  getPrevZLevel?(): number;
}

interface OverlayState {
  overlay: LibraryOverlayRecord | null;
  paneId?: string;
}

interface StoreInternals {
  getOverlaysByPaneId(paneId: string): LibraryOverlayRecord[];
  getProgressOverlayInfo(): OverlayState | null;
  getHoverOverlayInfo(): OverlayState;
  getClickOverlayInfo(): OverlayState;
  getPressedOverlayInfo(): OverlayState;
  getDataList(): { timestamp: number }[];
  getBarSpace(): { bar: number };
  getLastBarRightSideDiffBarCount(): number;
  _totalBarSpace?: number;
}

interface AxisInternals {
  getRange(): Record<string, unknown>;
  getBounding(): { height: number };
  reverse?: boolean;
  name?: string;
}

interface ViewInternals {
  _children: unknown[];
  draw(ctx: Context): void;
  clear(): void;
  _drawOverlay(ctx: Context, overlay: LibraryOverlayRecord): void;
  drawDefaultFigures(ctx: Context, overlay: LibraryOverlayRecord, coordinates: Coordinate[]): void;
}

interface WidgetInternals {
  _overlayView?: ViewInternals;
  _overlayCanvas?: { getElement(): HTMLCanvasElement };
  getBounding(): { width: number };
}

interface ChartInternals {
  getChartStore?(): StoreInternals;
  getDrawPaneById?(paneId: string): {
    getMainWidget?(): WidgetInternals;
    getYAxisComponentById?(): AxisInternals | undefined;
  } | null;
}

export interface OverlayLayer {
  /** Something the drawings are drawn from changed that is not compared at each frame. */
  invalidate(): void;
}

const RANGE_FIELDS = ['from', 'to', 'realFrom', 'realTo', 'displayFrom', 'displayTo'];
// The library lifts a hovered drawing to the top with this order for as long as it is hovered.
const HOVER_Z_LEVEL = Number.MAX_SAFE_INTEGER;

const baseZ = (overlay: LibraryOverlayRecord): number =>
  overlay.zLevel === HOVER_Z_LEVEL ? (overlay.getPrevZLevel?.() ?? overlay.zLevel) : overlay.zLevel;

const same = (a: readonly unknown[], b: readonly unknown[]): boolean =>
  a.length === b.length && a.every((value, i) => Object.is(value, b[i]));

const methods = (view: ViewInternals | undefined): view is ViewInternals =>
  !!view &&
  Array.isArray(view._children) &&
  ['draw', 'clear', '_drawOverlay', 'drawDefaultFigures'].every(
    (name) => typeof (view as unknown as Record<string, unknown>)[name] === 'function',
  );

/** Keeps the drawings of one pane of `library` (the library's chart) on a canvas of their own. */
export function keepOverlayLayer(library: object, paneId: string): OverlayLayer {
  const chart = library as ChartInternals;
  const store = chart.getChartStore?.();
  const pane = chart.getDrawPaneById?.(paneId);
  const widget = pane?.getMainWidget?.();
  const view = widget?._overlayView;
  const above = widget?._overlayCanvas?.getElement();
  let generation = 0;
  const layer: OverlayLayer = { invalidate: () => void (generation += 1) };
  if (!store || !pane || !widget || !above || !methods(view)) return layer;
  const own = above.ownerDocument.createElement('canvas');
  own.style.cssText = 'position:absolute;top:0;left:0;z-index:2;box-sizing:border-box';
  above.before(own);
  const ownContext = own.getContext('2d');
  if (!ownContext) return layer;
  const drawHandles = view.drawDefaultFigures.bind(view);
  const coordinates = new Map<LibraryOverlayRecord, Coordinate[]>();
  let drawnFrom: unknown[] = [];
  let keptFigures = 0;
  let blank = true;

  /** Everything the kept drawings are drawn from, in a comparable list. */
  const sources = (list: readonly LibraryOverlayRecord[], pressed: unknown): unknown[] => {
    const bars = store.getDataList();
    const axis = pane.getYAxisComponentById?.();
    const range = axis?.getRange() ?? {};
    const from: unknown[] = [
      generation,
      above.width,
      above.height,
      widget.getBounding().width,
      axis?.getBounding().height,
      axis?.reverse,
      axis?.name,
      ...RANGE_FIELDS.map((field) => range[field]),
      bars.length,
      bars[0]?.timestamp,
      bars.at(-1)?.timestamp,
      store.getBarSpace().bar,
      store.getLastBarRightSideDiffBarCount(),
      store._totalBarSpace,
      pressed,
    ];
    for (const overlay of list) {
      from.push(overlay, baseZ(overlay), overlay.currentStep, overlay.points.length);
      for (const point of overlay.points) from.push(point.timestamp, point.value, point.dataIndex);
    }
    return from;
  };

  /** Paints the kept drawings on the own canvas; their figures answer the pointer. */
  const paintKept = (ctx: Context, list: readonly LibraryOverlayRecord[]) => {
    if (own.width !== above.width || own.height !== above.height) {
      own.width = above.width;
      own.height = above.height;
      blank = true;
    }
    own.style.width = above.style.width;
    own.style.height = above.style.height;
    coordinates.clear();
    // Clearing a blank canvas still hands the compositor a whole new picture of it, after
    // every poll that moves the axis of a chart without drawings.
    if (list.length === 0 && blank) {
      keptFigures = 0;
      view.clear();
      return;
    }
    ownContext.setTransform(1, 0, 0, 1, 0, 0);
    ownContext.clearRect(0, 0, own.width, own.height);
    blank = list.length === 0;
    ownContext.setTransform(ctx.getTransform());
    view.clear();
    // Handles follow the pointer: only their places are kept here.
    view.drawDefaultFigures = (_ctx, overlay, at) => void coordinates.set(overlay, at);
    try {
      for (const overlay of list) view._drawOverlay(ownContext, overlay);
    } finally {
      view.drawDefaultFigures = drawHandles;
    }
    keptFigures = view._children.length;
  };

  view.draw = (ctx) => {
    const pressed = store.getPressedOverlayInfo().overlay;
    const keptNow = store
      .getOverlaysByPaneId(paneId)
      .filter((overlay) => overlay.visible && overlay !== pressed)
      .sort((a, b) => baseZ(a) - baseZ(b));
    const now = sources(keptNow, pressed);
    if (!same(now, drawnFrom)) {
      paintKept(ctx, keptNow);
      drawnFrom = now;
    }
    view._children.length = keptFigures;
    const hovered = store.getHoverOverlayInfo().overlay;
    const clicked = store.getClickOverlayInfo().overlay;
    for (const overlay of new Set([hovered, clicked])) {
      const at = overlay ? coordinates.get(overlay) : undefined;
      if (overlay && at) drawHandles(ctx, overlay, at);
    }
    if (pressed?.visible) view._drawOverlay(ctx, pressed);
    const placing = store.getProgressOverlayInfo();
    if (placing?.paneId === paneId && placing.overlay?.visible)
      view._drawOverlay(ctx, placing.overlay);
  };
  return layer;
}
