import { describe, expect, it, vi } from 'vitest';
import { allowedLayouts, computeViewportProfile } from '../viewport';
import { buildCommands, rankCommands, type CommandActions, type CommandState } from './commands';

const actions = (): CommandActions => ({
  setPeriod: vi.fn(),
  openIndicators: vi.fn(),
  openSettings: vi.fn(),
  openAlerts: vi.fn(),
  toggleMaximize: vi.fn(),
  exportChart: vi.fn(),
  switchSymbol: vi.fn(),
  setLayout: vi.fn(),
});

const desktop: CommandState = {
  maximized: false,
  watchlist: [
    { ticker: '600519', name: '贵州茅台', secid: '1.600519' },
    { ticker: '000001', name: '上证指数', secid: '1.000001' },
    { ticker: '000001', name: '平安银行', secid: '0.000001' },
    { ticker: '159915', name: '' },
  ],
  layouts: [1, 2, 4, 6, 8],
};

const commands = buildCommands(desktop, actions());
const ids = (list: readonly { id: string }[]) => list.map((c) => c.id);
const PERIOD_IDS = ['intraday', 'fiveday', '5m', '15m', '30m', '60m', 'day', 'week', 'month'].map(
  (key) => `period-${key}`,
);
const FIRST_OTHERS = ['indicators', 'settings', 'alerts'];

describe('the command list', () => {
  it('is built in order: periods, panels, watchlist securities once per ticker, layouts', () => {
    expect(ids(commands)).toEqual([
      ...PERIOD_IDS,
      ...FIRST_OTHERS,
      'maximize',
      'export-png',
      'export-csv',
      'symbol-600519',
      'symbol-000001',
      'symbol-159915',
      ...[1, 2, 4, 6, 8].map((n) => `layout-${n}`),
    ]);
    const byId = (id: string) => commands.find((c) => c.id === id);
    expect(byId('period-day')).toMatchObject({
      label: '切换周期：日线',
      group: '周期',
      keywords: ['day', '101'],
    });
    expect(byId('indicators')?.shortcut).toBe('F');
    expect(byId('symbol-000001')).toMatchObject({
      label: '切换标的：000001 上证指数',
      keywords: ['上证指数', '1.000001'],
    });
    expect(byId('symbol-159915')).toMatchObject({ label: '切换标的：159915', keywords: [] });
    expect(byId('layout-8')).toMatchObject({
      label: '切换为 8 窗口',
      keywords: ['layout', '8window'],
    });
  });

  it('names the maximise command by the current state and runs the given actions', () => {
    const done = actions();
    const list = buildCommands({ ...desktop, maximized: true }, done);
    expect(list.find((c) => c.id === 'maximize')?.label).toBe('退出当前窗口全屏');
    for (const id of ['period-week', 'export-csv', 'symbol-600519', 'layout-6', 'maximize'])
      list.find((c) => c.id === id)?.run();
    expect(done.setPeriod).toHaveBeenCalledWith('week');
    expect(done.exportChart).toHaveBeenCalledWith('csv');
    expect(done.switchSymbol).toHaveBeenCalledWith('600519', '1.600519');
    expect(done.setLayout).toHaveBeenCalledWith(6);
    expect(done.toggleMaximize).toHaveBeenCalledOnce();
  });

  it('offers layouts 1 and 2 only on a folded touch device', () => {
    const folded = computeViewportProfile({
      touch: true,
      width: 390,
      height: 844,
      screenWidth: 390,
      screenHeight: 844,
      devicePixelRatio: 3,
    });
    const list = buildCommands({ ...desktop, layouts: allowedLayouts(folded) }, actions());
    expect(ids(list).filter((id) => id.startsWith('layout-'))).toEqual(['layout-1', 'layout-2']);
  });
});

describe('rankCommands', () => {
  it.each([
    ['empty: the nine periods and the first three others', '  ', [...PERIOD_IDS, ...FIRST_OTHERS]],
    ['日线: one command, its label contains the query (30)', '日线', ['period-day']],
    ['day: found through its keywords (10)', 'day', ['period-day']],
    ['fenshi: the 分时 view by the reading of its label', 'fenshi', ['period-intraday']],
    ['an exact label', '打开设置', ['settings']],
    [
      'a prefix ranks above containment, list order among equals',
      '切换为',
      ['layout-1', 'layout-2', 'layout-4', 'layout-6', 'layout-8'],
    ],
    ['case and white space do not matter', 'C S V', ['export-csv']],
    ['the group is searched', '导出', ['export-png', 'export-csv']],
    ['a secid is a keyword', '1.600519', ['symbol-600519']],
    ['a second entry of a listed ticker is not offered', '平安', []],
    ['8 window', '8 window', ['layout-8']],
    ['nothing matches', 'zzz', []],
  ])('%s', (_name, query, expected) => {
    expect(ids(rankCommands(commands, query))).toEqual(expected);
  });

  it('puts the exact label first, then label prefixes, then containment, then keywords', () => {
    const make = (id: string, label: string, keywords: string[] = []) => ({
      id,
      label,
      group: 'g',
      keywords,
      run: () => undefined,
    });
    const list = [
      make('keyword', 'zz', ['ma']),
      make('contains', 'xma'),
      make('prefix', 'max'),
      make('exact', 'MA'),
    ];
    expect(ids(rankCommands(list, 'ma'))).toEqual(['exact', 'prefix', 'contains', 'keyword']);
    const many = Array.from({ length: 20 }, (_, i) => make(`c${i}`, `ma${i}`));
    expect(rankCommands(many, 'ma')).toHaveLength(12);
  });
});
