import { describe, expect, it } from 'vitest';
import { addOverlayTemplate, createOverlayStore, type OverlayGeometry } from './overlayStore';
import type { OverlayEvent, OverlayPoint } from './types';

addOverlayTemplate({
  name: 'seg',
  totalStep: 3,
  needDefaultPointFigure: true,
  createPointFigures: ({ coordinates }) =>
    coordinates.length > 1 ? [{ type: 'line', attrs: { coordinates } }] : [],
});
addOverlayTemplate({
  name: 'level',
  totalStep: 3,
  needDefaultPointFigure: true,
  createPointFigures: ({ coordinates }) =>
    coordinates.length > 1 ? [{ type: 'line', attrs: { coordinates } }] : [],
  performEventPressedMove: ({ points, performPoint }) => {
    for (const point of points) point.value = performPoint.value;
  },
});

/** Bar i at x = 10 i, value v at y = 100 - v, bar times 1000 i. */
const geometry: OverlayGeometry = {
  toPixel: (p: OverlayPoint) =>
    p.timestamp === undefined || p.value === undefined
      ? null
      : { x: p.timestamp / 100, y: 100 - p.value },
  fromPixel: ({ x, y }) => ({
    dataIndex: Math.round(x / 10),
    timestamp: Math.round(x / 10) * 1000,
    value: 100 - y,
  }),
  shift: (p, bars, value) => ({
    timestamp: (p.timestamp ?? 0) + bars * 1000,
    dataIndex: (p.dataIndex ?? 0) + bars,
    value: (p.value ?? 0) + value,
  }),
  bounding: { width: 500, height: 100 },
  pricePrecision: 2,
  chart: 'the chart',
};

function withLog() {
  const log: string[] = [];
  const on = (name: string) => (event: OverlayEvent) =>
    void log.push(`${name}:${event.overlay.id}:${event.overlay.points.length}`);
  const callbacks = {
    onDrawEnd: on('drawEnd'),
    onRemoved: on('removed'),
    onPressedMoveEnd: on('moveEnd'),
    onClick: on('click'),
    onSelected: on('selected'),
    onDeselected: on('deselected'),
    onDoubleClick: on('double'),
  };
  return { log, callbacks };
}

const points = (...xy: [number, number][]) => xy.map(([t, v]) => ({ timestamp: t, value: v }));

describe('overlay store', () => {
  it('places the points by clicks, lists the unfinished drawing last with only its placed points, and ends the placement', () => {
    const store = createOverlayStore();
    const { log, callbacks } = withLog();
    expect(store.create({ name: 'unknown' })).toBeUndefined();
    const done = store.create({ name: 'seg', points: points([0, 10], [10_000, 20]), zLevel: 5 })!;
    const below = store.create({ name: 'seg', points: points([0, 30], [10_000, 40]), zLevel: 1 })!;
    const placed = store.create({ name: 'seg', ...callbacks })!;
    expect(store.placing()).toBe(true);
    store.pointerMove({ x: 100, y: 50 }, geometry);
    expect(store.list().map((o) => [o.id, o.points.length])).toEqual([
      [below, 2],
      [done, 2],
      [placed, 0],
    ]);
    store.pointerDown({ x: 100, y: 50 }, geometry);
    store.pointerMove({ x: 200, y: 40 }, geometry);
    expect(store.list({ id: placed })[0]!.points).toEqual([
      { dataIndex: 10, timestamp: 10_000, value: 50 },
    ]);
    expect(store.drawn().at(-1)).toMatchObject({ moving: true });
    store.pointerDown({ x: 210, y: 40 }, geometry);
    expect(store.placing()).toBe(false);
    expect(log).toEqual([`drawEnd:${placed}:2`]);
    expect(store.list({ id: placed })[0]!.points.map((p) => p.value)).toEqual([50, 60]);
  });

  it('cancels a placement when every drawing is removed, telling each removed one', () => {
    const store = createOverlayStore();
    const { log, callbacks } = withLog();
    const kept = store.create({ name: 'seg', points: points([0, 10], [1000, 10]), ...callbacks })!;
    store.create({ name: 'seg' });
    expect(store.remove({ id: 'nope' })).toBe(false);
    expect(store.remove()).toBe(true);
    expect([store.placing(), store.list()]).toEqual([false, []]);
    expect(log).toEqual([`removed:${kept}:2`]);
  });

  it('selects on a click, deselects on a click elsewhere, and drags a handle or the whole drawing by bars and value', () => {
    const store = createOverlayStore();
    const { log, callbacks } = withLog();
    const id = store.create({
      name: 'seg',
      points: points([10_000, 50], [30_000, 50]),
      ...callbacks,
    })!;
    // Pressing the line's middle and dragging it two bars right and 10 up.
    expect(store.pointerDown({ x: 200, y: 50 }, geometry)).toBe(true);
    store.pointerDrag({ x: 220, y: 40 }, geometry);
    store.pointerUp();
    expect(store.list()[0]!.points).toEqual([
      { timestamp: 12_000, dataIndex: 2, value: 60 },
      { timestamp: 32_000, dataIndex: 2, value: 60 },
    ]);
    // Now selected: its first handle can be taken alone.
    store.pointerDown({ x: 121, y: 41 }, geometry);
    store.pointerDrag({ x: 150, y: 30 }, geometry);
    store.pointerUp();
    expect(store.list()[0]!.points.map((p) => [p.timestamp, p.value])).toEqual([
      [15_000, 70],
      [32_000, 60],
    ]);
    expect(store.pointerDown({ x: 400, y: 95 }, geometry)).toBe(false);
    expect(log).toEqual([
      `selected:${id}:2`,
      `click:${id}:2`,
      `moveEnd:${id}:2`,
      `click:${id}:2`,
      `moveEnd:${id}:2`,
      `deselected:${id}:2`,
    ]);
  });

  it('lets the template shape a drag, leaves a locked drawing in place, and reports double clicks on a drawing', () => {
    const store = createOverlayStore();
    const { log, callbacks } = withLog();
    const level = store.create({ name: 'level', points: points([0, 50], [20_000, 50]) })!;
    store.pointerDown({ x: 100, y: 50 }, geometry);
    store.pointerDrag({ x: 100, y: 30 }, geometry);
    store.pointerUp();
    expect(store.list({ id: level })[0]!.points.map((p) => p.value)).toEqual([70, 70]);
    const locked = store.create({
      name: 'seg',
      points: points([0, 0], [40_000, 0]),
      lock: true,
      ...callbacks,
    })!;
    store.pointerDown({ x: 300, y: 100 }, geometry);
    store.pointerDrag({ x: 350, y: 80 }, geometry);
    store.pointerUp();
    expect(store.list({ id: locked })[0]!.points).toEqual(points([0, 0], [40_000, 0]));
    expect(store.doubleClick({ x: 300, y: 100 }, geometry)).toBe(true);
    expect(store.doubleClick({ x: 300, y: 10 }, geometry)).toBe(false);
    expect(log).toEqual([`selected:${locked}:2`, `click:${locked}:2`, `double:${locked}:2`]);
  });

  it('merges an override and says whether anything visible changed', () => {
    const store = createOverlayStore();
    const id = store.create({ name: 'seg', points: points([0, 1], [1000, 2]) })!;
    expect(store.override({ id: 'missing', visible: false })).toBe(false);
    expect(store.override({ id, lock: true })).toBe(false);
    expect(store.override({ id, styles: { line: { color: 'red' } } })).toBe(true);
    expect(store.override({ id, visible: false })).toBe(true);
    expect(store.list()[0]).toMatchObject({
      lock: true,
      visible: false,
      styles: { line: { color: 'red' } },
    });
    expect(store.drawn()).toEqual([]);
  });
  it('keeps a drawing just placed selected until the first click of the next placement', () => {
    const store = createOverlayStore();
    const { log, callbacks } = withLog();
    const id = store.create({ name: 'seg', ...callbacks })!;
    store.pointerDown({ x: 0, y: 50 }, geometry);
    store.pointerDown({ x: 400, y: 50 }, geometry);
    expect(store.drawn()[0]).toMatchObject({ selected: true });
    store.create({ name: 'seg' });
    store.pointerDown({ x: 300, y: 10 }, geometry);
    expect(log).toEqual([`drawEnd:${id}:2`, `deselected:${id}:2`]);
  });
});
