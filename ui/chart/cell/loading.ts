// The first screen of bars, the paging back to older ones, and the automatic reload after
// a failed load (with a growing delay, reset by any later success).
import type { GetBarsRequest } from '../engine/types';
import { heikinAshi, mergeBars } from '../heikinAshi';
import { HISTORY_SCREEN_BARS } from '../periods';
import { chartBars, finite, kltOf, later, seriesKey, type CellCore } from './core';
import type { Display } from './display';
import { failureText, LOAD_FAILED, retryDelay } from './failures';
import { fetchOlderBars } from './history';
import { failedQuality, loadQuality } from './quality';

const QUOTE_FRESH_MS = 4000;

type Answer = GetBarsRequest['callback'];

export interface LoadingHooks {
  /** The first screen is on the chart (runs after the chart has taken it). */
  afterFirstScreen(): void;
}

export type Loading = ReturnType<typeof createLoading>;

export function createLoading(core: CellCore, display: Display, hooks: LoadingHooks) {
  const { state, deps } = core;
  const own = { failed: false, retries: 0, retryTimer: null as unknown };

  function cancelRetry(): void {
    if (own.retryTimer !== null) core.timers.clearTimeout(own.retryTimer);
    own.retryTimer = null;
  }

  function scheduleRetry(): void {
    cancelRetry();
    const delay = retryDelay(own.retries, core.deps.random);
    own.retries += 1;
    own.retryTimer = core.timers.setTimeout(() => {
      own.retryTimer = null;
      if (!core.destroyed) core.chart?.resetData();
    }, delay);
  }

  function loadFailure(error: unknown, answer: Answer): void {
    answer([], { forward: false, backward: false });
    own.failed = true;
    display.setQuality(failedQuality());
    scheduleRetry();
    display.setError(failureText(error, LOAD_FAILED));
  }

  async function loadFirstScreen(answer: Answer): Promise<void> {
    const asked = seriesKey(core);
    try {
      const payload = await deps.feed.loadBars(
        { secid: state.secid, klt: kltOf(core), fqt: state.fqt, limit: HISTORY_SCREEN_BARS },
        { priority: 'high' },
      );
      if (core.destroyed || asked !== seriesKey(core)) return;
      core.history = mergeBars([], Array.isArray(payload?.bars) ? payload.bars : []);
      display.refreshQuote(QUOTE_FRESH_MS);
      own.failed = false;
      own.retries = 0;
      cancelRetry();
      display.processBars(core.history, true);
      display.setError('');
      display.setQuality(loadQuality(payload));
      const full = core.history.length >= HISTORY_SCREEN_BARS;
      answer(chartBars(core), { forward: full, backward: false });
      later(core, hooks.afterFirstScreen);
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
      const older = await fetchOlderBars(
        (request) => deps.fetchBars(request),
        { secid: state.secid, klt: kltOf(core), fqt: state.fqt },
        timestamp,
      );
      if (core.destroyed || asked !== seriesKey(core)) return;
      core.history = mergeBars(core.history, older.bars);
      const bars =
        state.chartType === 'heikin'
          ? heikinAshi(core.history).filter((bar) => bar.timestamp < timestamp)
          : older.bars;
      answer(bars, { forward: older.more, backward: false });
    } catch (error) {
      if (core.destroyed || asked !== seriesKey(core)) return;
      loadFailure(error, answer);
    }
  }

  return {
    loadFirstScreen,
    loadOlder,
    cancelRetry,
    /** Starts the delays of the automatic reload from the shortest again. */
    resetRetries(): void {
      own.retries = 0;
    },
    /**
     * Live data arrived: after a failed load the chart loads again from the start
     * (true), otherwise the bars can be added (false).
     */
    reloadIfFailed(): boolean {
      if (!own.failed) return false;
      own.failed = false;
      own.retries = 0;
      cancelRetry();
      core.chart?.resetData();
      return true;
    },
  };
}
