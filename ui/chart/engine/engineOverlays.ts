// Drawings in the library: templates whose texts carry their measured boxes, and the
// records callers see of the library's overlays (an overlay still being placed lists only
// its placed points; a hovered one keeps its own drawing order).

import {
  registerOverlay,
  type Chart as LibraryChart,
  type Overlay as LibraryOverlay,
  type OverlayTemplate as LibraryOverlayTemplate,
} from 'klinecharts';
import type {
  Coordinate,
  OverlayCallback,
  OverlayCreate,
  OverlayFigure,
  OverlayInstance,
  OverlayTemplate,
} from './types';

const FINISHED_STEP = -1;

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

const OVERLAY_EVENTS = [
  'onDrawEnd',
  'onRemoved',
  'onPressedMoveEnd',
  'onClick',
  'onSelected',
  'onDeselected',
  'onDoubleClick',
] as const;

/** Creates the overlay; its callbacks get our records of it and the given chart. */
export function createLibraryOverlay(
  library: LibraryChart,
  overlay: OverlayCreate,
  chart: unknown,
): string | undefined {
  const create: Record<string, unknown> = { ...overlay };
  for (const event of OVERLAY_EVENTS) {
    const callback = overlay[event] as OverlayCallback | undefined;
    if (callback)
      create[event] = (e: { overlay: LibraryOverlay }) =>
        callback({ overlay: overlayRecord(e.overlay), chart });
  }
  const id = library.createOverlay(create as never);
  return typeof id === 'string' ? id : undefined;
}

/** Finished overlays by drawing order, then the one being placed. */
export function overlayRecords(
  library: LibraryChart,
  filter: { id?: string; name?: string; paneId?: string } | undefined,
): OverlayInstance[] {
  const overlays = library.getOverlays(filter ?? {});
  const placing = (overlay: LibraryOverlay) => overlay.currentStep !== FINISHED_STEP;
  // Stable: equal orders keep the library's sequence; the one being placed stays last.
  const finished = overlays
    .filter((overlay) => !placing(overlay))
    .map(overlayRecord)
    .sort((a, b) => a.zLevel - b.zLevel);
  return [...finished, ...overlays.filter(placing).map(overlayRecord)];
}
