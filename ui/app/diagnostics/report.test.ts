import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { RequestStatsSnapshot } from '../../data/request';
import { pageTimers } from '../../base/timers';
import { formatBaseline, isCancelled, runBaseline, type BaselineResult } from './baseline';
import { diagnosticsCards } from './cards';
import { formatMb } from './formats';
import { createFpsSampler, type FrameSource } from './fps';
import { createLongTaskMonitor, driftProbe, type LongTaskEntry } from './longTasks';
import { memoryFigure } from './memory';
import {
  collectDiagnostics,
  formatDiagnostics,
  type DiagnosticsContext,
  type DiagnosticsRuntime,
} from './report';

const MB = 1048576;

function requestStats(over: Partial<RequestStatsSnapshot> = {}): RequestStatsSnapshot {
  return {
    total: 10,
    succeeded: 9,
    failed: 0,
    retried: 1,
    inFlight: 1,
    queued: 0,
    perMinute: 4,
    averageMs: 120.4,
    successRate: 0.9,
    lastDurationMs: 80,
    lastUrl: '',
    lastError: '',
    lastSuccessAt: null,
    lastFailureAt: null,
    byTransport: { browser: 7, shell: 2, android: 0 },
    transportFailures: { browser: 0, shell: 0, android: 0 },
    ...over,
  };
}

const context: DiagnosticsContext = {
  cellCount: 2,
  layout: 2,
  requestedLayout: 4,
  activeIndex: 0,
  maximizedIndex: null,
  gridWidth: 1200,
  gridHeight: 700,
  profile: null,
  marketData: { groups: 2, consumers: 3, activeGroups: 2, pendingSnapshots: 0 },
  alerts: 1,
  cells: [
    { index: 0, ticker: '513090', period: '101', chart: true },
    { index: 1, ticker: '600519', period: '5', chart: false },
  ],
};

function runtime(over: Partial<DiagnosticsRuntime> = {}): DiagnosticsRuntime {
  return {
    now: () => Date.UTC(2026, 11, 15, 2, 30),
    version: '1.6.1',
    navigator: () => ({
      userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
      platform: 'Linux x86_64',
      language: 'zh-CN',
      languages: ['zh-CN'],
      onLine: true,
      connection: { effectiveType: '4g', rtt: 50, downlink: 10 },
    }),
    timezone: () => 'Asia/Shanghai',
    runtimeLabel: '浏览器',
    desktopHost: false,
    shellPlatform: null,
    updatePlatform: () => 'macos',
    windowsHost: false,
    updateSource: () => '',
    requestStats: () => requestStats(),
    viewport: () => ({
      innerWidth: 1600,
      innerHeight: 900,
      outerWidth: 1600,
      outerHeight: 900,
      screenWidth: 1920,
      screenHeight: 1080,
      availWidth: 1920,
      availHeight: 1040,
      devicePixelRatio: 1,
      visualViewport: null,
      screenOrientation: 'landscape-primary',
    }),
    timings: () => ({
      uptimeMs: 5000,
      firstPaintMs: 120,
      firstContentfulPaintMs: null,
      documentReadyMs: 90,
      loadMs: 300,
      appReadyMs: 400,
      firstQuoteMs: null,
      splashDismissMs: 1350,
      splashHiddenMs: 1770,
    }),
    counts: () => ({ uiNodes: 500, canvases: 12, resources: 9 }),
    heap: () => ({ supported: false }),
    resident: () => null,
    fps: () => ({ running: true, current: null, min: null, max: null, samples: 0, hidden: false }),
    longTasks: () => ({ supported: true, source: 'longtask', count: 2, totalMs: 130, maxMs: 80 }),
    hidden: () => false,
    ...over,
  };
}

describe('diagnostics report', () => {
  it('writes every section with missing figures as "--" and the cells as mounted or not', () => {
    const text = formatDiagnostics(collectDiagnostics(context, runtime()));
    const lines = text.split('\n');
    expect(lines.slice(0, 5)).toEqual([
      'Tavro Korvane · 应用诊断',
      '采集时间：2026-12-15T02:30:00.000Z',
      '',
      '【版本 / 平台】',
      '版本：1.6.1',
    ]);
    expect(lines).toContain('平台：linux · 浏览器');
    expect(lines).toContain('在线：是 · 类型：4g');
    expect(lines).toContain('下行 / RTT：10 Mbps / 50ms');
    expect(lines).toContain('更新源：未配置');
    expect(lines).toContain('当前并发：1 在途 / 0 排队 · 最近 1 分钟：4.0 次/分钟');
    expect(lines).toContain('平均耗时：120ms · 成功率：90.0%');
    expect(lines).toContain('传输层成功：browser 7 / shell 2 · 失败：无');
    expect(lines).toContain('最近错误：无');
    expect(lines).toContain('共享行情订阅：2 个 · 消费者 3 · 活跃 2 · 待加载快照 0');
    expect(lines).toContain('窗口：2 个 · 布局 2（请求 4）');
    expect(lines).toContain('激活 / 全屏：0 / --');
    expect(lines).toContain('  #0 513090 101 已挂载');
    expect(lines).toContain('  #1 600519 5 未挂载');
    expect(lines).toContain('visualViewport：不可用');
    expect(lines).toContain('首屏：FP 120ms · FCP -- · DOM 就绪 90ms');
    expect(lines).toContain('应用就绪：400ms · 首笔行情：--');
    expect(lines).toContain('FPS：当前 -- · 最低 -- · 最高 -- · 采样 0 次');
    expect(lines).toContain('内存：不可用（运行环境未公开 JS 内存）');
    expect(lines).toContain('长任务：2 个 · 累计 130ms · 最长 80ms');
    expect(lines.at(-1)).toBe('运行时长：5000ms');
    expect(formatDiagnostics(null)).toBe('暂无诊断数据');
  });

  it('labels the host-measured resident memory and the timer-drift stalls as what they are', () => {
    const text = formatDiagnostics(
      collectDiagnostics(
        context,
        runtime({
          resident: () => ({ bytes: 150 * MB, measuredAt: 0 }),
          longTasks: () => ({
            supported: true,
            source: 'timer-drift',
            count: 1,
            totalMs: 70,
            maxMs: 70,
          }),
        }),
      ),
    );
    expect(text).toContain(
      '内存：不可用（运行环境未公开 JS 内存） · 网页进程常驻内存（宿主测量） 150 MB',
    );
    expect(text).toContain('主线程卡顿（计时器漂移估计）：1 个 · 累计 70ms · 最长 70ms');
  });

  it('sizes in MB: whole from 100 MB, one decimal below, "--" when not positive', () => {
    expect(formatMb(150 * MB)).toBe('150 MB');
    expect(formatMb(99.94 * MB)).toBe('99.9 MB');
    expect(formatMb(0)).toBe('--');
    expect(formatMb(null)).toBe('--');
  });
});

describe('diagnostics cards', () => {
  const card = (over: Partial<DiagnosticsRuntime>, id: string) =>
    diagnosticsCards(collectDiagnostics(context, runtime(over))).find((c) => c.id === id);

  it('reads "采样中" until the first sample and warns below 30 FPS', () => {
    expect(card({}, 'diag-fps')).toMatchObject({ value: '采样中', note: '首次采样约 1 秒' });
    expect(
      card(
        {
          fps: () => ({ running: true, current: 24, min: 20, max: 60, samples: 3, hidden: false }),
        },
        'diag-fps',
      ),
    ).toMatchObject({ value: '24', note: '最低 20 · 最高 60', state: 'warn' });
  });

  it('marks failed requests, an offline window and a nearly full heap', () => {
    expect(
      card({ requestStats: () => requestStats({ failed: 3 }) }, 'diag-requests'),
    ).toMatchObject({
      value: '4/分',
      note: '在途 1 · 总计 10 · 失败 3',
      state: 'warn',
    });
    expect(card({}, 'diag-requests')?.state).toBeNull();
    const offline = runtime().navigator();
    expect(
      card({ navigator: () => ({ ...offline, onLine: false }) }, 'diag-network'),
    ).toMatchObject({
      value: '离线',
      state: 'bad',
    });
    const heap = (usedMb: number) => () => ({
      supported: true,
      used: usedMb * MB,
      total: usedMb * MB,
      limit: 1024 * MB,
    });
    expect(card({ heap: heap(900) }, 'diag-memory')).toMatchObject({
      value: '900 MB',
      note: '上限 1024 MB',
      state: 'bad',
    });
    expect(card({ heap: heap(800) }, 'diag-memory')?.state).toBeNull();
    expect(card({}, 'diag-memory')).toMatchObject({ value: '不可用', state: null });
  });
});

describe('frame-rate sampler and long tasks', () => {
  it('samples frames per second of frame time and keeps min and max', () => {
    const pending: ((t: number) => void)[] = [];
    const frames: FrameSource = {
      request: (cb) => pending.push(cb),
      cancel: () => pending.splice(0),
    };
    let monitorStarts = 0;
    const sampler = createFpsSampler(frames, () => (monitorStarts += 1));
    sampler.start();
    sampler.start();
    let t = 1000;
    const frame = (ms: number) => {
      t += ms;
      pending.shift()?.(t);
    };
    frame(0);
    for (let i = 0; i < 60; i += 1) frame(1000 / 60);
    for (let i = 0; i < 20; i += 1) frame(50);
    expect(sampler.snapshot(false)).toEqual({
      running: true,
      current: 20,
      min: 20,
      max: 61,
      samples: 2,
      hidden: false,
    });
    sampler.stop();
    expect(pending).toEqual([]);
    expect(monitorStarts).toBe(1);
    expect(createFpsSampler(null).snapshot(false).running).toBe(false);
  });

  it('counts a late 100 ms timer as a stall only while the page is visible', () => {
    let now = 0;
    let hidden = false;
    let tick = () => {};
    const monitor = createLongTaskMonitor(
      driftProbe({ now: () => now, setInterval: (cb) => (tick = cb), hidden: () => hidden }),
    );
    monitor.start();
    const after = (ms: number) => {
      now += ms;
      tick();
    };
    after(100);
    after(180);
    after(149);
    hidden = true;
    after(1000);
    expect(monitor.summary()).toEqual({
      supported: true,
      source: 'timer-drift',
      count: 1,
      totalMs: 80,
      maxMs: 80,
    });
    expect(monitor.recent()).toEqual([{ start: 200, duration: 80 }]);
  });
});

describe('baseline', () => {
  beforeEach(() => vi.useFakeTimers({ now: Date.UTC(2026, 11, 15, 2, 30) }));
  afterEach(() => vi.useRealTimers());

  function sources(tasks: LongTaskEntry[] = [], used: number | null = null) {
    let stats = requestStats({ total: 0, failed: 0, retried: 0 });
    const monitor = createLongTaskMonitor((onTask) => {
      tasks.forEach(onTask);
      return 'longtask';
    });
    const fps = createFpsSampler(null);
    return {
      addRequests(n: number) {
        stats = { ...stats, total: stats.total + n, failed: stats.failed + 1 };
      },
      monitor,
      deps: {
        timers: pageTimers,
        monotonic: () => Date.now(),
        report: () => collectDiagnostics(context, runtime()),
        requestStats: () => stats,
        memory: () =>
          memoryFigure({ supported: false }, used === null ? null : { bytes: used, measuredAt: 0 }),
        refreshMemory: () => {},
        fps: { ...fps, current: () => 58 },
        longTasks: monitor,
      },
    };
  }

  it('sums requests, frame rate, memory and only the long tasks since its start', async () => {
    const started = Date.now();
    const s = sources([{ start: started - 5000, duration: 300 }], 200 * MB);
    const ticks: number[] = [];
    const run = runBaseline(s.deps, {
      durationMs: 3000,
      onTick: (tick) => ticks.push(tick.remainingMs),
    });
    s.addRequests(6);
    await vi.advanceTimersByTimeAsync(3000);
    const result = (await run.result) as BaselineResult;
    expect(ticks).toEqual([2000, 1000, 0]);
    expect(result.durationMs).toBe(3000);
    expect(result.requests).toMatchObject({ total: 6, perMinute: 120, failed: 1, retried: 0 });
    expect(result.fps).toMatchObject({ average: 58, samples: 3 });
    expect(result.memory).toMatchObject({
      supported: true,
      kind: 'resident',
      start: 200 * MB,
      peak: 200 * MB,
    });
    // The task before the start is in `recent` but does not count; none happened since.
    expect(result.longTasks).toMatchObject({ count: 0, totalMs: 0, share: 0 });
    const text = formatBaseline(result).split('\n');
    expect(text[0]).toBe('Tavro Korvane · 8 窗口性能基线');
    expect(text[1]).toMatch(
      /^采样时间：2026-12-15T02:30:00\.000Z → 2026-12-15T02:30:03\.000Z（3\.0s）$/,
    );
    expect(text).toContain('总计：6 次 · 120.0 次/分钟 · 失败 1 · 重试 0');
    expect(text).toContain('FPS：平均 58 · 最低 -- · 最高 --');
    expect(text).toContain('长任务：0 个 · 累计 0ms · 最长 0ms · 占采样 0.0%');
    expect(formatBaseline(null)).toBe('暂无基线数据');
  });

  it('delivers a cancelled result at once and ignores a pending tick', async () => {
    const s = sources();
    const ticks: unknown[] = [];
    const run = runBaseline(s.deps, { durationMs: 60_000, onTick: (tick) => ticks.push(tick) });
    await vi.advanceTimersByTimeAsync(1500);
    run.cancel();
    const result = await run.result;
    expect(isCancelled(result)).toBe(true);
    expect(result).toEqual({ cancelled: true, durationMs: 1500 });
    await vi.advanceTimersByTimeAsync(5000);
    expect(ticks).toHaveLength(1);
  });
});
