// The first screen of bars, the paging back to older ones, and the automatic reload after
// a failed load (with a growing delay, reset by any later success).
import type { SeriesScreen } from '../../data/seriesSource';
import type { GetBarsRequest } from '../engine/types';
import { finite, seriesKey, seriesOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, LOAD_FAILED, retryDelay } from './failures';
import { failedQuality } from './quality';

const QUOTE_FRESH_MS = 4000;

type Answer = GetBarsRequest['callback'];

export interface LoadingHooks {
  /** The first screen is on the chart (runs after the chart has taken it). */
  afterFirstScreen(): void;
}

export type Loading = ReturnType<typeof createLoading>;

/** The automatic reload after a failed load, its delay growing until a load succeeds. */
function createAutoReload(core: CellCore) {
  const own = { failed: false, retries: 0, retryTimer: null as unknown };

  function cancelRetry(): void {
    if (own.retryTimer !== null) core.timers.clearTimeout(own.retryTimer);
    own.retryTimer = null;
  }

  function loadSucceeded(): void {
    own.failed = false;
    own.retries = 0;
    cancelRetry();
  }

  return {
    cancelRetry,
    loadSucceeded,
    loadFailed(): void {
      own.failed = true;
      cancelRetry();
      const delay = retryDelay(own.retries, core.deps.random);
      own.retries += 1;
      own.retryTimer = core.timers.setTimeout(() => {
        own.retryTimer = null;
        if (!core.destroyed) core.chart?.resetData();
      }, delay);
    },
    resetRetries(): void {
      own.retries = 0;
    },
    reloadIfFailed(): boolean {
      if (!own.failed) return false;
      loadSucceeded();
      core.chart?.resetData();
      return true;
    },
  };
}

export function createLoading(core: CellCore, display: Display, hooks: LoadingHooks) {
  const { state, deps } = core;
  const reload = createAutoReload(core);
  /** The first screen asked for while the security was still being resolved. */
  let early: { key: string; screen: Promise<SeriesScreen> } | null = null;

  const firstScreen = (): Promise<SeriesScreen> =>
    deps.bars.firstScreen(seriesOf(core), { priority: 'high' });

  function loadFailure(error: unknown, answer: Answer): void {
    answer([], { forward: false, backward: false });
    core.view.setChartShown(true);
    display.setQuality(failedQuality());
    reload.loadFailed();
    display.setError(failureText(error, LOAD_FAILED));
  }

  async function loadFirstScreen(answer: Answer): Promise<void> {
    const asked = seriesKey(core);
    const prefetched = early;
    early = null;
    try {
      const screen = await (prefetched?.key === asked ? prefetched.screen : firstScreen());
      if (core.destroyed || asked !== seriesKey(core)) return;
      core.history.replace(screen.bars);
      display.refreshQuote(QUOTE_FRESH_MS);
      reload.loadSucceeded();
      display.processBars(core.history.bars(), true);
      display.setError('');
      display.setQuality(screen.quality);
      answer(core.history.drawn(state.chartType), { forward: screen.more, backward: false });
      core.view.setChartShown(true);
      // Right after the chart has taken the bars, before the page draws: the default view
      // then reaches the screen in the same frame as the bars instead of one frame later.
      queueMicrotask(() => {
        if (!core.destroyed) hooks.afterFirstScreen();
      });
    } catch (error) {
      if (core.destroyed || asked !== seriesKey(core)) return;
      loadFailure(error, answer);
    }
  }

  async function loadOlder(timestamp: number | null, answer: Answer): Promise<void> {
    if (!finite(timestamp)) {
      answer([], { forward: false, backward: false });
      return;
    }
    const asked = seriesKey(core);
    try {
      const older = await deps.bars.older(seriesOf(core), timestamp);
      if (core.destroyed || asked !== seriesKey(core)) return;
      const bars = core.history.addOlder(older.bars, timestamp, state.chartType);
      answer(bars, { forward: older.more, backward: false });
    } catch (error) {
      if (core.destroyed || asked !== seriesKey(core)) return;
      loadFailure(error, answer);
    }
  }

  return {
    loadFirstScreen,
    /**
     * Asks for the first screen now, while the security is resolved: the chart's own
     * request for it then takes this answer, so a cell waits for one round trip, not two.
     */
    loadFirstScreenEarly(): void {
      const screen = firstScreen();
      screen.catch(() => undefined);
      early = { key: seriesKey(core), screen };
    },
    loadOlder,
    /** A first screen that came another way (the session views) is on the chart. */
    succeeded: reload.loadSucceeded,
    /** A first screen that came another way failed: an empty answer and the automatic reload. */
    failed: loadFailure,
    cancelRetry: reload.cancelRetry,
    /** Starts the delays of the automatic reload from the shortest again. */
    resetRetries: reload.resetRetries,
    /**
     * Live data arrived: after a failed load the chart loads again from the start
     * (true), otherwise the bars can be added (false).
     */
    reloadIfFailed: reload.reloadIfFailed,
  };
}
