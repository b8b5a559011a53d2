// The command palette's actions and their ranking, without the page: the list is built anew
// from the current state each time the palette renders, so periods, the maximise label,
// watchlist securities and the layouts the viewport allows are always current.

import { VIEW_PERIODS, type SessionPeriodKey, type ViewPeriodKey } from '../../chart/periods';
import type { Layout } from '../state/settings';
import type { WatchlistEntry } from '../state/watchlist';

export const MAX_RANKED_COMMANDS = 12;

export interface Command {
  id: string;
  label: string;
  group: string;
  keywords: readonly string[];
  /** Shown as a key cap. */
  shortcut?: string;
  run(): void;
}

export interface CommandState {
  maximized: boolean;
  watchlist: readonly WatchlistEntry[];
  /** The layouts the viewport profile allows, ascending. */
  layouts: readonly Layout[];
}

/** What the commands do; each acts on the active cell and does nothing without one. */
export interface CommandActions {
  setPeriod(key: ViewPeriodKey): void;
  openIndicators(): void;
  openSettings(): void;
  openAlerts(): void;
  toggleMaximize(): void;
  exportChart(kind: 'png' | 'csv'): void;
  switchSymbol(ticker: string, secid?: string): void;
  setLayout(layout: Layout): void;
}

// Typed the way the labels are read aloud; the keys themselves would answer "day".
const SESSION_KEYWORDS: Record<SessionPeriodKey, readonly string[]> = {
  intraday: ['fenshi', 'fs'],
  fiveday: ['wuri', '5d'],
};

function periodCommands(actions: CommandActions): Command[] {
  return VIEW_PERIODS.map((entry) => ({
    id: `period-${entry.key}`,
    label: `切换周期：${entry.label}`,
    group: '周期',
    keywords: 'klt' in entry ? [entry.key, String(entry.klt)] : SESSION_KEYWORDS[entry.key],
    run: () => actions.setPeriod(entry.key),
  }));
}

function panelCommands(state: CommandState, actions: CommandActions): Command[] {
  return [
    {
      id: 'indicators',
      label: '打开技术指标',
      group: '分析',
      keywords: ['indicator', 'ma', 'macd', 'rsi'],
      shortcut: 'F',
      run: actions.openIndicators,
    },
    {
      id: 'settings',
      label: '打开设置',
      group: '应用',
      keywords: ['preferences', 'theme'],
      run: actions.openSettings,
    },
    {
      id: 'alerts',
      label: '打开本地价格预警',
      group: '交易辅助',
      keywords: ['alert', 'price'],
      run: actions.openAlerts,
    },
    {
      id: 'maximize',
      label: state.maximized ? '退出当前窗口全屏' : '全屏当前窗口',
      group: '布局',
      keywords: ['fullscreen'],
      run: actions.toggleMaximize,
    },
    {
      id: 'export-png',
      label: '导出当前图表快照',
      group: '导出',
      keywords: ['png', 'snapshot', 'image', '截图'],
      run: () => actions.exportChart('png'),
    },
    {
      id: 'export-csv',
      label: '导出当前 K 线 CSV',
      group: '导出',
      keywords: ['csv', 'data', 'download', '数据'],
      run: () => actions.exportChart('csv'),
    },
  ];
}

/** One per watchlist entry in its order; a ticker already listed is not offered twice. */
function symbolCommands(state: CommandState, actions: CommandActions): Command[] {
  const seen = new Set<string>();
  return state.watchlist.flatMap((entry) => {
    if (seen.has(entry.ticker)) return [];
    seen.add(entry.ticker);
    return [
      {
        id: `symbol-${entry.ticker}`,
        label: `切换标的：${entry.ticker} ${entry.name}`.trim(),
        group: '标的',
        keywords: [entry.name, entry.secid ?? ''].filter((text) => text !== ''),
        run: () => actions.switchSymbol(entry.ticker, entry.secid),
      },
    ];
  });
}

export function buildCommands(state: CommandState, actions: CommandActions): Command[] {
  return [
    ...periodCommands(actions),
    ...panelCommands(state, actions),
    ...symbolCommands(state, actions),
    ...state.layouts.map((layout) => ({
      id: `layout-${layout}`,
      label: `切换为 ${layout} 窗口`,
      group: '布局',
      keywords: ['layout', `${layout}window`],
      run: () => actions.setLayout(layout),
    })),
  ];
}

export const normalizeCommandText = (text: string): string =>
  text.toLocaleLowerCase('zh-CN').replace(/\s+/g, '');

function commandScore(command: Command, query: string): number {
  const label = normalizeCommandText(command.label);
  if (label === query) return 100;
  if (label.startsWith(query)) return 60;
  if (label.includes(query)) return 30;
  if (normalizeCommandText([command.group, ...command.keywords].join(' ')).includes(query))
    return 10;
  return 0;
}

/** The commands matching the query, best first (list order among equals), at most 12. */
export function rankCommands<C extends Command>(commands: readonly C[], query: string): C[] {
  const q = normalizeCommandText(query);
  if (q === '') return commands.slice(0, MAX_RANKED_COMMANDS);
  return commands
    .map((command, index) => ({ command, index, score: commandScore(command, q) }))
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score || a.index - b.index)
    .slice(0, MAX_RANKED_COMMANDS)
    .map((entry) => entry.command);
}
