import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  defaultIndicatorConfig,
  defaultIndicatorSet,
  findIndicator,
  type IndicatorConfig,
  type IndicatorSet,
} from '../../chart/indicators/catalog';
import { pageTimers } from '../../base/timers';
import { buildIndicatorList } from './indicatorList';
import {
  createIndicatorPanelModel,
  NOTE_MS,
  PENDING_EDIT_MS,
  type WindowScope,
} from './indicatorPanelModel';
import { readParamText } from './paramText';

const entry = (key: string) => defaultIndicatorConfig(key) as IndicatorConfig;
const keys = (set: IndicatorSet) => [set.main.map((e) => e.key), set.panes.map((e) => e.key)];

function setup(initial: IndicatorSet = defaultIndicatorSet(), windowScope?: WindowScope) {
  let global = initial;
  const writes: IndicatorSet[] = [];
  const renders: string[] = [];
  const notes: string[] = [];
  const model = createIndicatorPanelModel({
    timers: pageTimers,
    getGlobalSet: () => global,
    setGlobalSet(set) {
      expect(model.saving()).toBe(true);
      writes.push(set);
      global = set;
    },
    render: {
      all: () => renders.push('all'),
      list: () => renders.push('list'),
      editor: () => renders.push('editor'),
      note: (text) => notes.push(text),
    },
  });
  if (windowScope) model.setWindowScope(windowScope);
  return { model, writes, renders, notes, global: () => global };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('adding against the limits', () => {
  it.each([
    {
      name: 'a fifth main-pane indicator',
      set: { main: ['MA', 'EMA', 'BOLL', 'BBI'].map(entry), panes: [] },
      add: 'SAR',
      note: '主图最多叠加 4 个指标',
    },
    {
      name: 'a sixth sub-pane indicator',
      set: { main: [], panes: ['VOL', 'MACD', 'KDJ', 'RSI', 'CCI'].map(entry) },
      add: 'OBV',
      note: '副图最多 5 个指标',
    },
  ])('refuses $name with its note for 2400 ms and changes nothing', ({ set, add, note }) => {
    const t = setup(set);
    t.model.add(add);
    expect(t.writes).toEqual([]);
    expect(t.notes).toEqual([note]);
    expect(t.global()).toBe(set);
    vi.advanceTimersByTime(NOTE_MS - 1);
    t.model.add(add); // a second refusal restarts the 2400 ms
    vi.advanceTimersByTime(NOTE_MS - 1);
    expect(t.notes).toEqual([note, note]);
    vi.advanceTimersByTime(1);
    expect(t.notes).toEqual([note, note, '']);
  });

  it('appends the default entry to its list and selects it; a present key is only selected', () => {
    const t = setup();
    t.model.add('RSI');
    expect(keys(t.global())).toEqual([['MA'], ['VOL', 'MACD', 'RSI']]);
    expect(t.global().panes[2]).toEqual(entry('RSI'));
    expect(t.model.selected()).toBe('RSI');
    t.model.add('VOL');
    t.model.add('NOPE');
    expect(t.writes).toHaveLength(1);
    expect(t.model.selected()).toBe('VOL');
  });

  it('removing the selected entry selects the first remaining one, of main, else of panes', () => {
    const t = setup();
    t.model.select('VOL');
    t.model.remove('VOL');
    expect(t.model.selected()).toBe('MA');
    t.model.remove('MA');
    expect(t.model.selected()).toBe('MACD');
    t.model.remove('MACD');
    expect(t.model.selected()).toBeNull();
    expect(keys(t.global())).toEqual([[], []]);
  });

  it('toggles visibility and resets an entry to its defaults', () => {
    const t = setup();
    t.model.toggleVisible('MACD');
    expect(t.global().panes[1]?.visible).toBe(false);
    t.model.stageEdit('MACD', { kind: 'color', index: 0, value: '#123456' });
    t.model.resetEntry('MACD'); // the pending colour is written first, then reset
    expect(t.writes.map((w) => w.panes[1]?.colors[0])).toEqual([
      entry('MACD').colors[0],
      '#123456',
      entry('MACD').colors[0],
    ]);
    expect(t.global().panes[1]).toEqual(entry('MACD'));
  });
});

describe('search', () => {
  it('量能 shows VOL among the added and offers OBV, VR and PVT under its family', () => {
    const list = buildIndicatorList(defaultIndicatorSet(), '量能');
    expect(list.added.map((row) => row.descriptor.key)).toEqual(['VOL']);
    expect(list.families.map((g) => g.family)).toEqual(['副图 · 量能']);
    expect(list.addableKeys).toEqual(['OBV', 'VR', 'PVT']);
  });

  it.each([
    ['', 22],
    ['RSI 强弱', 1],
    ['macd', 0],
    ['  ', 22],
    ['趋势 均线', 2],
    ['不存在', 0],
  ])('%j offers %i addable indicators', (search, count) => {
    expect(buildIndicatorList(defaultIndicatorSet(), search).addableKeys).toHaveLength(count);
  });

  it('Enter adds the first addable match, and nothing for an empty search', () => {
    const t = setup();
    t.model.setSearch('   ');
    t.model.addFirstMatch();
    expect(t.writes).toEqual([]);
    t.model.setSearch('量能');
    t.model.addFirstMatch();
    expect(keys(t.global())[1]).toEqual(['VOL', 'MACD', 'OBV']);
  });
});

describe('typing in a parameter field', () => {
  const period = { kind: 'param' as const, index: 0 };

  it('"1" then "12" within 260 ms writes once, with 12, and only the list is drawn again', () => {
    const t = setup();
    t.model.stageEdit('MA', { ...period, value: 1 });
    vi.advanceTimersByTime(PENDING_EDIT_MS - 60);
    t.model.stageEdit('MA', { ...period, value: 12 });
    vi.advanceTimersByTime(PENDING_EDIT_MS - 1);
    expect(t.writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(t.writes.map((w) => w.main[0]?.params)).toEqual([[12, 10, 20, 60]]);
    expect(t.renders).toEqual(['list']);
  });

  it('5000 is stored as the upper bound 1000', () => {
    const t = setup();
    t.model.stageEdit('MA', { ...period, value: 5000 });
    t.model.flush();
    expect(t.global().main[0]?.params[0]).toBe(1000);
  });

  it('a field that stops holding a number takes its staged edit back: nothing is written', () => {
    const t = setup();
    t.model.stageEdit('MA', { ...period, value: 1 });
    t.model.dropEdit('MA', 'param:1'); // another field: no effect
    t.model.dropEdit('MA', 'param:0');
    vi.advanceTimersByTime(PENDING_EDIT_MS * 2);
    t.model.flush();
    expect(t.writes).toEqual([]);
  });

  it('an edit of another field, or any other operation, writes the pending edit first', () => {
    const t = setup();
    t.model.stageEdit('MA', { ...period, value: 7 });
    t.model.stageEdit('MA', { kind: 'param', index: 1, value: 9 });
    expect(t.writes.map((w) => w.main[0]?.params)).toEqual([[7, 10, 20, 60]]);
    t.model.select('VOL');
    expect(t.writes.map((w) => w.main[0]?.params[1])).toEqual([10, 9]);
  });

  const ma = findIndicator('MA')?.params[0];
  const boll = findIndicator('BOLL')?.params[1];
  it.each([
    ['12', ma, 12, ''],
    ['', ma, undefined, '请输入数字'],
    ['12abc', ma, undefined, '请输入数字'],
    ['-5', ma, 1, '超出范围 1–1000，按 1 生效'],
    ['0', ma, 1, '超出范围 1–1000，按 1 生效'],
    ['7.6', ma, 8, '只取整数，按 8 生效'],
    ['5000', ma, 1000, '超出范围 1–1000，按 1000 生效'],
    [' 2.345 ', boll, 2.35, '最多两位小数，按 2.35 生效'],
    ['7', boll, 5, '超出范围 0.5–5，按 5 生效'],
  ])('reads %j as stored %s with the note %j', (text, param, stored, message) => {
    const reading = readParamText(param!, text);
    expect(reading.stored).toBe(stored);
    expect(reading.message).toBe(message);
    if (stored !== undefined) expect(Number.isFinite(reading.value)).toBe(true);
  });
});

describe('scope', () => {
  function windowCell() {
    let own: IndicatorSet | null = null;
    const scope: WindowScope = {
      getWindowSet: () => own ?? undefined,
      setWindowSet: (set) => void (own = set),
      resetWindowSet: () => void (own = null),
      getWindowLabel: () => ' 600519 贵州茅台 ',
    };
    return { scope, own: () => own };
  }

  it("the first change in the window scope gives the cell a copy of the global set with it; '恢复全局' drops it", () => {
    const cell = windowCell();
    const t = setup(defaultIndicatorSet(), cell.scope);
    t.model.chooseScope('window');
    expect(t.model.scope()).toBe('window');
    expect(t.model.windowWritable()).toBe(true);
    expect(t.model.windowLabel()).toBe('600519 贵州茅台');
    expect(t.model.currentSet()).toEqual(defaultIndicatorSet());
    t.model.stageEdit('MA', { kind: 'param', index: 0, value: 7 });
    t.model.flush();
    expect(t.writes).toEqual([]);
    expect(cell.own()?.main[0]?.params).toEqual([7, 10, 20, 60]);
    expect(keys(cell.own() as IndicatorSet)).toEqual([['MA'], ['VOL', 'MACD']]);
    expect(t.model.currentSet()).toBe(cell.own());

    t.model.select('MACD');
    t.model.useGlobal();
    expect(cell.own()).toBeNull();
    expect(t.model.currentSet()).toEqual(defaultIndicatorSet());
    expect(t.model.selected()).toBe('MA');
  });

  it('without a window set to read, the window scope falls back to the global one', () => {
    const t = setup(defaultIndicatorSet(), { getWindowLabel: () => '' });
    t.model.chooseScope('window');
    expect(t.model.scope()).toBe('global');
    expect(t.model.canReadWindow()).toBe(false);
    t.model.add('RSI');
    expect(t.writes).toHaveLength(1);
  });

  it('choosing a scope whose set lacks the selected key selects its first entry', () => {
    const cell = windowCell();
    const t = setup(defaultIndicatorSet(), cell.scope);
    cell.scope.setWindowSet?.({ main: [], panes: [entry('KDJ')] });
    t.model.select('MACD');
    t.model.chooseScope('window');
    expect(t.model.selected()).toBe('KDJ');
    t.model.chooseScope('global');
    expect(t.model.selected()).toBe('MA');
  });
});
