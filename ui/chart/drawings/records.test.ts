import { describe, expect, it } from 'vitest';
import { createMemoryStore, type KeyValueStore } from '../../app/state/keyValueStore';
import {
  currentSnapshot,
  historyState,
  MAX_SNAPSHOTS,
  recordSnapshot,
  startHistory,
  stepHistory,
} from './history';
import { drawingLabel, normalizeRecord, sanitizeList, type DrawingRecord } from './records';
import { drawingKey, DRAWINGS_STORE_KEY, readDrawings, writeDrawings } from './store';

const pt = (i: number) => ({ timestamp: 1_700_000_000_000 + i * 60_000, value: 10 + i });
const line = (i = 0): DrawingRecord => ({
  name: 'segment',
  points: [pt(i), pt(i + 1)],
  visible: true,
  lock: false,
});

describe('drawing records', () => {
  it.each([
    ['no name', { points: [pt(0)] }, null],
    ['an unknown template', { name: 'brush', points: [pt(0), pt(1)] }, null],
    ['no points', { name: 'segment' }, null],
    [
      'too few finite points for its template',
      { name: 'segment', points: [pt(0), { timestamp: NaN, value: 1 }] },
      null,
    ],
    [
      'points as text',
      { name: 'horizontalStraightLine', points: [{ timestamp: '1', value: '2' }] },
      null,
    ],
    [
      'a note without text',
      { name: 'textNote', points: [pt(0)], extendData: { text: '   ' } },
      null,
    ],
    [
      'free data over 2000 characters',
      { name: 'horizontalStraightLine', points: [pt(0)], extendData: { x: 'a'.repeat(2001) } },
      { name: 'horizontalStraightLine', points: [pt(0)], visible: true, lock: false },
    ],
    [
      'odd fields',
      {
        name: 'horizontalStraightLine',
        points: [pt(0), null, { value: 3 }],
        visible: 0,
        lock: 'yes',
        zLevel: Infinity,
        styles: [1],
      },
      { name: 'horizontalStraightLine', points: [pt(0)], visible: true, lock: false },
    ],
    [
      'hidden, locked, ordered and styled',
      {
        name: 'textNote',
        points: [pt(0)],
        visible: false,
        lock: true,
        zLevel: 3,
        styles: { line: { color: '#ffffff' } },
        extendData: { text: 'x' },
      },
      {
        name: 'textNote',
        points: [pt(0)],
        visible: false,
        lock: true,
        zLevel: 3,
        styles: { line: { color: '#ffffff' } },
        extendData: { text: 'x' },
      },
    ],
  ])('%s', (_, raw, expected) => {
    expect(normalizeRecord(raw)).toEqual(expected);
  });

  it('keeps the first 12 points and the first 60 drawable records of a list', () => {
    const many = normalizeRecord({
      name: 'segment',
      points: Array.from({ length: 15 }, (_, i) => pt(i)),
    });
    expect(many?.points).toEqual(Array.from({ length: 12 }, (_, i) => pt(i)));
    const list = sanitizeList([{ name: 'nope' }, ...Array.from({ length: 70 }, (_, i) => line(i))]);
    expect(list).toHaveLength(60);
    expect(list[0]).toEqual(line(0));
    expect(sanitizeList('not a list')).toEqual([]);
  });

  it('labels a drawing by its note text, its tool or its name', () => {
    expect(drawingLabel('textNote', { text: ' 放量 ' })).toBe('放量');
    expect(drawingLabel('fibonacciLine', null)).toBe('斐波那契回撤');
    expect(drawingLabel('mystery', null)).toBe('mystery');
  });
});

describe('drawing store', () => {
  it('drops a malformed record alone and a corrupted store reads as empty', () => {
    const kv = createMemoryStore({
      [DRAWINGS_STORE_KEY]: JSON.stringify({
        'a|5m': {
          at: 1,
          list: [line(0), { name: 'segment', points: [{ timestamp: 1 }] }, 'junk', line(2)],
        },
        'b|5m': 'junk',
      }),
    });
    expect(readDrawings(kv, 'a|5m')).toEqual([line(0), line(2)]);
    expect(readDrawings(kv, 'b|5m')).toEqual([]);
    kv.setItem(DRAWINGS_STORE_KEY, '{not json');
    expect(readDrawings(kv, 'a|5m')).toEqual([]);
  });

  it('writes one key without touching the others; an empty list removes the key', () => {
    const kv = createMemoryStore();
    expect(writeDrawings(kv, 'a|5m', [line(0)], 1)).toBe(true);
    expect(writeDrawings(kv, 'b|day', [line(1)], 2)).toBe(true);
    expect(readDrawings(kv, 'a|5m')).toEqual([line(0)]);
    expect(writeDrawings(kv, 'a|5m', [], 3)).toBe(true);
    expect(Object.keys(JSON.parse(kv.getItem(DRAWINGS_STORE_KEY) ?? '{}'))).toEqual(['b|day']);
    expect(writeDrawings(kv, 'b|day', [], 4)).toBe(true);
    expect(kv.getItem(DRAWINGS_STORE_KEY)).toBeNull();
  });

  it('keeps the drawings of 分时, 五日 and the K-lines apart per security and period', () => {
    const kv = createMemoryStore();
    const views = [
      ['1.600000', 'intraday'],
      ['1.600000', 'fiveday'],
      ['1.600000', 'day'],
      ['0.000001', 'intraday'],
      ['0.000001', 'fiveday'],
    ] as const;
    views.forEach(([secid, period], i) =>
      writeDrawings(kv, drawingKey(secid, period), [line(i)], i),
    );
    views.forEach(([secid, period], i) =>
      expect(readDrawings(kv, drawingKey(secid, period))).toEqual([line(i)]),
    );
  });

  it('keeps 80 keys: the 81st saved removes the oldest save', () => {
    const kv = createMemoryStore();
    for (let i = 0; i < 80; i += 1) writeDrawings(kv, `k${i}|5m`, [line()], 1000 - i);
    writeDrawings(kv, 'new|5m', [line()], 2000);
    const keys = Object.keys(JSON.parse(kv.getItem(DRAWINGS_STORE_KEY) ?? '{}'));
    expect(keys).toHaveLength(80);
    expect(keys).toContain('new|5m');
    expect(keys).not.toContain('k79|5m');
  });

  it('reports a full store, and writes nothing over a store it cannot read', () => {
    const full = createMemoryStore();
    const quota: KeyValueStore = { ...full, setItem: () => undefined };
    expect(writeDrawings(quota, 'a|5m', [line()], 1)).toBe(false);
    const throwing: KeyValueStore = {
      ...full,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(writeDrawings(throwing, 'a|5m', [line()], 1)).toBe(false);
    let written = false;
    const unreadable: KeyValueStore = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        written = true;
      },
      removeItem: () => undefined,
    };
    expect(writeDrawings(unreadable, 'a|5m', [line()], 1)).toBe(false);
    expect(written).toBe(false);
  });
});

describe('undo history', () => {
  it('records changes only, drops redo steps on a new change and keeps 100 snapshots', () => {
    let history = startHistory([]);
    history = recordSnapshot(history, [line(0)]);
    expect(recordSnapshot(history, [line(0)])).toBe(history);
    history = recordSnapshot(history, [line(0), line(1)]);
    const back = stepHistory(history, -1);
    expect(back && currentSnapshot(back)).toEqual([line(0)]);
    expect(back && historyState(back)).toEqual({ canUndo: true, canRedo: true });
    const branched = back ? recordSnapshot(back, [line(5)]) : history;
    expect(branched.snapshots).toHaveLength(3);
    expect(historyState(branched)).toEqual({ canUndo: true, canRedo: false });
    expect(stepHistory(branched, 1)).toBeNull();

    let long = startHistory([]);
    for (let i = 0; i < 150; i += 1) long = recordSnapshot(long, [line(i)]);
    expect(long.snapshots).toHaveLength(MAX_SNAPSHOTS);
    expect(long.position).toBe(MAX_SNAPSHOTS - 1);
    expect(currentSnapshot({ ...long, position: 0 })).toEqual([line(50)]);
  });
});
