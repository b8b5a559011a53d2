import { describe, expect, it } from 'vitest';
import { createMemoryStore, type KeyValueStore } from '../../app/state/keyValueStore';
import type { OverlayCreate, OverlayInstance } from '../engine/types';
import { createCellDrawings, type CellDrawingsDeps, type DrawingChart } from './cellDrawings';
import { DRAWINGS_STORE_KEY, readDrawings } from './store';

const T0 = 1_700_000_000_000;
const bar = (i: number) => ({ timestamp: T0 + i * 300_000, open: 1, high: 1, low: 1, close: 1 });

/** The overlay part of a chart: placement is finished by `place`. */
function fakeChart(bars = 50) {
  const overlays: (OverlayInstance & { create: OverlayCreate; placing: boolean })[] = [];
  let next = 0;
  const event = (o: (typeof overlays)[number]) => ({ overlay: record(o), chart: null });
  const record = (o: (typeof overlays)[number]): OverlayInstance => ({
    id: o.id,
    name: o.name,
    paneId: o.paneId,
    points: o.points.map((p) => ({ ...p })),
    visible: o.visible,
    lock: o.lock,
    zLevel: o.zLevel,
    styles: o.styles,
    extendData: o.extendData,
  });
  const data = Array.from({ length: bars }, (_, i) => bar(i));
  const scrolled: number[] = [];
  const chart: DrawingChart = {
    createOverlay(create) {
      const o = {
        id: `o${++next}`,
        name: create.name,
        paneId: create.paneId ?? 'candle_pane',
        points: (create.points ?? []).map((p) => ({ ...p })),
        visible: create.visible ?? true,
        lock: create.lock ?? false,
        zLevel: create.zLevel ?? overlays.length,
        styles: create.styles ?? null,
        extendData: create.extendData,
        create,
        placing: !create.points,
      };
      overlays.push(o);
      return o.id;
    },
    getOverlays: (filter) => overlays.filter((o) => !filter?.id || o.id === filter.id).map(record),
    overrideOverlay(change) {
      const o = overlays.find((x) => x.id === change.id);
      if (!o) return false;
      if (change.points) o.points = change.points;
      if (change.styles) o.styles = { ...o.styles, ...change.styles };
      if (change.visible !== undefined) o.visible = change.visible;
      if (change.lock !== undefined) o.lock = change.lock;
      if (change.extendData !== undefined) o.extendData = change.extendData;
      return true;
    },
    removeOverlay(filter) {
      const gone = overlays.filter((o) => !filter?.id || o.id === filter.id);
      for (const o of gone) {
        overlays.splice(overlays.indexOf(o), 1);
        o.create.onRemoved?.(event(o));
      }
      return gone.length > 0;
    },
    getDataList: () => data,
    scrollToTimestamp: (time) => void scrolled.push(time),
  };
  return {
    chart,
    data,
    scrolled,
    overlays,
    /** The user clicks the points of the drawing being placed. */
    place(points: { timestamp: number; value: number }[]) {
      const o = overlays.find((x) => x.placing);
      if (!o) throw new Error('nothing being placed');
      o.points = points;
      o.placing = false;
      o.create.onDrawEnd?.(event(o));
      return o.id;
    },
    doubleClick(id: string) {
      const o = overlays.find((x) => x.id === id);
      if (o) o.create.onDoubleClick?.(event(o));
    },
  };
}

function manualTimers() {
  let queue: { at: number; fn: () => void; id: number }[] = [];
  let now = 0;
  let id = 0;
  return {
    setTimeout: (fn: () => void, ms: number) => (queue.push({ at: now + ms, fn, id: ++id }), id),
    clearTimeout: (handle: unknown) => void (queue = queue.filter((t) => t.id !== handle)),
    advance(ms: number) {
      now += ms;
      for (;;) {
        const due = queue.filter((t) => t.at <= now).sort((a, b) => a.at - b.at)[0];
        if (!due) return;
        queue = queue.filter((t) => t !== due);
        due.fn();
      }
    },
  };
}

function setUp(
  options: { kv?: KeyValueStore; key?: string; bars?: number; notes?: (string | undefined)[] } = {},
) {
  const fake = fakeChart(options.bars);
  const timers = manualTimers();
  const kv = options.kv ?? createMemoryStore();
  const calls = { objects: 0, selected: [] as (string | null)[], failed: 0, notes: [] as string[] };
  let key = options.key ?? '1.600000|5m';
  const answers = [...(options.notes ?? [])];
  const deps: CellDrawingsDeps = {
    chart: () => fake.chart,
    drawingKey: () => key,
    kv,
    timers,
    now: () => 1000,
    editTextNote: async (text) => {
      calls.notes.push(text);
      return answers.shift();
    },
    onObjectsChange: () => void (calls.objects += 1),
    onDrawingSelect: (view) => void calls.selected.push(view?.id ?? null),
    onSaveFailed: () => void (calls.failed += 1),
  };
  const drawings = createCellDrawings(deps);
  return { drawings, fake, timers, kv, calls, setKey: (k: string) => void (key = k) };
}

const pts = (...values: number[]) =>
  values.map((value, i) => ({ timestamp: bar(i * 3).timestamp, value }));

describe('cell drawings', () => {
  it('a drawing still being placed is not an object of the cell, nor saved, until its last point', () => {
    const { drawings, fake, timers, kv } = setUp();
    drawings.restore();
    drawings.startDraw('straightLine');
    fake.place(pts(10, 11));
    drawings.startDraw('segment');
    // The engine already holds the first clicked point and the one following the pointer.
    (fake.overlays.at(-1) as { points: unknown }).points = pts(9, 12);
    drawings.persistDrawings();
    expect(drawings.listDrawings().map((d) => d.name)).toEqual(['straightLine']);
    expect(drawings.drawingCount()).toBe(1);
    expect(readDrawings(kv, '1.600000|5m').map((d) => d.name)).toEqual(['straightLine']);
    fake.place(pts(9, 12));
    timers.advance(120);
    expect(drawings.listDrawings().map((d) => d.name)).toEqual(['straightLine', 'segment']);
    expect(readDrawings(kv, '1.600000|5m')).toHaveLength(2);
  });

  it('draws, saves after 120 ms, undoes, redoes and undoes a clearing', () => {
    const { drawings, fake, timers, kv, calls } = setUp();
    drawings.restore();
    drawings.startDraw('straightLine', { styles: { line: { color: '#4f9cf9', size: 1.4 } } });
    const id = fake.place(pts(10, 11));
    expect(drawings.getSelectedDrawing()?.id).toBe(id);
    expect(calls.selected.at(-1)).toBe(id);
    expect(readDrawings(kv, '1.600000|5m')).toEqual([]);
    timers.advance(120);
    expect(readDrawings(kv, '1.600000|5m')).toHaveLength(1);
    drawings.startDraw('fibonacciLine');
    fake.place(pts(9, 12));
    timers.advance(120);
    expect(drawings.listDrawings().map((d) => d.label)).toEqual(['趋势线', '斐波那契回撤']);

    expect(drawings.undoDrawings()).toBe(true);
    expect(drawings.listDrawings().map((d) => d.name)).toEqual(['straightLine']);
    expect(readDrawings(kv, '1.600000|5m')).toHaveLength(1);
    expect(drawings.redoDrawings()).toBe(true);
    expect(drawings.drawingCount()).toBe(2);
    expect(drawings.drawingHistoryState()).toEqual({ canUndo: true, canRedo: false });

    drawings.clearDrawings();
    expect(kv.getItem(DRAWINGS_STORE_KEY)).toBeNull();
    expect(drawings.undoDrawings()).toBe(true);
    expect(drawings.drawingCount()).toBe(2);
    expect(drawings.redoDrawings()).toBe(true);
    expect(drawings.drawingCount()).toBe(0);
  });

  it('restores the stored list once bars exist, dropping a malformed record alone', () => {
    const kv = createMemoryStore({
      [DRAWINGS_STORE_KEY]: JSON.stringify({
        '1.600000|5m': {
          at: 1,
          list: [
            { name: 'segment', points: pts(1, 2), visible: false, lock: true },
            { name: 'segment', points: [{ timestamp: 'x' }] },
            {
              name: 'textNote',
              points: [{ timestamp: T0 + 7, value: 3 }],
              extendData: { text: 'hi' },
            },
          ],
        },
      }),
    });
    const empty = setUp({ kv, bars: 0 });
    empty.drawings.scheduleRestore();
    empty.timers.advance(1200 * 6);
    expect(empty.drawings.drawingCount()).toBe(0);

    const { drawings, fake } = setUp({ kv });
    drawings.restore();
    expect(fake.overlays.map((o) => [o.name, o.visible, o.lock])).toEqual([
      ['segment', false, true],
      ['textNote', true, false],
    ]);
    // A point on a loaded bar carries its index; one between bars is placed by time.
    expect(fake.overlays[0]?.create.points?.[1]).toMatchObject({ dataIndex: 3 });
    expect(fake.overlays[1]?.create.points?.[0]).not.toHaveProperty('dataIndex');
    // Restoring again for the same key changes nothing.
    drawings.restore();
    expect(fake.overlays).toHaveLength(2);
  });

  it('saves nothing for a key whose drawings were never restored, so they are not lost', () => {
    const kv = createMemoryStore();
    const first = setUp({ kv });
    first.drawings.restore();
    first.drawings.startDraw('segment');
    first.fake.place(pts(1, 2));
    first.drawings.persistDrawings();

    const second = setUp({ kv, bars: 0 });
    second.drawings.save();
    second.drawings.forgetKey();
    second.drawings.markForRestore();
    second.setKey('1.600000|day');
    second.drawings.save();
    expect(readDrawings(kv, '1.600000|5m')).toHaveLength(1);
  });

  it('keeps two cells on different keys apart in one store', () => {
    const kv = createMemoryStore();
    const a = setUp({ kv, key: '1.600000|5m' });
    const b = setUp({ kv, key: '0.000001|day' });
    for (const cell of [a, b]) cell.drawings.restore();
    a.drawings.startDraw('segment');
    a.fake.place(pts(1, 2));
    b.drawings.startDraw('rectangleShape');
    b.fake.place(pts(3, 4));
    a.drawings.persistDrawings();
    b.drawings.persistDrawings();
    expect(readDrawings(kv, '1.600000|5m').map((r) => r.name)).toEqual(['segment']);
    expect(readDrawings(kv, '0.000001|day').map((r) => r.name)).toEqual(['rectangleShape']);
    // Period change: save, forget, restore the new key's (none), then back again.
    a.drawings.save();
    a.drawings.forgetKey();
    a.drawings.markForRestore();
    a.setKey('1.600000|day');
    a.drawings.restore();
    expect(a.drawings.drawingCount()).toBe(0);
    a.drawings.forgetKey();
    a.drawings.markForRestore();
    a.setKey('1.600000|5m');
    a.drawings.restore();
    expect(a.drawings.listDrawings().map((d) => d.name)).toEqual(['segment']);
  });

  it('runs the text-note dialog: cancel removes a new note, text is kept as given', async () => {
    const { drawings, fake, timers, kv, calls } = setUp({
      notes: [undefined, '  <img src=x onerror=alert(1)>  ', '', undefined],
    });
    drawings.restore();
    drawings.startDraw('textNote');
    fake.place(pts(5));
    await Promise.resolve();
    timers.advance(200);
    expect(drawings.drawingCount()).toBe(0);
    expect(readDrawings(kv, '1.600000|5m')).toEqual([]);

    drawings.startDraw('textNote');
    const id = fake.place(pts(5));
    await Promise.resolve();
    expect(drawings.listDrawings()[0]?.label).toBe('<img src=x onerror=alert(1)>');
    expect(readDrawings(kv, '1.600000|5m')[0]?.extendData).toEqual({
      text: '<img src=x onerror=alert(1)>',
    });
    // Editing: an empty text removes the note; cancelling an edit keeps it.
    fake.doubleClick(id);
    await Promise.resolve();
    expect(calls.notes).toEqual(['', '', '<img src=x onerror=alert(1)>']);
    expect(drawings.drawingCount()).toBe(0);
  });

  it('selects, focuses, hides, locks, restyles and deletes; a full store is reported', () => {
    const kv = createMemoryStore();
    let full = false;
    const store: KeyValueStore = { ...kv, setItem: (k, v) => void (full || kv.setItem(k, v)) };
    const { drawings, fake, calls } = setUp({ kv: store });
    drawings.restore();
    drawings.startDraw('segment');
    const id = fake.place(pts(1, 2));
    expect(drawings.focusDrawing(id)?.id).toBe(id);
    expect(fake.scrolled).toEqual([bar(0).timestamp]);
    expect(drawings.setDrawingLocked(id, true)).toBe(true);
    expect(drawings.setDrawingLocked(id, true)).toBe(false);
    expect(
      drawings.updateDrawing(id, { styles: { line: { color: '#ffffff', size: 3 } }, points: [] }),
    ).toBe(true);
    expect(drawings.listDrawings()[0]).toMatchObject({
      locked: true,
      styles: { line: { color: '#ffffff', size: 3 } },
    });
    expect(drawings.setDrawingVisible(id, false)).toBe(true);
    expect(drawings.getSelectedDrawing()).toBeNull();
    expect(drawings.selectDrawing(id)).toBeNull();
    expect(drawings.deleteSelectedDrawing()).toBe(false);
    full = true;
    drawings.setDrawingVisible(id, true);
    expect(calls.failed).toBe(1);
    full = false;
    drawings.selectDrawing(id);
    expect(drawings.deleteSelectedDrawing()).toBe(true);
    expect(drawings.drawingCount()).toBe(0);
    expect(drawings.updateDrawing('missing', { lock: true })).toBe(false);
  });
});
