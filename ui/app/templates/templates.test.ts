import { describe, expect, it } from 'vitest';
import { defaultIndicatorConfig, defaultIndicatorSet } from '../../chart/indicators/catalog';
import { createGrid } from '../grid';
import { createMemoryStore } from '../state/keyValueStore';
import { createSettingsStore } from '../state/settingsStore';
import { createThrowingStore } from '../state/testStores';
import { defaultWatchlist } from '../state/watchlist';
import { readWorkspaceState, writeWorkspaceState } from '../state/workspace';
import { createFakeCellFactory, createFakeSurface, createFakeViews } from '../testing/fakeCells';
import { pageTimers } from '../../base/timers';
import { applyTemplate, snapshotWorkspace } from './applyTemplate';
import {
  deleteTemplate,
  listTemplates,
  normalizeTemplate,
  saveTemplate,
  type TemplateContent,
} from './templates';

const KEY = 'korvane.workspaceTemplates.v1';
const NOW = 1_765_000_000_000;

function counterClock() {
  let tick = 0;
  return { now: () => NOW + tick++, random: () => 0.5 };
}

const content = (overrides: Partial<TemplateContent> = {}): TemplateContent => ({
  layout: 2,
  cells: [
    { ticker: '600519', secid: '1.600519' },
    { ticker: '000001', secid: '0.000001' },
  ],
  periods: ['day', '15m'],
  chartTypes: ['heikin', 'line'],
  indicatorsBySlot: {},
  comparisonsBySlot: {},
  sync: { crosshair: true, time: false, dateRange: false, symbol: false, interval: false },
  ...overrides,
});

describe('template records', () => {
  it.each([
    ['not an object', ['a']],
    ['no name', { cells: [] }],
    ['a blank name', { name: '   ' }],
  ])('rejects %s', (_name, input) => {
    expect(normalizeTemplate(input, NOW)).toBeUndefined();
  });

  it('repairs every field', () => {
    const template = normalizeTemplate(
      {
        id: 'workspace_1_abcdef',
        name: `  ${'名'.repeat(50)}  `,
        layout: 3,
        cells: ['600000', { ticker: '000001', secid: '9.000001' }, { ticker: 'x' }, 12],
        periods: ['2h', 'day', 'intraday', 'fiveday', 'klt5'],
        chartTypes: ['hollow', 'bogus', 'ohlc', 'area', 'line'],
        indicatorsBySlot: {
          '1': { main: [{ key: 'BOLL' }], panes: [] },
          '8': {},
          '-1': {},
          '1.5': {},
        },
        comparisonsBySlot: { '0': ['600000', '000300', '000300'], '1': [] },
        sync: { crosshair: 0, time: 'true', symbol: true },
        updatedAt: 0,
      },
      NOW,
    );
    expect(template).toMatchObject({
      id: 'workspace_1_abcdef',
      name: '名'.repeat(40),
      layout: 1,
      cells: [{ ticker: '600000' }, { ticker: '000001' }],
      periods: ['5m', 'day', 'intraday', 'fiveday', '5m'],
      chartTypes: ['hollow', 'candles', 'ohlc', 'area', 'line'],
      sync: { crosshair: true, time: false, dateRange: false, symbol: true, interval: false },
      updatedAt: NOW,
    });
    expect(Object.keys(template!.indicatorsBySlot)).toEqual(['1']);
    expect(template!.indicatorsBySlot[1]!.main.map((entry) => entry.key)).toEqual(['BOLL']);
    // The primary security and the repeat leave the comparison list; empty lists go.
    expect(template!.comparisonsBySlot).toEqual({
      0: [expect.objectContaining({ ticker: '000300' })],
    });
  });

  it.each([
    [['600000', '600036', '000001'], ['day'], ['line', 'line', 'line', 'line', 'line'], 5],
    [['600000', '600036'], undefined, undefined, 2],
    [[], [], [], 1],
  ])('sizes the chart types to the longest list (%j)', (cells, periods, chartTypes, count) => {
    const template = normalizeTemplate({ name: 'x', cells, periods, chartTypes }, NOW);
    expect(template!.chartTypes).toHaveLength(count);
    if (!chartTypes?.length) expect(new Set(template!.chartTypes)).toEqual(new Set(['candles']));
  });
});

describe('stored templates', () => {
  it('round-trips every field through the store', () => {
    const kv = createMemoryStore();
    const indicators = {
      main: [defaultIndicatorConfig('EMA')!],
      panes: [defaultIndicatorConfig('RSI')!],
    };
    const full = content({
      layout: 4,
      indicatorsBySlot: { 1: indicators },
      comparisonsBySlot: {
        0: [{ ticker: '000300', secid: '1.000300', name: '沪深300', color: '#e2b653' }],
      },
      sync: { crosshair: false, time: true, dateRange: true, symbol: true, interval: true },
    });
    const saved = saveTemplate(kv, ' 早盘 ', full, counterClock());
    expect(saved.id).toMatch(/^workspace_\d+_[0-9a-z]{6}$/);
    expect(saved.name).toBe('早盘');
    expect(listTemplates(kv, NOW + 99)).toEqual([
      { ...full, id: saved.id, name: '早盘', updatedAt: NOW },
    ]);
  });

  it('replaces a template of the same name in place, keeps the last 20 and deletes by id', () => {
    const kv = createMemoryStore();
    const clock = counterClock();
    const morning = saveTemplate(kv, 'Morning', content(), clock);
    saveTemplate(kv, 'Noon', content(), clock);
    const replaced = saveTemplate(kv, 'morning', content({ layout: 8 }), clock);
    expect(listTemplates(kv, NOW).map((t) => [t.name, t.layout])).toEqual([
      ['morning', 8],
      ['Noon', 2],
    ]);
    expect(replaced.id).not.toBe(morning.id);
    for (let i = 0; i < 19; i += 1) saveTemplate(kv, `T${i}`, content(), clock);
    const names = listTemplates(kv, NOW).map((t) => t.name);
    expect(names).toHaveLength(20);
    expect(names[0]).toBe('Noon');
    expect(deleteTemplate(kv, replaced.id, NOW)).toBe(false);
    const first = listTemplates(kv, NOW)[0]!;
    expect(deleteTemplate(kv, first.id, NOW)).toBe(true);
    expect(listTemplates(kv, NOW)).toHaveLength(19);
  });

  it('fails with "工作区模板无效" for an empty name', () => {
    expect(() => saveTemplate(createMemoryStore(), '  ', content(), counterClock())).toThrow(
      '工作区模板无效',
    );
  });

  it('keeps the readable entries of a damaged list and gives every entry an id of its own', () => {
    const kv = createMemoryStore({
      [KEY]: JSON.stringify([
        null,
        { name: 'A', id: 'same' },
        'junk',
        { name: 'B', id: 'same' },
        { name: 'C' },
        {},
      ]),
    });
    const list = listTemplates(kv, NOW);
    expect(list.map((t) => t.name)).toEqual(['A', 'B', 'C']);
    expect(new Set(list.map((t) => t.id)).size).toBe(3);
    for (const text of ['{not json', '{"name":"A"}'])
      expect(listTemplates(createMemoryStore({ [KEY]: text }), NOW)).toEqual([]);
    expect(listTemplates(createThrowingStore(), NOW)).toEqual([]);
    expect(listTemplates(null, NOW)).toEqual([]);
  });
});

describe('applying a template', () => {
  function workspace() {
    const kv = createMemoryStore();
    const settings = createSettingsStore(kv);
    const factory = createFakeCellFactory();
    const toasts: string[] = [];
    const grid = createGrid({
      surface: createFakeSurface(),
      buildView: createFakeViews().build,
      createCell: factory.create,
      workspace: readWorkspaceState(kv),
      saveWorkspace: (record) => writeWorkspaceState(kv, record),
      getSettings: settings.getSettings,
      updateSettings: settings.updateSettings,
      getWatchlist: defaultWatchlist,
      isMobile: () => false,
      timers: pageTimers,
      refreshToolbar: () => undefined,
      publish: () => undefined,
    });
    // The shell's settings listener re-lays the grid when the layout changes.
    settings.onSettingsChange(() => grid.applyLayout());
    grid.applyLayout();
    const ws = {
      grid,
      getSettings: settings.getSettings,
      updateSettings: settings.updateSettings,
      refreshToolbar: () => undefined,
      showToast: (text: string) => void toasts.push(text),
    };
    return { kv, settings, factory, grid, ws, toasts };
  }

  it('restores layout, securities, periods, chart types, sets, comparisons and flags', async () => {
    const { kv, settings, factory, grid, ws, toasts } = workspace();
    const own = { main: [], panes: [defaultIndicatorConfig('KDJ')!] };
    settings.updateSettings({ layout: 2, sync: { symbol: true } });
    grid.setWindowSet(1, own);
    const saved = saveTemplate(kv, '双屏', snapshotWorkspace(ws), counterClock());
    expect(saved.layout).toBe(2);
    expect(saved.indicatorsBySlot).toEqual({ 1: own });

    settings.updateSettings({ layout: 4, sync: { symbol: false, time: true } });
    await factory.at(0).setSymbol('600519', '1.600519');
    factory.at(1).setPeriod('month');
    grid.resetWindowSet(1);

    await applyTemplate(ws, saved);
    expect(settings.getSettings()).toMatchObject({
      layout: 2,
      sync: { symbol: true, time: false },
    });
    expect(factory.live().map((cell) => [cell.state.ticker, cell.state.period])).toEqual([
      ['000001', '5m'],
      ['399001', '5m'],
    ]);
    expect(grid.indicatorSetFor(1)).toEqual(own);
    expect(grid.indicatorSetFor(0)).toEqual(defaultIndicatorSet());
    // With symbol sync on, loading each cell's own security did not spread to the others.
    expect(factory.at(1).calls.filter((call) => call.startsWith('setSymbol'))).toEqual([
      'setSymbol 399001',
    ]);
    expect(
      readWorkspaceState(kv)
        .cells.slice(0, 2)
        .map((c) => c.ticker),
    ).toEqual(['000001', '399001']);
    expect(toasts).toEqual(['已应用工作区模板：双屏']);
  });

  it('gives an empty template the single cell 000001', async () => {
    const { factory, ws, grid } = workspace();
    const template = normalizeTemplate({ name: '空', layout: 1, cells: [] }, NOW)!;
    await factory.at(0).setSymbol('600519', '1.600519');
    await applyTemplate(ws, template);
    expect(grid.workspaceState().cells).toEqual([{ ticker: '000001', secid: '1.000001' }]);
    expect(factory.at(0).state.ticker).toBe('000001');
  });
});
