import { describe, expect, it } from 'vitest';
import { defaultIndicatorConfig, defaultIndicatorSet } from '../../chart/indicators/catalog';
import { createMemoryStore, readRecord } from './keyValueStore';
import { createThrowingStore } from './testStores';
import { defaultWatchlist } from './watchlist';
import {
  readWorkspaceState,
  writeWorkspaceState,
  type CellSymbol,
  type WorkspaceRecord,
} from './workspace';

const KEYS = {
  cells: 'korvane.cells.v1',
  periods: 'korvane.periods.v1',
  chartTypes: 'korvane.chartTypes.v1',
  cellIndicators: 'korvane.cellIndicators.v1',
  comparisons: 'korvane.comparisons.v1',
};

function stored(records: Partial<Record<keyof typeof KEYS, unknown>>) {
  return createMemoryStore(
    Object.fromEntries(
      Object.entries(records).map(([name, value]) => [
        KEYS[name as keyof typeof KEYS],
        JSON.stringify(value),
      ]),
    ),
  );
}

const FIRST_DEFAULT: CellSymbol[] = [{ ticker: '000001', secid: '1.000001' }];

describe('reading the cells list', () => {
  it.each<[string, unknown, CellSymbol[]]>([
    ['absent', undefined, FIRST_DEFAULT],
    ['not a list', { ticker: '600000' }, FIRST_DEFAULT],
    ['an empty list', [], FIRST_DEFAULT],
    ['only invalid elements', [{ ticker: '1' }, 42, null], FIRST_DEFAULT],
    [
      'objects and bare texts, names ignored, invalid secids dropped',
      [
        { ticker: '600519', name: '贵州茅台', secid: '1.600519' },
        ' 000858 ',
        { ticker: '300750', secid: '1.30075' },
      ],
      [{ ticker: '600519', secid: '1.600519' }, { ticker: '000858' }, { ticker: '300750' }],
    ],
    [
      'the same security in several slots stays in each',
      ['600519', { ticker: '600519', secid: '1.600519' }, '600519'],
      [{ ticker: '600519' }, { ticker: '600519', secid: '1.600519' }, { ticker: '600519' }],
    ],
    [
      'an unreadable entry keeps its slot with the default for that position',
      ['600519', { ticker: 'x' }, '000858'],
      [
        { ticker: '600519' },
        { ticker: defaultWatchlist()[1]!.ticker, secid: defaultWatchlist()[1]!.secid },
        { ticker: '000858' },
      ],
    ],
    ['two old default ETFs', ['513090', { ticker: '159920' }], defaultWatchlist()],
    [
      'an old default ETF and another code',
      ['513090', '600519'],
      [{ ticker: '513090' }, { ticker: '600519' }],
    ],
    [
      'an old default ETF and an invalid element',
      ['513090', { ticker: 'x' }],
      [
        { ticker: '513090' },
        { ticker: defaultWatchlist()[1]!.ticker, secid: defaultWatchlist()[1]!.secid },
      ],
    ],
  ])('%s', (_, cells, expected) => {
    expect(readWorkspaceState(stored(cells === undefined ? {} : { cells })).cells).toEqual(
      expected,
    );
  });
});

describe('reading the per-slot indicator sets', () => {
  it('keeps only property names that are whole numbers 0 … 7, each set normalised', () => {
    const kdj = { main: [], panes: [{ key: 'KDJ' }] };
    const cellIndicators = {
      '0': { foo: 1 },
      '7': kdj,
      '8': kdj,
      '-1': kdj,
      '1.5': kdj,
      '': kdj,
      x: kdj,
      '2.0': kdj,
    };
    const { cellIndicators: sets } = readWorkspaceState(stored({ cellIndicators }));
    expect(sets).toEqual({
      0: defaultIndicatorSet(),
      2: { main: [], panes: [defaultIndicatorConfig('KDJ')] },
      7: { main: [], panes: [defaultIndicatorConfig('KDJ')] },
    });
  });

  it.each([
    ['a list', [defaultIndicatorSet()]],
    ['text', 'MA'],
    ['absent', undefined],
  ])('gives no sets for a stored value that is %s', (_, cellIndicators) => {
    expect(
      readWorkspaceState(stored(cellIndicators === undefined ? {} : { cellIndicators }))
        .cellIndicators,
    ).toEqual({});
  });
});

describe('reading periods and chart types', () => {
  it.each<[string, unknown, string[]]>([
    ['absent', undefined, []],
    ['not a list', { 0: 'day' }, []],
    ['keys as stored, unknown ones too', ['day', 'week', 'bogus'], ['day', 'week', 'bogus']],
  ])('reads periods that are %s', (_, periods, expected) => {
    expect(readWorkspaceState(stored(periods === undefined ? {} : { periods })).periods).toEqual(
      expected,
    );
  });

  it('takes a false or missing entry as the default', () => {
    const state = readWorkspaceState(
      stored({ periods: ['day', null, false, ''], chartTypes: [null, 'ohlc', 0] }),
    );
    expect(state.periods).toEqual(['day', '5m', '5m', '5m']);
    expect(state.chartTypes).toEqual(['candles', 'ohlc', 'candles']);
  });
});

describe('reading the per-slot comparisons', () => {
  it('normalises each slot against that slot ticker', () => {
    const comparisons = {
      '0': ['600519', '000001', '000858', '300750', '601318'],
      '1': [{ ticker: '600519', name: '贵州茅台' }, '600519'],
      '9': ['600519'],
    };
    const state = readWorkspaceState(
      stored({ cells: [{ ticker: '000001', secid: '1.000001' }, '600036'], comparisons }),
    );
    expect(state.comparisons[0]?.map((c) => [c.ticker, c.color])).toEqual([
      ['600519', '#e2b653'],
      ['000858', '#66a7ff'],
      ['300750', '#c88af4'],
    ]);
    expect(state.comparisons[1]).toEqual([
      { ticker: '600519', name: '贵州茅台', color: '#e2b653' },
    ]);
    expect(Object.keys(state.comparisons)).toEqual(['0', '1']);
  });
});

describe('writing the per-cell state', () => {
  const record: WorkspaceRecord = {
    cells: [
      { ticker: '600519', secid: '1.600519' },
      { ticker: '000858' },
      { ticker: '300750', secid: '0.300750' },
    ],
    periods: ['day', '15m'],
    chartTypes: ['heikin', 'area', 'hollow'],
    cellIndicators: { 1: { main: [], panes: [defaultIndicatorConfig('RSI')!] } },
    comparisons: { 0: [{ ticker: '000858', color: '#e2b653' }], 2: [] },
  };

  it('round-trips every per-cell record', () => {
    const kv = createMemoryStore();
    writeWorkspaceState(kv, record);
    expect(readWorkspaceState(kv)).toEqual({
      ...record,
      chartTypes: [
        'heikin',
        'area',
        'hollow',
        'candles',
        'candles',
        'candles',
        'candles',
        'candles',
      ],
    });
  });

  it('writes the first 8 cells and periods, exactly 8 known chart types, and slots 0 … 7 only', () => {
    const kv = createMemoryStore();
    const tickers = Array.from({ length: 10 }, (_, i) => `60000${i}`);
    writeWorkspaceState(kv, {
      cells: tickers.map((ticker) => ({ ticker })),
      periods: tickers.map(() => 'day'),
      chartTypes: ['line', 'bogus', '', 'ohlc', 'candles', 'hollow', 'heikin', 'area', 'line'],
      cellIndicators: { 8: defaultIndicatorSet() },
      comparisons: { 9: [] },
    });
    expect(readRecord(kv, KEYS.cells, null)).toHaveLength(8);
    expect(readRecord(kv, KEYS.periods, null)).toHaveLength(8);
    expect(readRecord(kv, KEYS.chartTypes, null)).toEqual([
      'line',
      'candles',
      'candles',
      'ohlc',
      'candles',
      'hollow',
      'heikin',
      'area',
    ]);
    expect(readRecord(kv, KEYS.cellIndicators, null)).toEqual({});
    expect(readRecord(kv, KEYS.comparisons, null)).toEqual({});
  });

  it('writes the names that the migration put in, and reads them back without', () => {
    const kv = stored({ cells: ['513090', '159920'] });
    const migrated = readWorkspaceState(kv);
    writeWorkspaceState(kv, migrated);
    expect(readRecord(kv, KEYS.cells, null)).toEqual(defaultWatchlist());
    expect(readWorkspaceState(kv).cells).toEqual(
      defaultWatchlist().map(({ ticker, secid }) => ({ ticker, secid })),
    );
  });
});

describe('an unavailable store', () => {
  it('reads the defaults and ignores writes', () => {
    const kv = createThrowingStore();
    const state = readWorkspaceState(kv);
    expect(state).toEqual({
      cells: FIRST_DEFAULT,
      periods: [],
      chartTypes: [],
      cellIndicators: {},
      comparisons: {},
    });
    expect(() => writeWorkspaceState(kv, state)).not.toThrow();
  });
});
