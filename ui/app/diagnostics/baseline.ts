// The performance baseline: for a fixed time (60 s by default) it samples frame rate,
// memory, requests and long tasks once a second and sums them up, so that one run of the
// eight-window layout can be compared with another.

import type { RequestStatsSnapshot } from '../../data/request';
import type { Timers } from '../../base/timers';
import type { FpsSampler } from './fps';
import { formatMb, formatMs, formatRate, formatShare, shown } from './formats';
import type { LongTaskMonitor, LongTaskSummary } from './longTasks';
import type { MemoryFigure } from './memory';
import { longTaskLabel, memoryUnavailableText, type DiagnosticsReport } from './report';

export const BASELINE_MS = 60_000;
export const BASELINE_INTERVAL_MS = 1000;

export interface BaselineTick {
  elapsedMs: number;
  remainingMs: number;
  fps: number | null;
  memoryUsed: number | null;
  requests: number;
  longTasks: number;
}

export interface BaselineSources {
  timers: Timers;
  /** Monotonic milliseconds. */
  monotonic(): number;
  /** The report at the start: windows, viewport and start-up timings come from it. */
  report(): DiagnosticsReport;
  requestStats(): RequestStatsSnapshot;
  memory(): MemoryFigure;
  /** Asks for a fresh memory figure where measuring it takes a round trip. */
  refreshMemory(): void;
  fps: FpsSampler;
  longTasks: LongTaskMonitor;
}

export interface BaselineOptions {
  durationMs?: number;
  intervalMs?: number;
  onTick?: (tick: BaselineTick) => void;
}

function summarise(
  startReport: DiagnosticsReport,
  startedAt: number,
  endedAt: number,
  durationMs: number,
) {
  const p = startReport.performance;
  return {
    schemaVersion: 1,
    startedAt: new Date(startedAt).toISOString(),
    endedAt: new Date(endedAt).toISOString(),
    durationMs,
    windows: startReport.windows,
    viewport: startReport.viewport,
    firstPaintMs: p.firstPaintMs,
    firstContentfulPaintMs: p.firstContentfulPaintMs,
    appReadyMs: p.appReadyMs,
    firstQuoteMs: p.firstQuoteMs,
    splashDismissMs: p.splashDismissMs,
    splashHiddenMs: p.splashHiddenMs,
  };
}

export interface BaselineResult extends ReturnType<typeof summarise> {
  requests: {
    total: number;
    perMinute: number;
    failed: number;
    retried: number;
    averageMs: number;
  };
  fps: { average: number | null; min: number | null; max: number | null; samples: number };
  memory: {
    supported: boolean;
    kind: MemoryFigure['kind'];
    start: number | null;
    end: number | null;
    peak: number | null;
    average: number | null;
    limit: number | null;
  };
  longTasks: {
    supported: boolean;
    source: string | null;
    count: number;
    totalMs: number;
    maxMs: number;
    share: number;
  };
}

export interface BaselineCancelled {
  cancelled: true;
  durationMs: number;
}

export interface BaselineRun {
  result: Promise<BaselineResult | BaselineCancelled>;
  cancel(): void;
}

const mean = (values: number[]): number | null =>
  values.length === 0 ? null : values.reduce((sum, v) => sum + v, 0) / values.length;

/** What the run noted at its start; its figures are differences from these. */
interface BaselineStart {
  mono: number;
  wall: number;
  report: DiagnosticsReport;
  requests: RequestStatsSnapshot;
  tasks: LongTaskSummary;
  memory: MemoryFigure;
}

/** What the run sampled once a second. */
interface BaselineSamples {
  fps: number[];
  memory: number[];
  peak: number;
}

function longTasksSince(sources: BaselineSources, start: BaselineStart) {
  const recent = sources.longTasks.recent().filter((task) => task.start >= start.mono);
  const now = sources.longTasks.summary();
  if (recent.length > 0) {
    return {
      count: recent.length,
      totalMs: recent.reduce((sum, task) => sum + task.duration, 0),
      maxMs: Math.max(...recent.map((task) => task.duration)),
    };
  }
  // `recent` has lost them (or there were none): the counters' differences, and the overall
  // longest only when some task did happen since the start.
  const count = now.count - start.tasks.count;
  return { count, totalMs: now.totalMs - start.tasks.totalMs, maxMs: count > 0 ? now.maxMs : 0 };
}

/** The sum-up at the end of a run: the start, the samples and the figures now. */
function baselineResult(
  sources: BaselineSources,
  start: BaselineStart,
  samples: BaselineSamples,
): BaselineResult {
  const elapsed = sources.monotonic() - start.mono;
  const requests = sources.requestStats();
  const endMemory = sources.memory();
  const tasks = longTasksSince(sources, start);
  const fps = sources.fps.snapshot(false);
  const total = requests.total - start.requests.total;
  const average = mean(samples.fps);
  const memoryAverage = mean(samples.memory);
  return {
    ...summarise(start.report, start.wall, sources.timers.now(), Math.round(elapsed)),
    requests: {
      total,
      perMinute: elapsed > 0 ? (total * 60000) / elapsed : 0,
      failed: requests.failed - start.requests.failed,
      retried: requests.retried - start.requests.retried,
      averageMs: requests.averageMs,
    },
    fps: {
      average: average === null ? null : Math.round(average * 10) / 10,
      min: fps.min,
      max: fps.max,
      samples: samples.fps.length,
    },
    memory: {
      supported: start.memory.used !== null || endMemory.used !== null,
      kind: endMemory.kind ?? start.memory.kind,
      start: start.memory.used,
      end: endMemory.used,
      peak: start.memory.used === null ? null : samples.peak,
      average: memoryAverage === null ? null : Math.round(memoryAverage),
      limit: endMemory.limit,
    },
    longTasks: {
      supported: start.tasks.supported,
      source: start.tasks.source,
      count: tasks.count,
      totalMs: Math.round(tasks.totalMs),
      maxMs: Math.round(tasks.maxMs),
      share: elapsed > 0 ? tasks.totalMs / elapsed : 0,
    },
  };
}

function noteStart(sources: BaselineSources): BaselineStart {
  const mono = sources.monotonic();
  const wall = sources.timers.now();
  const report = sources.report();
  const requests = sources.requestStats();
  // Started before its counters are noted: tasks it reports from before its start are no
  // part of this run.
  sources.longTasks.start();
  const tasks = sources.longTasks.summary();
  return { mono, wall, report, requests, tasks, memory: sources.memory() };
}

export function runBaseline(sources: BaselineSources, options: BaselineOptions = {}): BaselineRun {
  const durationMs = options.durationMs ?? BASELINE_MS;
  const intervalMs = options.intervalMs ?? BASELINE_INTERVAL_MS;
  const { timers } = sources;
  const start = noteStart(sources);
  const samples: BaselineSamples = { fps: [], memory: [], peak: start.memory.used ?? 0 };
  let handle: unknown = null;
  let done = false;
  let settle: (value: BaselineResult | BaselineCancelled) => void = () => {};
  const result = new Promise<BaselineResult | BaselineCancelled>((resolve) => (settle = resolve));

  sources.fps.start();
  sources.refreshMemory();

  function tick(): void {
    if (done) return;
    const elapsedMs = sources.monotonic() - start.mono;
    const fps = sources.fps.current();
    if (fps > 0) samples.fps.push(fps);
    const memory = sources.memory();
    if (memory.used !== null) {
      samples.memory.push(memory.used);
      samples.peak = Math.max(samples.peak, memory.used);
    }
    sources.refreshMemory();
    options.onTick?.({
      elapsedMs,
      remainingMs: Math.max(0, Math.round(durationMs - elapsedMs)),
      fps: fps > 0 ? fps : null,
      memoryUsed: memory.used,
      requests: sources.requestStats().total - start.requests.total,
      longTasks: longTasksSince(sources, start).count,
    });
    if (elapsedMs < durationMs) {
      handle = timers.setTimeout(tick, intervalMs);
      return;
    }
    done = true;
    settle(baselineResult(sources, start, samples));
  }

  handle = timers.setTimeout(tick, intervalMs);
  return {
    result,
    cancel() {
      if (done) return;
      done = true;
      timers.clearTimeout(handle);
      settle({ cancelled: true, durationMs: Math.round(sources.monotonic() - start.mono) });
    },
  };
}

export function isCancelled(
  result: BaselineResult | BaselineCancelled | null | undefined,
): result is BaselineCancelled {
  return Boolean(result && 'cancelled' in result && result.cancelled);
}

export function formatBaseline(result: BaselineResult | null | undefined): string {
  if (!result) return '暂无基线数据';
  const { windows: w, viewport: v, requests: r, fps, memory: m, longTasks: t } = result;
  const memoryLine =
    m.supported && m.kind === 'heap'
      ? `内存：起始 ${formatMb(m.start)} → 结束 ${formatMb(m.end)} · 峰值 ${formatMb(m.peak)} · 平均 ${formatMb(m.average)}`
      : m.supported
        ? `内存：${memoryUnavailableText({ kind: 'resident', used: m.end, limit: null })}；起始 ${formatMb(m.start)} → 结束 ${formatMb(m.end)} · 峰值 ${formatMb(m.peak)} · 平均 ${formatMb(m.average)}`
        : `内存：${memoryUnavailableText({ kind: null, used: null, limit: null })}`;
  return [
    'Tavro Korvane · 8 窗口性能基线',
    `采样时间：${result.startedAt} → ${result.endedAt}（${(result.durationMs / 1000).toFixed(1)}s）`,
    `窗口：${w.count} 个 · 布局 ${shown(w.layout)} · 姿态 ${v.posture} / ${v.orientation}`,
    '',
    '【首屏】',
    `FP：${formatMs(result.firstPaintMs)} · FCP：${formatMs(result.firstContentfulPaintMs)}`,
    `首屏可见：启动页开始退场 ${formatMs(result.splashDismissMs)} · 完全隐藏 ${formatMs(result.splashHiddenMs)}`,
    `应用就绪：${formatMs(result.appReadyMs)} · 首笔行情：${formatMs(result.firstQuoteMs)}`,
    '',
    '【请求】',
    `总计：${r.total} 次 · ${formatRate(r.perMinute)} · 失败 ${r.failed} · 重试 ${r.retried}`,
    `平均耗时：${formatMs(r.averageMs)}`,
    '',
    '【帧率 / 内存 / 长任务】',
    `FPS：平均 ${shown(fps.average)} · 最低 ${shown(fps.min)} · 最高 ${shown(fps.max)}`,
    memoryLine,
    t.supported
      ? `${longTaskLabel({ ...t, supported: true, source: t.source as 'longtask' | 'timer-drift' | null })}：${t.count} 个 · 累计 ${formatMs(t.totalMs)} · 最长 ${formatMs(t.maxMs)} · 占采样 ${formatShare(t.share)}`
      : '长任务：不可用',
  ].join('\n');
}
