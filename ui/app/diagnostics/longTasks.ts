// Long stretches of work on the page's thread (50 ms or more). Where the runtime reports
// long tasks (Chromium) they are taken as reported; where it does not (WebKit) a timer
// that should fire every 100 ms measures how late it fires, and every lateness of 50 ms or
// more counts as a main-thread stall. The summary says which of the two it is.

export const MAX_RECENT_TASKS = 200;
export const LONG_TASK_MS = 50;
export const DRIFT_PROBE_MS = 100;

export type LongTaskSource = 'longtask' | 'timer-drift';

export interface LongTaskEntry {
  start: number;
  duration: number;
}

export interface LongTaskSummary {
  supported: boolean;
  source: LongTaskSource | null;
  count: number;
  totalMs: number;
  maxMs: number;
}

/** Starts delivering long tasks to `onTask`; null when this runtime cannot. */
export type LongTaskObserver = (onTask: (entry: LongTaskEntry) => void) => LongTaskSource | null;

export interface LongTaskMonitor {
  start(): void;
  summary(): LongTaskSummary;
  recent(): readonly LongTaskEntry[];
}

export function createLongTaskMonitor(observe: LongTaskObserver): LongTaskMonitor {
  let started = false;
  let source: LongTaskSource | null = null;
  let count = 0;
  let totalMs = 0;
  let maxMs = 0;
  const recent: LongTaskEntry[] = [];

  function record(entry: LongTaskEntry): void {
    count += 1;
    totalMs += entry.duration;
    maxMs = Math.max(maxMs, entry.duration);
    recent.push(entry);
    if (recent.length > MAX_RECENT_TASKS) recent.shift();
  }

  return {
    start() {
      if (started) return;
      started = true;
      source = observe(record);
    },
    summary: () => ({
      supported: source !== null,
      source,
      count,
      totalMs: Math.round(totalMs),
      maxMs: Math.round(maxMs),
    }),
    recent: () => recent,
  };
}

export interface DriftClock {
  now(): number;
  setInterval(callback: () => void, ms: number): unknown;
  hidden(): boolean;
}

/** The timer-drift stand-in: lateness of a 100 ms timer while the page is visible. */
export function driftProbe(clock: DriftClock): LongTaskObserver {
  return (onTask) => {
    let last = clock.now();
    clock.setInterval(() => {
      const now = clock.now();
      const late = now - last - DRIFT_PROBE_MS;
      last = now;
      // Hidden pages have their timers slowed on purpose: that is no stall.
      if (late >= LONG_TASK_MS && !clock.hidden()) onTask({ start: now - late, duration: late });
    }, DRIFT_PROBE_MS);
    return 'timer-drift';
  };
}

interface ObserverScope {
  PerformanceObserver?: {
    new (callback: (list: { getEntries(): { startTime: number; duration: number }[] }) => void): {
      observe(options: { type: string; buffered?: boolean }): void;
    };
    supportedEntryTypes?: readonly string[];
  };
}

/** The runtime's own long-task reports when it has them, else the drift probe. */
export function pageLongTaskObserver(scope: ObserverScope, clock: DriftClock): LongTaskObserver {
  const Observer = scope.PerformanceObserver;
  if (!Observer?.supportedEntryTypes?.includes('longtask')) return driftProbe(clock);
  return (onTask) => {
    new Observer((list) => {
      for (const entry of list.getEntries())
        onTask({ start: entry.startTime, duration: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
    return 'longtask';
  };
}
