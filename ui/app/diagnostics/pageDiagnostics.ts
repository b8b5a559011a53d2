// The diagnostics of the running page put together: the frame-rate sampler, the long-task
// monitor, the host's memory reading, the report's runtime, the panel and the automation
// hook. The shell hands in what only it knows (the grid, the settings, the other panels).

import type { FeedStats } from '../../data/barFeed';
import type { HostInvoke } from '../../data/hostBridge';
import { isWindowsNavigator, type RequestStatsSnapshot } from '../../data/request';
import { APP_VERSION, registerAutomationHook } from '../automation';
import type { Grid } from '../grid';
import { FIRST_QUOTE_MARK, READY_MARK, SPLASH_DISMISS_MARK, SPLASH_HIDDEN_MARK } from '../marks';
import type { Layout } from '../state/settings';
import type { Timers } from '../../base/timers';
import type { ViewportProfile } from '../viewport';
import { runBaseline, type BaselineOptions } from './baseline';
import { createFpsSampler } from './fps';
import { createLongTaskMonitor, pageLongTaskObserver } from './longTasks';
import { createResidentMemoryProbe, heapSnapshot, memoryFigure } from './memory';
import { DESKTOP_HOST_NAME, runNetworkDiagnosis } from './networkDiagnosis';
import {
  createCopyText,
  readCounts,
  readNavigator,
  readTimings,
  readViewportFacts,
  timezoneName,
} from './pageRuntime';
import { createDiagnosticsPanel, type DiagnosticsPanel, type SettingsMounts } from './panel';
import {
  collectDiagnostics,
  formatDiagnostics,
  type DiagnosticsContext,
  type DiagnosticsRuntime,
} from './report';

export const MOBILE_SHELL_NAME = 'Tavro Korvane 移动版';

export interface DiagnosticsShellSources {
  grid(): Grid | null;
  gridElement(): HTMLElement | null;
  profile(): ViewportProfile | null;
  requestedLayout(): Layout;
  feedStats(): FeedStats;
  alertCount(): number;
  requestStats(): RequestStatsSnapshot;
  updatePlatform(): string;
  updateSource(): string;
  shellPlatform: string | null;
  showToast(text: string): void;
  closeOtherPanels(): void;
  renderSettings(mounts: SettingsMounts): void;
  isMobile(): boolean;
  setMobileChart(): void;
}

export interface PageDiagnostics {
  panel: DiagnosticsPanel;
  /** Builds and wires the panel and registers the automation hook. */
  wire(): void;
  wireNetworkButton(): void;
}

function gatherContext(sources: DiagnosticsShellSources): DiagnosticsContext {
  const grid = sources.grid();
  const slots = grid?.slots() ?? [];
  const gridEl = sources.gridElement();
  return {
    cellCount: slots.length,
    layout: grid?.shownLayout() ?? null,
    requestedLayout: sources.requestedLayout(),
    activeIndex: grid ? grid.activeSlot() : null,
    maximizedIndex: grid?.maximizedSlot() ?? null,
    gridWidth: gridEl ? gridEl.clientWidth : null,
    gridHeight: gridEl ? gridEl.clientHeight : null,
    profile: sources.profile(),
    marketData: sources.feedStats(),
    alerts: sources.alertCount(),
    cells: slots.map((index) => {
      const cell = grid?.cellAt(index);
      return {
        index,
        ticker: cell?.state.ticker ?? '',
        period: cell?.state.period ?? '',
        chart: Boolean(cell?.chart),
      };
    }),
  };
}

function runtimeLabel(desktop: boolean, shellPlatform: string | null): string {
  if (shellPlatform === 'android' || shellPlatform === 'ios')
    return `${MOBILE_SHELL_NAME} ${shellPlatform}`;
  return desktop ? DESKTOP_HOST_NAME : '浏览器';
}

/** The page's frame-rate sampler, long-task monitor and the host's memory reading. */
function createSamplers(win: Window, invoke: HostInvoke | null, timers: Timers) {
  const doc = win.document;
  const perf = win.performance;
  const longTasks = createLongTaskMonitor(
    pageLongTaskObserver(win as unknown as Parameters<typeof pageLongTaskObserver>[0], {
      now: () => perf.now(),
      setInterval: (callback, ms) => timers.setInterval(callback, ms),
      hidden: () => doc.hidden,
    }),
  );
  const fps = createFpsSampler(
    typeof win.requestAnimationFrame === 'function'
      ? {
          request: (callback) => win.requestAnimationFrame(callback),
          cancel: (handle) => win.cancelAnimationFrame(handle as number),
        }
      : null,
    () => longTasks.start(),
  );
  const resident = createResidentMemoryProbe(invoke, () => perf.now());
  return { longTasks, fps, resident };
}

type Samplers = ReturnType<typeof createSamplers>;

function pageRuntime(
  win: Window,
  desktop: boolean,
  timers: Timers,
  sources: DiagnosticsShellSources,
  { longTasks, fps, resident }: Samplers,
): DiagnosticsRuntime {
  const doc = win.document;
  const perf = win.performance;
  return {
    now: () => timers.now(),
    version: APP_VERSION,
    navigator: () => readNavigator(win.navigator),
    timezone: timezoneName,
    runtimeLabel: runtimeLabel(desktop, sources.shellPlatform),
    desktopHost: desktop,
    shellPlatform: sources.shellPlatform,
    updatePlatform: sources.updatePlatform,
    windowsHost: desktop && isWindowsNavigator(win.navigator),
    updateSource: sources.updateSource,
    requestStats: sources.requestStats,
    viewport: () => readViewportFacts(win),
    timings: () =>
      readTimings(perf, win, {
        ready: READY_MARK,
        firstQuote: FIRST_QUOTE_MARK,
        splashDismiss: SPLASH_DISMISS_MARK,
        splashHidden: SPLASH_HIDDEN_MARK,
      }),
    counts: () => readCounts(doc, perf),
    heap: () => heapSnapshot(win as unknown as Parameters<typeof heapSnapshot>[0]),
    resident: () => resident.latest(),
    fps: () => fps.snapshot(doc.hidden),
    longTasks: () => longTasks.summary(),
    hidden: () => doc.hidden,
  };
}

export function createPageDiagnostics(
  win: Window,
  invoke: HostInvoke | null,
  timers: Timers,
  sources: DiagnosticsShellSources,
): PageDiagnostics {
  const doc = win.document;
  const perf = win.performance;
  const samplers = createSamplers(win, invoke, timers);
  const { longTasks, fps, resident } = samplers;
  const desktop = invoke !== null;
  const runtime = pageRuntime(win, desktop, timers, sources, samplers);
  const collect = () => collectDiagnostics(gatherContext(sources), runtime);

  const startBaseline = (options: BaselineOptions) => {
    fps.reset();
    return runBaseline(
      {
        timers,
        monotonic: () => perf.now(),
        report: collect,
        requestStats: sources.requestStats,
        memory: () => memoryFigure(heapSnapshot(win as never), resident.latest()),
        refreshMemory: () => void resident.refresh(),
        fps,
        longTasks,
      },
      options,
    );
  };

  const environment = (): string => {
    if (sources.shellPlatform === 'android' || sources.shellPlatform === 'ios')
      return `${MOBILE_SHELL_NAME} ${sources.shellPlatform}`;
    if (desktop) return `${DESKTOP_HOST_NAME} (${win.navigator.userAgent || 'unknown'})`;
    return '浏览器';
  };

  const panel = createDiagnosticsPanel({
    doc,
    timers,
    collect,
    startBaseline,
    startSampler: () => fps.start(),
    stopSampler: () => fps.stop(),
    refreshMeasurements: () => void resident.refresh(),
    runNetworkDiagnosis: () =>
      runNetworkDiagnosis({
        invoke,
        fetch: (url, init) => win.fetch(url, init),
        now: () => perf.now(),
        environment: environment(),
        localTime: () => new Date(timers.now()).toLocaleString('zh-CN'),
      }),
    copyText: createCopyText(doc, invoke, win.navigator.clipboard),
    showToast: sources.showToast,
    closeOtherPanels: sources.closeOtherPanels,
    renderSettings: sources.renderSettings,
    isMobile: sources.isMobile,
    setMobileChart: sources.setMobileChart,
  });

  return {
    panel,
    wire() {
      panel.wire();
      registerAutomationHook({
        collect,
        format: formatDiagnostics,
        baseline: (durationMs) =>
          startBaseline(durationMs === undefined ? {} : { durationMs }).result,
        startFpsSampler: () => fps.start(),
        stopFpsSampler: () => fps.stop(),
      });
    },
    wireNetworkButton: () => panel.wireNetworkButton(),
  };
}
