// The named scenes of the screenshot tool. A scene is described only by what a user could have
// stored or clicked: settings, the cells' securities, periods and chart types, indicators,
// saved drawings, the sidebar tab to show. The same description therefore sets up the scene on
// any tree of the terminal that reads those records, old or new.
//
// Periods are named by their button label ("日线", "分时"), not by their key: keys may differ
// between trees, and a tree whose period buttons lack the label skips the scene.
//
// To add a scene, add a row to SCENES (the helpers below keep rows short).

export type Appearance = 'dark' | 'light';
export type Layout = 1 | 2 | 4 | 6 | 8;

/** Where a scene's picture goes: the engine's before/after pairs or the intraday views. */
export type SceneGroup = 'engine' | 'intraday';

export interface SceneCell {
  /** Eastmoney security id, e.g. "1.000001". */
  secid: string;
  /** Period button label, e.g. "日线". */
  period: string;
  /** Chart type key ("candles", "hollow", "ohlc", "heikin", "line", "area"). */
  chartType?: string;
}

export interface IndicatorChoice {
  /** Catalogue keys over the price pane. */
  main: string[];
  /** Catalogue keys of the sub-panes, top to bottom. */
  panes: string[];
}

/** A stored drawing as the terminal keeps it, placed on the scene's first cell. */
export interface SceneDrawing {
  name: string;
  points: { timestamp: number; value: number }[];
  styles?: Record<string, unknown>;
  extendData?: unknown;
}

/** Daily bars of a security, oldest first, as the scene's drawings need them. */
export interface DailyBar {
  timestamp: number;
  open: number;
  high: number;
  low: number;
  close: number;
}

export interface Scene {
  /** File name without ".png". */
  name: string;
  /** One line for the README. */
  title: string;
  group: SceneGroup;
  /** Drawn on the tree before the engine change too, and shown beside today's picture. */
  compare: boolean;
  appearance: Appearance;
  layout: Layout;
  cells: SceneCell[];
  indicators: IndicatorChoice;
  /** Page size in CSS pixels. */
  viewport: { width: number; height: number };
  /** What is photographed: the first cell, the whole grid or the sidebar. */
  target: 'cell' | 'grid' | 'sidebar';
  /** The sidebar is folded away, so the cells get its width. */
  sidebarCollapsed: boolean;
  /** Sidebar tab shown before the picture (its `data-context-tab`). */
  tab?: string;
  /** Range button clicked in every cell (its `data-range`, e.g. "3M"). */
  range?: string;
  /** Drawings saved on the first cell, built from its daily bars. */
  drawings?: (bars: DailyBar[]) => SceneDrawing[];
  /** An extra condition before the picture: at least `count` elements match `selector`. */
  waitFor?: { selector: string; count: number };
}

export const SHANGHAI_COMPOSITE = '1.000001';
/** A stock (indices have no order book). */
export const KWEICHOW_MOUTAI = '1.600519';
/** The terminal's default watchlist, the eight cells of the grid scene. */
const DEFAULT_INDICES = [
  '1.000001',
  '0.399001',
  '0.399006',
  '1.000688',
  '1.000300',
  '1.000016',
  '1.000905',
  '1.000852',
];

const DAY = '日线';
const INTRADAY = '分时';
const FIVE_DAY = '五日';
const SESSION_PERIODS: [label: string, name: string][] = [
  [INTRADAY, 'intraday'],
  [FIVE_DAY, 'five-day'],
];
const MA_VOL: IndicatorChoice = { main: ['MA'], panes: ['VOL'] };
const MA_VOL_MACD: IndicatorChoice = { main: ['MA'], panes: ['VOL', 'MACD'] };
const MA_VOL_MACD_KDJ: IndicatorChoice = { main: ['MA'], panes: ['VOL', 'MACD', 'KDJ'] };
const CELL_VIEW = { width: 1000, height: 640 };

const CHART_TYPES: [key: string, label: string][] = [
  ['candles', 'standard candles'],
  ['hollow', 'hollow candles'],
  ['ohlc', 'OHLC bars'],
  ['heikin', 'Heikin-Ashi'],
  ['line', 'line'],
  ['area', 'area'],
];

/** One cell of the Shanghai Composite on daily bars, photographed alone. */
function singleCell(
  fields: Pick<Scene, 'name' | 'title' | 'appearance'> & Partial<Scene>,
  cell: Partial<SceneCell> = {},
): Scene {
  return {
    group: 'engine',
    compare: true,
    layout: 1,
    cells: [{ secid: SHANGHAI_COMPOSITE, period: DAY, ...cell }],
    indicators: MA_VOL,
    viewport: CELL_VIEW,
    target: 'cell',
    sidebarCollapsed: true,
    range: '3M',
    ...fields,
  };
}

const chartTypeScenes = CHART_TYPES.flatMap(([chartType, label]) =>
  (['dark', 'light'] as const).map((appearance) =>
    singleCell(
      { name: `${chartType}-${appearance}`, title: `${label}, ${appearance}`, appearance },
      { chartType },
    ),
  ),
);

const indicatorScenes = (['dark', 'light'] as const).map((appearance) =>
  singleCell({
    name: `indicators-${appearance}`,
    title: `MA over the candles, VOL, MACD and KDJ panes, ${appearance}`,
    appearance,
    indicators: MA_VOL_MACD_KDJ,
    viewport: { width: 1000, height: 860 },
    range: '6M',
  }),
);

export const SCENES: readonly Scene[] = [
  ...chartTypeScenes,
  ...indicatorScenes,
  ...(['dark', 'light'] as const).map((appearance) =>
    singleCell({
      name: `drawings-${appearance}`,
      title: `trend line, horizontal line, Fibonacci retracement, rectangle and a text note, ${appearance}`,
      appearance,
      drawings: sceneDrawings,
    }),
  ),
  {
    name: 'grid-8-dark',
    title: 'the 8-cell grid of the default indices, daily bars, dark',
    group: 'engine',
    compare: true,
    appearance: 'dark',
    layout: 8,
    cells: DEFAULT_INDICES.map((secid) => ({ secid, period: DAY })),
    indicators: MA_VOL_MACD,
    viewport: { width: 1280, height: 800 },
    target: 'grid',
    sidebarCollapsed: true,
    // Dense cells offer only 1D, YTD, 1Y and All.
    range: 'YTD',
  },
  // The session views (分时, 五日) exist only on trees whose period buttons offer them.
  ...(['dark', 'light'] as const).flatMap((appearance) =>
    SESSION_PERIODS.map(([period, name]) =>
      singleCell(
        {
          name: `${name}-${appearance}`,
          title: `a ${period} cell, ${appearance}`,
          appearance,
          group: 'intraday',
          compare: false,
          range: undefined,
        },
        { period },
      ),
    ),
  ),
  {
    name: 'grid-8-mixed-dark',
    title: 'the 8-cell grid mixing 分时, 五日 and daily K-line cells, dark',
    group: 'intraday',
    compare: false,
    appearance: 'dark',
    layout: 8,
    cells: DEFAULT_INDICES.map((secid, i) => ({
      secid,
      period: [INTRADAY, DAY, FIVE_DAY, DAY][i % 4] as string,
    })),
    indicators: MA_VOL_MACD,
    viewport: { width: 1280, height: 800 },
    target: 'grid',
    sidebarCollapsed: true,
    range: 'YTD',
  },
  ...(['dark', 'light'] as const).map(
    (appearance): Scene => ({
      name: `details-book-trades-${appearance}`,
      title: `the details tab of a stock: quote, 五档 book and 逐笔 trades, ${appearance}`,
      group: 'intraday',
      compare: false,
      appearance,
      layout: 1,
      cells: [{ secid: KWEICHOW_MOUTAI, period: DAY }],
      indicators: MA_VOL,
      // Tall enough for the whole book and all twenty trades.
      viewport: { width: 1280, height: 1100 },
      target: 'sidebar',
      sidebarCollapsed: false,
      tab: 'details',
      waitFor: { selector: '#q-trades-list .q-trade', count: 20 },
    }),
  ),
];

const TOOL_LINES = {
  blue: { color: '#4f9cf9', size: 1.4, style: 'solid' },
  amber: { color: '#e0b45c', size: 1.2, style: 'solid' },
  teal: { color: '#37c2a0', size: 1.3, style: 'solid' },
  fib: { color: '#7aa2ff', size: 1.2, style: 'solid' },
};

/** Index of the bar with the lowest low (or highest high) in [from, to). */
function extremeIndex(bars: DailyBar[], from: number, to: number, pick: 'low' | 'high'): number {
  let best = from;
  for (let i = from; i < to; i += 1) {
    const bar = bars[i] as DailyBar;
    const top = bars[best] as DailyBar;
    if (pick === 'low' ? bar.low < top.low : bar.high > top.high) best = i;
  }
  return best;
}

/**
 * Drawings a user might leave on the newest stretch of a daily chart: a trend line through
 * two lows, the last close as a horizontal line, a Fibonacci retracement of the swing, a box
 * round the last ten bars and a note at the high. Only the last 60 bars are used, so every
 * drawing sits inside the first screen whatever its bar width.
 */
export function sceneDrawings(bars: DailyBar[]): SceneDrawing[] {
  if (bars.length < 60) return [];
  const start = bars.length - 60;
  const middle = bars.length - 30;
  const end = bars.length;
  const at = (i: number) => bars[i] as DailyBar;
  const firstLow = extremeIndex(bars, start, middle, 'low');
  const secondLow = extremeIndex(bars, middle, end - 5, 'low');
  const high = extremeIndex(bars, start, end, 'high');
  const low = extremeIndex(bars, start, end, 'low');
  const [swingFrom, swingTo] = high < low ? [high, low] : [low, high];
  const boxFrom = end - 10;
  const boxHigh = Math.max(...bars.slice(boxFrom).map((bar) => bar.high));
  const boxLow = Math.min(...bars.slice(boxFrom).map((bar) => bar.low));
  const last = at(end - 1);
  const point = (i: number, value: number) => ({ timestamp: at(i).timestamp, value });
  return [
    {
      name: 'straightLine',
      points: [point(firstLow, at(firstLow).low), point(secondLow, at(secondLow).low)],
      styles: { line: TOOL_LINES.blue },
    },
    {
      name: 'horizontalStraightLine',
      points: [point(end - 1, last.close)],
      styles: { line: TOOL_LINES.amber },
    },
    {
      name: 'fibonacciLine',
      points: [
        point(swingFrom, swingFrom === high ? at(high).high : at(low).low),
        point(swingTo, swingTo === high ? at(high).high : at(low).low),
      ],
      styles: { line: TOOL_LINES.fib },
    },
    {
      name: 'rectangleShape',
      points: [point(boxFrom, boxHigh), point(end - 1, boxLow)],
      styles: { line: TOOL_LINES.teal },
    },
    {
      name: 'textNote',
      points: [point(high, at(high).high)],
      styles: { line: TOOL_LINES.amber },
      extendData: { text: '阶段高点' },
    },
  ];
}

/**
 * The scenes a comma-separated list names (all of them for an empty list). A name that
 * matches no scene is an error, so a typing slip does not pass as "nothing to do"; a name
 * ending in "*" takes every scene beginning with the rest.
 */
export function selectScenes(list: string | undefined, scenes: readonly Scene[] = SCENES): Scene[] {
  const names = (list ?? '')
    .split(',')
    .map((name) => name.trim())
    .filter(Boolean);
  if (names.length === 0) return [...scenes];
  const unknown = names.filter((name) => !scenes.some((scene) => sceneMatches(scene, name)));
  if (unknown.length > 0) {
    throw new Error(
      `unknown scene ${unknown.join(', ')}; scenes: ${scenes.map((s) => s.name).join(', ')}`,
    );
  }
  return scenes.filter((scene) => names.some((name) => sceneMatches(scene, name)));
}

function sceneMatches(scene: Scene, name: string): boolean {
  return name.endsWith('*') ? scene.name.startsWith(name.slice(0, -1)) : scene.name === name;
}

/** The scene's period labels that the tree's period buttons (label → key) do not offer. */
export function missingPeriods(scene: Scene, periodKeys: ReadonlyMap<string, string>): string[] {
  return [...new Set(scene.cells.map((cell) => cell.period))].filter(
    (label) => !periodKeys.has(label),
  );
}
