// Drawing templates (registered once for the page) and one chart's drawings: their records,
// the one being placed, hover, selection and dragging by the pointer, with the callbacks
// the page gave each drawing. No pixels are kept here: the chart hands in a geometry that
// turns points into pixels and back, so this runs and is checked without a page.
import { overlayPointer } from './overlayPointer';
import {
  copyPoints,
  figuresOf,
  fire,
  ordered,
  recordOf,
  type Entry,
  type EventName,
  type OverlayGeometry,
  type OverlayState,
} from './overlayState';
import type {
  Coordinate,
  OverlayCreate,
  OverlayFigure,
  OverlayInstance,
  OverlayOverride,
  OverlayTemplate,
} from './types';
import { CANDLE_PANE_ID } from './types';

export type { OverlayGeometry };

const templates = new Map<string, OverlayTemplate>();

/** Registers a drawing template; a name registered again is replaced. */
export function addOverlayTemplate(template: OverlayTemplate): void {
  templates.set(template.name, template);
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
