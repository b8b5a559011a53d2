// The diagnostics report: one record of everything a maintainer asks for when the program
// misbehaves on a user's machine, and its copyable text. The record is built from a
// context the shell gathers and a runtime record of what the page can measure, so it is
// the same function in the page, in tests and behind the automation hook.

import { finiteOrNull } from '../../base/numbers';
import type { FeedStats } from '../../data/barFeed';
import type { RequestStatsSnapshot } from '../../data/request';
import type { ViewportProfile } from '../viewport';
import type { FpsSnapshot } from './fps';
import {
  formatCounters,
  formatMb,
  formatMs,
  formatRate,
  formatShare,
  shown,
  yesNo,
} from './formats';
import type { LongTaskSummary } from './longTasks';
import {
  memoryFigure,
  MEMORY_NOT_EXPOSED,
  RESIDENT_LABEL,
  type HeapSnapshot,
  type MemoryFigure,
  type ResidentMemory,
} from './memory';

export interface DiagnosticsCell {
  index: number;
  ticker: string;
  period: string;
  chart: boolean;
}

export interface DiagnosticsContext {
  cellCount: number;
  layout: number | null;
  requestedLayout: number | null;
  activeIndex: number | null;
  maximizedIndex: number | null;
  gridWidth: number | null;
  gridHeight: number | null;
  profile: ViewportProfile | null;
  marketData: FeedStats | null;
  alerts: number | null;
  cells: DiagnosticsCell[];
}

export interface NavigatorFacts {
  userAgent: string;
  platform: string;
  language: string;
  languages: string[];
  onLine: boolean | null;
  connection: {
    effectiveType?: unknown;
    type?: unknown;
    downlink?: unknown;
    rtt?: unknown;
    saveData?: unknown;
  } | null;
}

export interface ViewportFacts {
  innerWidth: number;
  innerHeight: number;
  outerWidth: number;
  outerHeight: number;
  screenWidth: number;
  screenHeight: number;
  availWidth: number;
  availHeight: number;
  devicePixelRatio: number;
  visualViewport: {
    width: number;
    height: number;
    scale: number;
    offsetTop: number;
    offsetLeft: number;
  } | null;
  screenOrientation: string | null;
}

export interface PageTimings {
  uptimeMs: number;
  firstPaintMs: number | null;
  firstContentfulPaintMs: number | null;
  documentReadyMs: number | null;
  loadMs: number | null;
  appReadyMs: number | null;
  firstQuoteMs: number | null;
  splashDismissMs: number | null;
  splashHiddenMs: number | null;
}

/** What the running page can tell about itself at the moment of collection. */
export interface DiagnosticsRuntime {
  now(): number;
  version: string;
  navigator(): NavigatorFacts;
  timezone(): string;
  /** The running environment's label ("浏览器" or the shell's). */
  runtimeLabel: string;
  desktopHost: boolean;
  shellPlatform: string | null;
  updatePlatform(): string;
  windowsHost: boolean;
  updateSource(): string;
  requestStats(): RequestStatsSnapshot;
  viewport(): ViewportFacts;
  timings(): PageTimings;
  counts(): { uiNodes: number; canvases: number; resources: number };
  heap(): HeapSnapshot;
  resident(): ResidentMemory | null;
  fps(): FpsSnapshot;
  longTasks(): LongTaskSummary;
  hidden(): boolean;
}

const EMPTY_FEED: FeedStats = { groups: 0, consumers: 0, activeGroups: 0, pendingSnapshots: 0 };

export function osFromUserAgent(userAgent: string): string {
  if (/Android/.test(userAgent)) return 'android';
  if (/Windows/.test(userAgent)) return 'windows';
  if (/Mac OS X|Macintosh/.test(userAgent)) return 'macos';
  if (/Linux/.test(userAgent)) return 'linux';
  return 'unknown';
}

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');
const boolOrNull = (value: unknown): boolean | null => (typeof value === 'boolean' ? value : null);

function postureOf(profile: ViewportProfile | null): string {
  if (profile?.folded) return 'folded';
  if (profile?.segmented) return 'unfolded-segmented';
  return 'unfolded';
}

function platformSection(runtime: DiagnosticsRuntime, nav: NavigatorFacts) {
  return {
    app: runtime.updatePlatform(),
    os: osFromUserAgent(nav.userAgent),
    runtime: runtime.runtimeLabel,
    shellPlatform: runtime.shellPlatform,
    desktopHost: runtime.desktopHost,
    windows: runtime.windowsHost,
    userAgent: nav.userAgent,
    platform: nav.platform,
    language: nav.language,
    languages: nav.languages,
    timezone: runtime.timezone(),
  };
}

function networkSection(runtime: DiagnosticsRuntime, nav: NavigatorFacts) {
  const connection = nav.connection ?? {};
  return {
    online: nav.onLine,
    effectiveType: textOf(connection.effectiveType),
    type: textOf(connection.type),
    downlinkMbps: finiteOrNull(connection.downlink),
    rttMs: finiteOrNull(connection.rtt),
    saveData: boolOrNull(connection.saveData),
    updateSource: runtime.updateSource(),
  };
}

const NO_WINDOWS = {
  count: 0,
  layout: null,
  requestedLayout: null,
  activeIndex: null,
  maximizedIndex: null,
  gridWidth: null,
  gridHeight: null,
  cells: [],
};

function windowsSection(context: DiagnosticsContext | null): {
  count: number;
  cells: DiagnosticsCell[];
} & Pick<
  DiagnosticsContext,
  'layout' | 'requestedLayout' | 'activeIndex' | 'maximizedIndex' | 'gridWidth' | 'gridHeight'
> {
  if (!context) return NO_WINDOWS;
  return {
    count: context.cellCount,
    layout: context.layout,
    requestedLayout: context.requestedLayout,
    activeIndex: context.activeIndex,
    maximizedIndex: context.maximizedIndex,
    gridWidth: context.gridWidth,
    gridHeight: context.gridHeight,
    cells: context.cells,
  };
}

/** The viewport profile's figures, with the defaults of a page that has none yet. */
function profileFacts(profile: ViewportProfile | null) {
  return {
    posture: postureOf(profile),
    compact: profile?.compact ?? false,
    segmented: profile?.segmented ?? false,
    smallScreen: profile?.smallScreen ?? false,
    physicalShortSide: profile?.physicalShortSide ?? null,
    threshold: profile?.threshold ?? null,
    maxLayout: profile?.maxLayout ?? null,
  };
}

function viewportSection(view: ViewportFacts, profile: ViewportProfile | null) {
  return {
    innerWidth: view.innerWidth,
    innerHeight: view.innerHeight,
    outerWidth: view.outerWidth,
    outerHeight: view.outerHeight,
    screenWidth: view.screenWidth,
    screenHeight: view.screenHeight,
    availWidth: view.availWidth,
    availHeight: view.availHeight,
    devicePixelRatio: view.devicePixelRatio || 1,
    visualViewport: view.visualViewport,
    orientation: view.screenOrientation ?? profile?.orientation ?? 'unknown',
    ...profileFacts(profile),
  };
}

function performanceSection(runtime: DiagnosticsRuntime) {
  const heap = runtime.heap();
  const resident = runtime.resident();
  return {
    ...runtime.timings(),
    ...runtime.counts(),
    heap,
    /** Where the heap is not reported: the web process's resident set, measured by the host. */
    residentMemory: resident ? { source: 'web-process', bytes: resident.bytes } : null,
    memory: memoryFigure(heap, resident),
    fps: runtime.fps(),
    longTasks: runtime.longTasks(),
    hidden: runtime.hidden(),
  };
}

export function collectDiagnostics(
  context: DiagnosticsContext | null,
  runtime: DiagnosticsRuntime,
) {
  const nav = runtime.navigator();
  return {
    schemaVersion: 1,
    collectedAt: new Date(runtime.now()).toISOString(),
    version: runtime.version,
    platform: platformSection(runtime, nav),
    network: networkSection(runtime, nav),
    requests: runtime.requestStats(),
    marketData: context?.marketData ?? EMPTY_FEED,
    alerts: context?.alerts ?? 0,
    windows: windowsSection(context),
    viewport: viewportSection(runtime.viewport(), context?.profile ?? null),
    performance: performanceSection(runtime),
  };
}

export type DiagnosticsReport = ReturnType<typeof collectDiagnostics>;

/** The memory line's text after "内存：", shared by the report and the baseline. */
export function memoryUnavailableText(figure: MemoryFigure): string {
  const note = `不可用（${MEMORY_NOT_EXPOSED}）`;
  return figure.kind === 'resident' ? `${note} · ${RESIDENT_LABEL} ${formatMb(figure.used)}` : note;
}

export function longTaskLabel(summary: LongTaskSummary): string {
  return summary.source === 'timer-drift' ? '主线程卡顿（计时器漂移估计）' : '长任务';
}

function performanceLines(p: DiagnosticsReport['performance']): string[] {
  const fps = p.fps;
  const tasks = p.longTasks;
  const memory =
    p.memory.kind === 'heap'
      ? `内存：已用 ${formatMb(p.memory.used)} / 上限 ${formatMb(p.memory.limit)}`
      : `内存：${memoryUnavailableText(p.memory)}`;
  return [
    '【性能】',
    `首屏：FP ${formatMs(p.firstPaintMs)} · FCP ${formatMs(p.firstContentfulPaintMs)} · DOM 就绪 ${formatMs(p.documentReadyMs)}`,
    `首屏可见：启动页开始退场 ${formatMs(p.splashDismissMs)} · 完全隐藏 ${formatMs(p.splashHiddenMs)}`,
    `应用就绪：${formatMs(p.appReadyMs)} · 首笔行情：${formatMs(p.firstQuoteMs)}`,
    `FPS：当前 ${shown(fps.current)} · 最低 ${shown(fps.min)} · 最高 ${shown(fps.max)} · 采样 ${fps.samples} 次${fps.hidden ? '（页面在后台）' : ''}`,
    memory,
    tasks.supported
      ? `${longTaskLabel(tasks)}：${tasks.count} 个 · 累计 ${formatMs(tasks.totalMs)} · 最长 ${formatMs(tasks.maxMs)}`
      : '长任务：不可用',
    `界面节点 / 画布 / 资源：${p.uiNodes} / ${p.canvases} / ${p.resources}`,
    `运行时长：${formatMs(p.uptimeMs)}`,
  ];
}

function networkLines(
  network: DiagnosticsReport['network'],
  r: DiagnosticsReport['requests'],
): string[] {
  const online = network.online === null ? '未知' : yesNo(network.online);
  const kind = network.effectiveType || network.type || '未知';
  return [
    '【网络】',
    `在线：${online} · 类型：${kind}`,
    `下行 / RTT：${network.downlinkMbps === null ? '--' : `${network.downlinkMbps} Mbps`} / ${network.rttMs === null ? '--' : `${network.rttMs}ms`}`,
    `更新源：${network.updateSource || '未配置'}`,
    `请求：总计 ${r.total} · 成功 ${r.succeeded} · 失败 ${r.failed} · 重试 ${r.retried}`,
    `当前并发：${r.inFlight} 在途 / ${r.queued} 排队 · 最近 1 分钟：${formatRate(r.perMinute)}`,
    `平均耗时：${formatMs(r.averageMs)} · 成功率：${formatShare(r.successRate)}`,
    `传输层成功：${formatCounters(r.byTransport as unknown as Record<string, number>)} · 失败：${formatCounters(r.transportFailures as unknown as Record<string, number>)}`,
    r.lastError ? `最近错误：${r.lastError}` : '最近错误：无',
  ];
}

function windowLines(w: DiagnosticsReport['windows']): string[] {
  return [
    '【窗口 / 布局】',
    `窗口：${w.count} 个 · 布局 ${shown(w.layout)}（请求 ${shown(w.requestedLayout)}）`,
    `激活 / 全屏：${shown(w.activeIndex)} / ${shown(w.maximizedIndex)}`,
    `网格尺寸：${shown(w.gridWidth)} × ${shown(w.gridHeight)}`,
    ...w.cells.map((c) => `  #${c.index} ${c.ticker} ${c.period} ${c.chart ? '已挂载' : '未挂载'}`),
  ];
}

function viewportLines(v: DiagnosticsReport['viewport']): string[] {
  const vv = v.visualViewport;
  return [
    '【视口 / 姿态】',
    `inner：${v.innerWidth} × ${v.innerHeight} · DPR ${v.devicePixelRatio}`,
    `screen：${v.screenWidth} × ${v.screenHeight} · 可用 ${v.availWidth} × ${v.availHeight}`,
    vv
      ? `visualViewport：${vv.width} × ${vv.height} · scale ${vv.scale} · offset ${vv.offsetTop},${vv.offsetLeft}`
      : 'visualViewport：不可用',
    `方向：${v.orientation} · 姿态：${v.posture} · 分屏窄窗：${yesNo(v.compact)}`,
    `物理短边：${shown(v.physicalShortSide)}（阈值 ${shown(v.threshold)}）· 小屏：${yesNo(v.smallScreen)} · 最大窗口数：${shown(v.maxLayout)}`,
  ];
}

export function formatDiagnostics(report: DiagnosticsReport | null | undefined): string {
  if (!report) return '暂无诊断数据';
  const { platform, marketData: m } = report;
  return [
    'Tavro Korvane · 应用诊断',
    `采集时间：${report.collectedAt}`,
    '',
    '【版本 / 平台】',
    `版本：${report.version}`,
    `平台：${platform.os || platform.app} · ${platform.runtime}`,
    `更新平台分组：${platform.app} · Windows 主机：${yesNo(platform.windows)}`,
    `UA：${platform.userAgent}`,
    `语言 / 时区：${shown(platform.language)} / ${shown(platform.timezone)}`,
    '',
    ...networkLines(report.network, report.requests),
    `共享行情订阅：${m.groups} 个 · 消费者 ${m.consumers} · 活跃 ${m.activeGroups} · 待加载快照 ${m.pendingSnapshots}`,
    `本地预警：${report.alerts} 条`,
    '',
    ...windowLines(report.windows),
    '',
    ...viewportLines(report.viewport),
    '',
    ...performanceLines(report.performance),
  ].join('\n');
}
