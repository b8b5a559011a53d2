// One chart's drawings as records: the entries with their templates and callbacks, what the
// pointer is placing, hovering or holding, and the figures a drawing has at a scale. Both the
// store and the pointer work on these.
import type {
  Coordinate,
  OverlayCallback,
  OverlayFigure,
  OverlayInstance,
  OverlayPoint,
  OverlayTemplate,
} from './types';

export interface OverlayGeometry {
  /** Pixel position of a point in the pane; nothing when it cannot be placed. */
  toPixel(point: OverlayPoint): Coordinate | null;
  /** The point (time, value, bar index) under a pixel. */
  fromPixel(at: Coordinate): OverlayPoint;
  /** The point `bars` places and `value` higher than `point`. */
  shift(point: OverlayPoint, bars: number, value: number): OverlayPoint;
  bounding: { width: number; height: number };
  pricePrecision: number;
  chart: unknown;
  /** Figures built at this scale, kept so hover tests do not build them again. */
  cache?: Map<OverlayInstance, OverlayFigure[]>;
}

export type EventName =
  | 'onDrawEnd'
  | 'onRemoved'
  | 'onPressedMoveEnd'
  | 'onClick'
  | 'onSelected'
  | 'onDeselected'
  | 'onDoubleClick';

export interface Entry {
  record: OverlayInstance;
  template: OverlayTemplate;
  callbacks: Partial<Record<EventName, OverlayCallback>>;
}

export interface Placement {
  entry: Entry;
  /** Points placed so far; the one after them follows the pointer. */
  placed: number;
}

export interface Press {
  entry: Entry;
  /** The handle being dragged, or -1 for the whole drawing. */
  handle: number;
  start: OverlayPoint;
  startPoints: OverlayPoint[];
  moved: boolean;
}

export const copyPoints = (points: readonly OverlayPoint[]) =>
  points.map((point) => ({ ...point }));

/** One chart's drawings and what the pointer is doing with them. */
export interface OverlayState {
  entries: Entry[];
  placement: Placement | null;
  hovered: { entry: Entry; handle: number } | null;
  selected: Entry | null;
  press: Press | null;
  counter: number;
  /** The chart handed to the drawings' callbacks. */
  chart: unknown;
}

/** The record callers see: a drawing being placed lists only the points placed so far. */
export function recordOf(state: OverlayState, entry: Entry): OverlayInstance {
  const points =
    state.placement?.entry === entry
      ? entry.record.points.slice(0, state.placement.placed)
      : entry.record.points;
  return { ...entry.record, points: copyPoints(points) };
}

export function fire(state: OverlayState, entry: Entry, event: EventName): void {
  entry.callbacks[event]?.({ overlay: recordOf(state, entry), chart: state.chart });
}

/** Drawings by drawing order; equal orders keep the order they were made in. */
export function ordered(state: OverlayState): Entry[] {
  return state.entries
    .map((entry, i) => ({ entry, i }))
    .sort((a, b) => a.entry.record.zLevel - b.entry.record.zLevel || a.i - b.i)
    .map(({ entry }) => entry);
}

function buildFigures(entry: Entry, geometry: OverlayGeometry): OverlayFigure[] {
  const coordinates: Coordinate[] = [];
  for (const point of entry.record.points) {
    const at = geometry.toPixel(point);
    if (!at) return [];
    coordinates.push(at);
  }
  try {
    return entry.template.createPointFigures({
      coordinates,
      overlay: entry.record,
      bounding: geometry.bounding,
      chart: geometry.chart,
      pricePrecision: geometry.pricePrecision,
    });
  } catch {
    return [];
  }
}

/** A drawing's figures at the geometry's scale, built once per scale. */
export function figuresOf(entry: Entry, geometry: OverlayGeometry): OverlayFigure[] {
  const kept = geometry.cache?.get(entry.record);
  if (kept) return kept;
  const figures = buildFigures(entry, geometry);
  geometry.cache?.set(entry.record, figures);
  return figures;
}
