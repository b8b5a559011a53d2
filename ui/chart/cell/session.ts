// The 分时 and 五日 views of a cell: the minute line of one or five sessions on the chart's
// fixed session axis instead of K-lines. The first screen comes from `fetchIntraday` (the
// same source selection, failover and gateway as the K-lines), live minutes from the shared
// intraday feed; each poll hands the chart the changed newest minute and any new ones. A new
// session date, or a first live answer after a failed load, loads the view again.
import { sessionPeriodOf } from '../../base/periods';
import type { IntradayDay, IntradayPayload } from '../../data/intraday';
import type { IntradayFeedPayload, IntradaySubscription } from '../../data/intradayFeed';
import { payloadQuality } from '../../data/liveSeries';
import { screenQuality } from '../../data/seriesSource';
import type { Bar } from '../../data/types';
import { liveRoundOf, type LiveFollower } from '../engine/liveRound';
import type { ChartBar, GetBarsRequest } from '../engine/types';
import type { IndicatorSet } from '../indicators/catalog';
import { intradayBars } from '../intradayBars';
import { paletteOf } from '../styles';
import { seriesKey, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, LIVE_RETRYING } from './failures';
import { firstPollDelayMs, markLiveAnswer } from './live';
import type { Loading } from './loading';
import { sessionLegendEntries } from './sessionLegend';
import { timeOfDayOnSessions } from './sessionSync';
import type { LegendEntry } from './types';

const QUOTE_FRESH_MS = 4000;

/** The only indicator of the session views: volume, without its average lines. */
export const SESSION_INDICATORS: IndicatorSet = Object.freeze({
  main: [],
  panes: [{ key: 'VOL', params: [], colors: [], visible: true }],
});

type Answer = GetBarsRequest['callback'];

export type SessionPart = ReturnType<typeof createSession>;

export interface SessionHooks {
  /** The minute line is on the chart (runs after the chart has taken it). */
  afterFirstScreen(): void;
}

// intradayBars gives every bar its volume.
const asBars = (bars: ChartBar[]): Bar[] => bars as Bar[];

const sameBar = (a: ChartBar | undefined, b: ChartBar | undefined): boolean =>
  !!a &&
  !!b &&
  a.timestamp === b.timestamp &&
  a.close === b.close &&
  a.volume === b.volume &&
  a.average === b.average;

interface Session {
  core: CellCore;
  display: Display;
  loading: Loading;
  hooks: SessionHooks;
  days: IntradayDay[];
  /** The chart's bars of `days`, kept so a live answer is compared without working them out again. */
  bars: ChartBar[];
  /** A live answer that asked for a new load; the load takes it instead of asking again. */
  handed: { key: string; payload: IntradayPayload } | null;
  subscription: IntradaySubscription | null;
  /** The cell's place in the window's polling round while it follows the minutes. */
  round: LiveFollower | null;
  /** Bumped by every (un)subscription; older answers are dropped. */
  generation: number;
  callback: ((bar: ChartBar) => void) | null;
}

const entryOf = (session: Session) => sessionPeriodOf(session.core.state.period);
const datesOf = (session: Session) => session.days.map((day) => day.date);
const baselineOf = (days: readonly IntradayDay[]) => days[0]?.previousClose ?? null;

function show(session: Session, days: IntradayDay[]): ChartBar[] {
  const { core } = session;
  session.days = days;
  const bars = intradayBars(days);
  session.bars = bars;
  core.history.replace(asBars(bars));
  core.chart?.setSessionView({ dates: datesOf(session), baseline: baselineOf(days) });
  return bars;
}

function fetchDays(session: Session): Promise<IntradayPayload> {
  const { core } = session;
  const handed = session.handed;
  session.handed = null;
  if (handed?.key === seriesKey(core)) return Promise.resolve(handed.payload);
  const seam = core.deps.intraday;
  if (!seam) return Promise.reject(new Error('分时数据不可用'));
  return seam.fetchIntraday(core.state.secid, entryOf(session)?.days ?? 1, { priority: 'high' });
}

async function loadFirstScreen(session: Session, answer: Answer): Promise<void> {
  const { core, display, loading } = session;
  const asked = seriesKey(core);
  try {
    const payload = await fetchDays(session);
    if (core.destroyed || asked !== seriesKey(core)) return;
    const bars = show(session, payload.days);
    display.refreshQuote(QUOTE_FRESH_MS);
    loading.succeeded();
    display.processBars(core.history.bars(), true);
    display.setError('');
    display.setQuality(screenQuality({ ...payload, bars: core.history.bars() }));
    answer(bars, { forward: false, backward: false });
    core.view.setChartShown(true);
    queueMicrotask(() => {
      if (!core.destroyed) session.hooks.afterFirstScreen();
    });
  } catch (error) {
    if (core.destroyed || asked !== seriesKey(core)) return;
    loading.failed(error, answer);
  }
}

/** Hands the chart the minutes from the newest it holds on; a new session loads again. */
function applyLive(session: Session, payload: IntradayFeedPayload): void {
  const { core, display } = session;
  markLiveAnswer(display, payloadQuality(payload));
  const newSession =
    payload.days.map((day) => day.date).join() !== datesOf(session).join() ||
    baselineOf(payload.days) !== baselineOf(session.days);
  session.handed = { key: seriesKey(core), payload };
  if (session.loading.reloadIfFailed()) return;
  if (newSession) {
    core.chart?.resetData();
    return;
  }
  session.handed = null;
  const before = session.bars;
  const bars = show(session, payload.days);
  const from = Math.max(0, before.length - 1);
  const changed = bars.slice(from).filter((bar, k) => !sameBar(bar, before[from + k]));
  for (const bar of changed) session.callback?.(bar);
  if (changed.length > 0) display.processBars(asBars(changed), false);
}

function closeSubscription(session: Session): void {
  session.subscription?.close();
  session.subscription = null;
  session.round?.leave();
  session.round = null;
}

function subscribe(session: Session, callback: (bar: ChartBar) => void): void {
  const { core, display } = session;
  session.generation += 1;
  session.callback = callback;
  closeSubscription(session);
  const seam = core.deps.intraday;
  if (!seam) return;
  const asked = session.generation;
  const secid = core.state.secid;
  const wanted = () =>
    !core.destroyed && asked === session.generation && secid === core.state.secid;
  const s = settingsOf(core);
  const round = liveRoundOf(core.timers).join();
  session.round = round;
  session.subscription = seam.feed.subscribeIntraday({
    secid,
    days: entryOf(session)?.days ?? 1,
    intervalMs: s.pollMs,
    enabled: s.live,
    priority: 'high',
    initialDelayMs: firstPollDelayMs(core.index),
    onData: (payload) => {
      // Checked again when shown: the cell may have moved on while the round gathered.
      round.hold(() => {
        if (wanted()) applyLive(session, payload);
      });
    },
    onError: ({ failures, error }) => {
      if (wanted() && failures >= 2) display.setError(failureText(error, LIVE_RETRYING));
    },
  });
  core.view.setStreamMode('rest');
}

/**
 * The period changed from `previous`: leaving the session views gives the chart its candle
 * axis back; between 分时 and 五日 the engine sees the same one-minute period, so the data
 * is loaded again here.
 */
function periodChanged(session: Session, previous: string): void {
  const { core } = session;
  const wasSession = sessionPeriodOf(previous) !== undefined;
  session.days = [];
  session.bars = [];
  session.handed = null;
  if (!entryOf(session)) {
    if (wasSession) core.chart?.setSessionView(null);
    return;
  }
  if (wasSession && previous !== core.state.period) core.chart?.resetData();
}

function legend(session: Session, cursorIndex: number | null): LegendEntry[] {
  const { core, display } = session;
  const bars = core.chart?.getDataList() ?? [];
  const bar = bars[cursorIndex ?? bars.length - 1];
  const day = session.days.find((d) => d.points.some((p) => p.timestamp === bar?.timestamp));
  return sessionLegendEntries({
    bar,
    base: day?.previousClose ?? baselineOf(session.days),
    decimal: core.state.decimal,
    colors: display.schemeColors(),
    flat: paletteOf(settingsOf(core).appearance).flat,
  });
}

export function createSession(
  core: CellCore,
  display: Display,
  loading: Loading,
  hooks: SessionHooks,
) {
  const session: Session = {
    core,
    display,
    loading,
    hooks,
    days: [],
    bars: [],
    handed: null,
    subscription: null,
    round: null,
    generation: 0,
    callback: null,
  };
  return {
    /** The cell shows a session view now. */
    active: () => entryOf(session) !== undefined,
    getBars(request: GetBarsRequest): void {
      if (request.type === 'init') void loadFirstScreen(session, request.callback);
      else request.callback([], { forward: false, backward: false });
    },
    subscribe: (callback: (bar: ChartBar) => void) => subscribe(session, callback),
    unsubscribe(): void {
      session.generation += 1;
      closeSubscription(session);
    },
    reconnect: () => void session.subscription?.refresh(),
    applySettings(): void {
      const s = settingsOf(core);
      session.subscription?.update({ enabled: s.live, intervalMs: s.pollMs });
    },
    periodChanged: (previous: string) => periodChanged(session, previous),
    /** The time another cell's crosshair stands for here, or NaN when it has no place. */
    followTime(timestamp: number): number {
      if (!entryOf(session)) return timestamp;
      return timeOfDayOnSessions(timestamp, datesOf(session)) ?? NaN;
    },
    legend: (cursorIndex: number | null) => legend(session, cursorIndex),
  };
}
