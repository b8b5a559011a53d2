// The first screen of bars, the paging back to older ones, and the automatic reload after
// a failed load (with a growing delay, reset by any later success).
import type { BarPayload } from '../../data/barFeed';
import type { GetBarsRequest } from '../engine/types';
import { heikinAshi, mergeBars } from '../heikinAshi';
import { HISTORY_SCREEN_BARS } from '../periods';
import { chartBars, finite, kltOf, seriesKey, type CellCore } from './core';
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
  let early: { key: string; payload: Promise<BarPayload> } | null = null;

  const firstScreen = (): Promise<BarPayload> =>
    deps.feed.loadBars(
      { secid: state.secid, klt: kltOf(core), fqt: state.fqt, limit: HISTORY_SCREEN_BARS },
      { priority: 'high' },
    );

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
      const payload = await (prefetched?.key === asked ? prefetched.payload : firstScreen());
      if (core.destroyed || asked !== seriesKey(core)) return;
      core.history = mergeBars([], Array.isArray(payload?.bars) ? payload.bars : []);
      display.refreshQuote(QUOTE_FRESH_MS);
      reload.loadSucceeded();
      display.processBars(core.history, true);
      display.setError('');
      display.setQuality(loadQuality(payload));
      const full = core.history.length >= HISTORY_SCREEN_BARS;
      answer(chartBars(core), { forward: full, backward: false });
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
    /**
     * Asks for the first screen now, while the security is resolved: the chart's own
     * request for it then takes this answer, so a cell waits for one round trip, not two.
     */
    loadFirstScreenEarly(): void {
      const payload = firstScreen();
      payload.catch(() => undefined);
      early = { key: seriesKey(core), payload };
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
