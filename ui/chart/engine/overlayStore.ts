// Drawing templates (registered once for the page) and one chart's drawings: their records,
// the one being placed, hover, selection and dragging by the pointer, with the callbacks
// the page gave each drawing. No pixels are kept here: the chart hands in a geometry that
// turns points into pixels and back, so this runs and is checked without a page.
import { hitFigure } from './figureHit';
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

type EventName =
  | 'onDrawEnd'
  | 'onRemoved'
  | 'onPressedMoveEnd'
  | 'onClick'
  | 'onSelected'
  | 'onDeselected'
  | 'onDoubleClick';

interface Entry {
  record: OverlayInstance;
  template: OverlayTemplate;
  callbacks: Partial<Record<EventName, OverlayCallback>>;
}

interface Placement {
  entry: Entry;
  /** Points placed so far; the one after them follows the pointer. */
  placed: number;
}

interface Press {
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

const HANDLE_RADIUS = 5;
const HANDLE_TOLERANCE = 3;
const EVENTS: EventName[] = [
  'onDrawEnd',
  'onRemoved',
  'onPressedMoveEnd',
  'onClick',
  'onSelected',
  'onDeselected',
  'onDoubleClick',
];

const copyPoints = (points: readonly OverlayPoint[]) => points.map((point) => ({ ...point }));

export function createOverlayStore(): OverlayStore {
  let entries: Entry[] = [];
  let placement: Placement | null = null;
  let hovered: { entry: Entry; handle: number } | null = null;
  let selected: Entry | null = null;
  let press: Press | null = null;
  let counter = 0;
  let chart: unknown = null;

  const fire = (entry: Entry, event: EventName) =>
    entry.callbacks[event]?.({ overlay: recordOf(entry), chart });

  const recordOf = (entry: Entry): OverlayInstance => {
    const points =
      placement?.entry === entry
        ? entry.record.points.slice(0, placement.placed)
        : entry.record.points;
    return { ...entry.record, points: copyPoints(points) };
  };

  const ordered = () =>
    entries
      .map((entry, i) => ({ entry, i }))
      .sort((a, b) => a.entry.record.zLevel - b.entry.record.zLevel || a.i - b.i)
      .map(({ entry }) => entry);

  const figuresOf = (entry: Entry, geometry: OverlayGeometry): OverlayFigure[] => {
    const kept = geometry.cache?.get(entry.record);
    if (kept) return kept;
    const figures = buildFigures(entry, geometry);
    geometry.cache?.set(entry.record, figures);
    return figures;
  };

  const buildFigures = (entry: Entry, geometry: OverlayGeometry): OverlayFigure[] => {
    const coordinates: Coordinate[] = [];
    for (const point of entry.record.points) {
      const at = geometry.toPixel(point);
      if (!at) return [];
      coordinates.push(at);
    }
    chart = geometry.chart;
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
  };

  const handleAt = (entry: Entry, at: Coordinate, geometry: OverlayGeometry): number => {
    if (!entry.template.needDefaultPointFigure) return -1;
    return entry.record.points.findIndex((point) => {
      const c = geometry.toPixel(point);
      return !!c && Math.hypot(c.x - at.x, c.y - at.y) <= HANDLE_RADIUS + HANDLE_TOLERANCE;
    });
  };

  /** The top-most finished, visible drawing under the pointer, and the handle touched. */
  const hitAt = (
    at: Coordinate,
    geometry: OverlayGeometry,
  ): { entry: Entry; handle: number } | null => {
    const list = ordered().reverse();
    for (const entry of list) {
      if (!entry.record.visible || placement?.entry === entry) continue;
      const active = hovered?.entry === entry || selected === entry;
      const handle = active ? handleAt(entry, at, geometry) : -1;
      if (handle >= 0) return { entry, handle };
      if (figuresOf(entry, geometry).some((figure) => hitFigure(figure, at)))
        return { entry, handle: -1 };
    }
    return null;
  };

  const select = (entry: Entry | null) => {
    if (selected === entry) return;
    const was = selected;
    selected = entry;
    if (was) fire(was, 'onDeselected');
    if (entry) fire(entry, 'onSelected');
  };

  /** The point following the pointer during placement, as the template wants it. */
  const follow = (at: Coordinate, geometry: OverlayGeometry) => {
    if (!placement) return;
    const { entry, placed } = placement;
    const point = geometry.fromPixel(at);
    entry.record.points[placed] = point;
    geometry.cache?.delete(entry.record);
    entry.template.performEventMoveForDrawing?.({
      currentStep: placed + 1,
      points: entry.record.points,
      performPointIndex: placed,
      performPoint: point,
    });
  };

  return {
    create(create) {
      const template = templates.get(create.name);
      if (!template) return undefined;
      const points = copyPoints(create.points ?? []);
      const paneId = create.paneId ?? CANDLE_PANE_ID;
      const entry: Entry = {
        record: {
          id: create.id ?? `overlay_${++counter}`,
          name: create.name,
          paneId,
          points,
          visible: create.visible ?? true,
          lock: create.lock ?? false,
          zLevel: create.zLevel ?? entries.filter((e) => e.record.paneId === paneId).length,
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
      if (points.length === 0) {
        // A new placement replaces one still unfinished.
        if (placement) entries = entries.filter((e) => e !== placement?.entry);
        placement = { entry, placed: 0 };
      }
      entries.push(entry);
      return entry.record.id;
    },
    list(filter) {
      const matches = (entry: Entry) =>
        (!filter?.id || entry.record.id === filter.id) &&
        (!filter?.name || entry.record.name === filter.name) &&
        (!filter?.paneId || entry.record.paneId === filter.paneId);
      const finished = ordered().filter((entry) => entry !== placement?.entry && matches(entry));
      const list = finished.map(recordOf);
      if (placement && matches(placement.entry)) list.push(recordOf(placement.entry));
      return list;
    },
    override(override) {
      const entry = entries.find((e) => e.record.id === override.id);
      if (!entry) return false;
      const record = entry.record;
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
    },
    remove(filter) {
      const gone = entries.filter((entry) => !filter?.id || entry.record.id === filter.id);
      if (gone.length === 0) return false;
      entries = entries.filter((entry) => !gone.includes(entry));
      if (placement && gone.includes(placement.entry)) placement = null;
      if (hovered && gone.includes(hovered.entry)) hovered = null;
      if (selected && gone.includes(selected)) selected = null;
      if (press && gone.includes(press.entry)) press = null;
      for (const entry of gone) fire(entry, 'onRemoved');
      return true;
    },
    placing: () => placement !== null,
    drawn() {
      const list = ordered().filter((entry) => entry !== placement?.entry);
      if (placement) list.push(placement.entry);
      return list
        .filter((entry) => entry.record.visible)
        .map((entry) => ({
          record: entry.record,
          template: entry.template,
          hovered: hovered?.entry === entry,
          selected: selected === entry,
          moving: placement?.entry === entry || (press?.entry === entry && press.moved),
        }));
    },
    figures(record, template, geometry) {
      const entry = entries.find((e) => e.record === record) ?? { record, template, callbacks: {} };
      return figuresOf(entry, geometry);
    },
    pointerMove(at, geometry) {
      chart = geometry.chart;
      if (placement) {
        follow(at, geometry);
        return true;
      }
      const hit = hitAt(at, geometry);
      const same = hit?.entry === hovered?.entry && hit?.handle === hovered?.handle;
      hovered = hit;
      return !same;
    },
    pointerDown(at, geometry) {
      chart = geometry.chart;
      if (placement) {
        follow(at, geometry);
        placement.placed += 1;
        const { entry, placed } = placement;
        if (placed >= entry.template.totalStep - 1) {
          entry.record.points = entry.record.points.slice(0, placed);
          placement = null;
          fire(entry, 'onDrawEnd');
        }
        return true;
      }
      const hit = hitAt(at, geometry);
      if (!hit) {
        select(null);
        return false;
      }
      select(hit.entry);
      fire(hit.entry, 'onClick');
      if (!hit.entry.record.lock)
        press = {
          entry: hit.entry,
          handle: hit.handle,
          start: geometry.fromPixel(at),
          startPoints: copyPoints(hit.entry.record.points),
          moved: false,
        };
      return true;
    },
    pointerDrag(at, geometry) {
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
    },
    pointerUp() {
      const was = press;
      press = null;
      if (was?.moved) fire(was.entry, 'onPressedMoveEnd');
    },
    doubleClick(at, geometry) {
      if (placement) return false;
      const hit = hitAt(at, geometry);
      if (hit) fire(hit.entry, 'onDoubleClick');
      return !!hit;
    },
  };
}
