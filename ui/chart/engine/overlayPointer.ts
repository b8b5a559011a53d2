// What the pointer does to a chart's drawings: the point being placed follows it and a click
// sets it; hovering shows handles; a press selects a drawing and takes hold of a handle or
// the whole drawing, which a drag then moves by bars and value.
import { hitFigure } from './figureHit';
import {
  copyPoints,
  figuresOf,
  fire,
  ordered,
  type Entry,
  type OverlayGeometry,
  type OverlayState,
} from './overlayState';
import type { Coordinate } from './types';

const HANDLE_RADIUS = 5;
const HANDLE_TOLERANCE = 3;

function handleAt(entry: Entry, at: Coordinate, geometry: OverlayGeometry): number {
  if (!entry.template.needDefaultPointFigure) return -1;
  return entry.record.points.findIndex((point) => {
    const c = geometry.toPixel(point);
    return !!c && Math.hypot(c.x - at.x, c.y - at.y) <= HANDLE_RADIUS + HANDLE_TOLERANCE;
  });
}

/** The top-most finished, visible drawing under the pointer, and the handle touched. */
function hitAt(
  state: OverlayState,
  at: Coordinate,
  geometry: OverlayGeometry,
): { entry: Entry; handle: number } | null {
  for (const entry of ordered(state).reverse()) {
    if (!entry.record.visible || state.placement?.entry === entry) continue;
    const active = state.hovered?.entry === entry || state.selected === entry;
    const handle = active ? handleAt(entry, at, geometry) : -1;
    if (handle >= 0) return { entry, handle };
    if (figuresOf(entry, geometry).some((figure) => hitFigure(figure, at)))
      return { entry, handle: -1 };
  }
  return null;
}

function select(state: OverlayState, entry: Entry | null): void {
  if (state.selected === entry) return;
  const was = state.selected;
  state.selected = entry;
  if (was) fire(state, was, 'onDeselected');
  if (entry) fire(state, entry, 'onSelected');
}

/** The point following the pointer during placement, as the template wants it. */
function follow(state: OverlayState, at: Coordinate, geometry: OverlayGeometry): void {
  if (!state.placement) return;
  const { entry, placed } = state.placement;
  const point = geometry.fromPixel(at);
  entry.record.points[placed] = point;
  geometry.cache?.delete(entry.record);
  entry.template.performEventMoveForDrawing?.({
    currentStep: placed + 1,
    points: entry.record.points,
    performPointIndex: placed,
    performPoint: point,
  });
}

/** A click during placement sets the point; the last one finishes the drawing. */
function place(state: OverlayState, at: Coordinate, geometry: OverlayGeometry): void {
  const placement = state.placement;
  if (!placement) return;
  follow(state, at, geometry);
  placement.placed += 1;
  const { entry, placed } = placement;
  if (placed < entry.template.totalStep - 1) return;
  entry.record.points = entry.record.points.slice(0, placed);
  state.placement = null;
  // Its last point was a click on it: it stays selected until a click elsewhere.
  state.selected = entry;
  fire(state, entry, 'onDrawEnd');
}

function drag(state: OverlayState, at: Coordinate, geometry: OverlayGeometry): boolean {
  const press = state.press;
  if (!press) return false;
  const { entry, handle, start, startPoints } = press;
  const now = geometry.fromPixel(at);
  const bars = (now.dataIndex ?? 0) - (start.dataIndex ?? 0);
  const value = (now.value ?? 0) - (start.value ?? 0);
  const points =
    handle >= 0
      ? startPoints.map((point, i) => (i === handle ? now : { ...point }))
      : startPoints.map((point) => geometry.shift(point, bars, value));
  entry.record.points = points;
  geometry.cache?.delete(entry.record);
  entry.template.performEventPressedMove?.({
    currentStep: -1,
    points,
    performPointIndex: handle,
    performPoint: handle >= 0 ? now : (points[0] ?? now),
  });
  press.moved = true;
  return true;
}

export function overlayPointer(state: OverlayState) {
  return {
    pointerMove(at: Coordinate, geometry: OverlayGeometry): boolean {
      state.chart = geometry.chart;
      if (state.placement) {
        follow(state, at, geometry);
        return true;
      }
      const hit = hitAt(state, at, geometry);
      const same = hit?.entry === state.hovered?.entry && hit?.handle === state.hovered?.handle;
      state.hovered = hit;
      return !same;
    },
    pointerDown(at: Coordinate, geometry: OverlayGeometry): boolean {
      state.chart = geometry.chart;
      if (state.placement) {
        // A placement click is a click away from the drawing selected before.
        select(state, null);
        place(state, at, geometry);
        return true;
      }
      const hit = hitAt(state, at, geometry);
      select(state, hit?.entry ?? null);
      if (!hit) return false;
      fire(state, hit.entry, 'onClick');
      if (!hit.entry.record.lock)
        state.press = {
          entry: hit.entry,
          handle: hit.handle,
          start: geometry.fromPixel(at),
          startPoints: copyPoints(hit.entry.record.points),
          moved: false,
        };
      return true;
    },
    pointerDrag: (at: Coordinate, geometry: OverlayGeometry) => drag(state, at, geometry),
    pointerUp(): void {
      const was = state.press;
      state.press = null;
      if (was?.moved) fire(state, was.entry, 'onPressedMoveEnd');
    },
    doubleClick(at: Coordinate, geometry: OverlayGeometry): boolean {
      if (state.placement) return false;
      const hit = hitAt(state, at, geometry);
      if (hit) fire(state, hit.entry, 'onDoubleClick');
      return !!hit;
    },
  };
}
