// The shell's main loop: every `pollMs` it refreshes the quotes that are on screen and
// evaluates alerts. A cycle is scheduled only after the previous one has finished, so
// cycles never overlap, and a slow cycle is followed by a short breather rather than a
// burst of catch-up cycles. While `live` is off it only checks once a second.

import type { Timers, TimerHandle } from '../base/timers';

export const PAUSED_CHECK_MS = 1000;
export const MIN_CYCLE_GAP_MS = 250;

/** One step of a cycle; its failure (thrown or rejected) stays its own. */
export type CycleTask = () => unknown;

export interface PollingCycleDeps {
  timers: Timers;
  readLiveSettings(): { live: boolean; pollMs: number };
  tasks(): readonly CycleTask[];
}

export interface PollingCycle {
  /** Schedules the first cycle `pollMs` from now. */
  start(): void;
  stop(): void;
}

/** The delay before the next cycle, given when the last one started and the settings now. */
export function nextCycleDelay(
  live: boolean,
  pollMs: number,
  startedAt: number,
  now: number,
): number {
  if (!live) return PAUSED_CHECK_MS;
  const period = Math.max(MIN_CYCLE_GAP_MS, pollMs);
  const elapsed = Math.max(0, now - startedAt);
  return Math.max(MIN_CYCLE_GAP_MS, period - elapsed);
}

async function settle(task: CycleTask): Promise<void> {
  try {
    await task();
  } catch {
    // Each step reports its own failures where the user sees them (connection dot, panels).
  }
}

export function createPollingCycle(deps: PollingCycleDeps): PollingCycle {
  let handle: TimerHandle | null = null;
  let stopped = false;

  function schedule(ms: number): void {
    if (stopped) return;
    handle = deps.timers.setTimeout(() => {
      handle = null;
      void cycle();
    }, ms);
  }

  async function cycle(): Promise<void> {
    if (!deps.readLiveSettings().live) {
      schedule(PAUSED_CHECK_MS);
      return;
    }
    const startedAt = deps.timers.now();
    let tasks: readonly CycleTask[] = [];
    try {
      tasks = deps.tasks();
    } catch {
      tasks = [];
    }
    await Promise.all(tasks.map(settle));
    const { live, pollMs } = deps.readLiveSettings();
    schedule(nextCycleDelay(live, pollMs, startedAt, deps.timers.now()));
  }

  return {
    start() {
      stopped = false;
      schedule(Math.max(MIN_CYCLE_GAP_MS, deps.readLiveSettings().pollMs));
    },
    stop() {
      stopped = true;
      if (handle !== null) deps.timers.clearTimeout(handle);
      handle = null;
    },
  };
}
