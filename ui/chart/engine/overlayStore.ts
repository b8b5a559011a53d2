// Drawing templates (registered once for the page) and one chart's drawings: their records,
// the one being placed, hover, selection and dragging by the pointer, with the callbacks
// the page gave each drawing. No pixels are kept here: the chart hands in a geometry that
// turns points into pixels and back, so this runs and is checked without a page.
import { overlayPointer } from './overlayPointer';
import type {
  Coordinate,
  OverlayCallback,
  OverlayCreate,
  OverlayFigure,
  OverlayInstance,
  OverlayOverride,
  OverlayPoint,
  OverlayTemplate,
} from './types';
import { CANDLE_PANE_ID } from './types';

const templates = new Map<string, OverlayTemplate>();

/** Registers a drawing template; a name registered again is replaced. */
export function addOverlayTemplate(template: OverlayTemplate): void {
  templates.set(template.name, template);
}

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

export interface DrawnOverlay {
  record: OverlayInstance;
  template: OverlayTemplate;
  hovered: boolean;
  selected: boolean;
  /** Being placed or dragged: drawn over the others, on the layer that follows the pointer. */
  moving: boolean;
}

export interface OverlayStore {
  create(create: OverlayCreate): string | undefined;
  list(filter?: { id?: string; name?: string; paneId?: string }): OverlayInstance[];
  override(override: OverlayOverride): boolean;
  remove(filter?: { id?: string }): boolean;
  placing(): boolean;
  /** Drawings in drawing order, the one being placed last. */
  drawn(): DrawnOverlay[];
  /** Figures of a drawing at the geometry's scale; nothing for a drawing off the scale. */
  figures(
    record: OverlayInstance,
    template: OverlayTemplate,
    geometry: OverlayGeometry,
  ): OverlayFigure[];
  /** The pointer moved (no button): the point being placed follows it, or the hover changes. Answers whether anything drawn changed. */
  pointerMove(at: Coordinate, geometry: OverlayGeometry): boolean;
  /** A press: places a point, or takes hold of a drawing. Answers whether the press was taken (the chart does not scroll). */
  pointerDown(at: Coordinate, geometry: OverlayGeometry): boolean;
  /** A move with the button held: drags what the press took hold of. */
  pointerDrag(at: Coordinate, geometry: OverlayGeometry): boolean;
  pointerUp(): void;
  doubleClick(at: Coordinate, geometry: OverlayGeometry): boolean;
}

const EVENTS: EventName[] = [
  'onDrawEnd',
  'onRemoved',
  'onPressedMoveEnd',
  'onClick',
  'onSelected',
  'onDeselected',
  'onDoubleClick',
];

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

function newEntry(state: OverlayState, create: OverlayCreate, template: OverlayTemplate): Entry {
  const paneId = create.paneId ?? CANDLE_PANE_ID;
  const entry: Entry = {
    record: {
      id: create.id ?? `overlay_${++state.counter}`,
      name: create.name,
      paneId,
      points: copyPoints(create.points ?? []),
      visible: create.visible ?? true,
      lock: create.lock ?? false,
      zLevel: create.zLevel ?? state.entries.filter((e) => e.record.paneId === paneId).length,
      styles: create.styles ?? null,
      extendData: create.extendData,
    },
    template,
    callbacks: {},
  };
  for (const event of EVENTS) {
    const callback = create[event];
    if (callback) entry.callbacks[event] = callback;
  }
  return entry;
}

/** Merges an override into a record; answers whether anything visible changed. */
function applyOverride(record: OverlayInstance, override: OverlayOverride): boolean {
  let changed = false;
  if (override.points) {
    record.points = copyPoints(override.points);
    changed = true;
  }
  if (override.styles) {
    record.styles = { ...(record.styles ?? {}), ...override.styles };
    changed = true;
  }
  if (override.extendData !== undefined && override.extendData !== record.extendData) {
    record.extendData = override.extendData;
    changed = true;
  }
  if (override.visible !== undefined && override.visible !== record.visible) {
    record.visible = override.visible;
    changed = true;
  }
  if (override.lock !== undefined) record.lock = override.lock;
  return changed;
}

function removeEntries(state: OverlayState, filter: { id?: string } | undefined): boolean {
  const gone = state.entries.filter((entry) => !filter?.id || entry.record.id === filter.id);
  if (gone.length === 0) return false;
  state.entries = state.entries.filter((entry) => !gone.includes(entry));
  if (state.placement && gone.includes(state.placement.entry)) state.placement = null;
  if (state.hovered && gone.includes(state.hovered.entry)) state.hovered = null;
  if (state.selected && gone.includes(state.selected)) state.selected = null;
  if (state.press && gone.includes(state.press.entry)) state.press = null;
  for (const entry of gone) fire(state, entry, 'onRemoved');
  return true;
}

function drawnList(state: OverlayState): DrawnOverlay[] {
  const placing = state.placement?.entry;
  const list = ordered(state).filter((entry) => entry !== placing);
  if (placing) list.push(placing);
  return list
    .filter((entry) => entry.record.visible)
    .map((entry) => ({
      record: entry.record,
      template: entry.template,
      hovered: state.hovered?.entry === entry,
      selected: state.selected === entry,
      moving: placing === entry || (state.press?.entry === entry && state.press.moved),
    }));
}

export function createOverlayStore(): OverlayStore {
  const state: OverlayState = {
    entries: [],
    placement: null,
    hovered: null,
    selected: null,
    press: null,
    counter: 0,
    chart: null,
  };
  return {
    create(create) {
      const template = templates.get(create.name);
      if (!template) return undefined;
      const entry = newEntry(state, create, template);
      if (entry.record.points.length === 0) {
        // A new placement replaces one still unfinished.
        const unfinished = state.placement?.entry;
        if (unfinished) state.entries = state.entries.filter((e) => e !== unfinished);
        state.placement = { entry, placed: 0 };
      }
      state.entries.push(entry);
      return entry.record.id;
    },
    list(filter) {
      const matches = (entry: Entry) =>
        (!filter?.id || entry.record.id === filter.id) &&
        (!filter?.name || entry.record.name === filter.name) &&
        (!filter?.paneId || entry.record.paneId === filter.paneId);
      const placing = state.placement?.entry;
      const list = ordered(state)
        .filter((entry) => entry !== placing && matches(entry))
        .map((entry) => recordOf(state, entry));
      if (placing && matches(placing)) list.push(recordOf(state, placing));
      return list;
    },
    override(override) {
      const entry = state.entries.find((e) => e.record.id === override.id);
      return !!entry && applyOverride(entry.record, override);
    },
    remove: (filter) => removeEntries(state, filter),
    placing: () => state.placement !== null,
    drawn: () => drawnList(state),
    figures(record, template, geometry) {
      const entry = state.entries.find((e) => e.record === record) ?? {
        record,
        template,
        callbacks: {},
      };
      return figuresOf(entry, geometry);
    },
    ...overlayPointer(state),
  };
}
