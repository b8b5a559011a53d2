// The live session of the cell's series: new bars from its bar source, shown as they come.
// Every answer is checked against the security it was asked for, and a closed session
// hears nothing more.
import type { LiveSeries, LiveState, LiveTrouble, SeriesQuality } from '../../data/seriesSource';
import type { Bar } from '../../data/types';
import { liveRoundOf, type LiveFollower } from '../engine/liveRound';
import type { ChartBar } from '../engine/types';
import { seriesOf, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, LIVE_RETRYING } from './failures';
import type { Loading } from './loading';
import type { StreamMode } from './types';

export const LIVE_QUOTE_FRESH_MS = 60_000;

/** When a cell first polls: 40 ms after the one before, so no round hits the services at once. */
export const firstPollDelayMs = (cellIndex: number) => 250 + 40 * cellIndex;

/** A live answer arrived: its quality shows, the quote counts as fresh and an error clears. */
export function markLiveAnswer(display: Display, quality: SeriesQuality): void {
  display.setQuality(quality);
  display.refreshQuote(LIVE_QUOTE_FRESH_MS);
  display.setError('');
}

export type LiveFeed = ReturnType<typeof createLiveFeed>;

interface Live {
  core: CellCore;
  display: Display;
  loading: Loading;
  session: LiveSeries | null;
  /** The cell's place in the window's polling round while it follows live bars. */
  round: LiveFollower | null;
  chartCallback: ((bar: ChartBar) => void) | null;
  mode: StreamMode | null;
}

function troubleText(trouble: LiveTrouble): string {
  if (trouble.kind === 'stream') return `行情流暂不可用（${trouble.detail}），正在自动回退`;
  return failureText(trouble.error, LIVE_RETRYING);
}

function processLiveBars(live: Live, bars: Bar[], quality: SeriesQuality): void {
  const { core, display } = live;
  markLiveAnswer(display, quality);
  if (live.loading.reloadIfFailed()) return;
  const newest = core.history.addLive(bars, core.state.chartType);
  if (newest && live.chartCallback) live.chartCallback(newest);
  display.processBars(bars, false);
}

function close(live: Live): void {
  live.session?.close();
  live.session = null;
  live.round?.leave();
  live.round = null;
}

function subscribe(live: Live, callback: (bar: ChartBar) => void): void {
  const { core, display } = live;
  live.chartCallback = callback;
  close(live);
  const secid = core.state.secid;
  const wanted = () => !core.destroyed && secid === core.state.secid;
  const s = settingsOf(core);
  const round = liveRoundOf(core.timers).join();
  live.round = round;
  live.session = core.deps.bars.follow(
    seriesOf(core),
    {
      enabled: s.live,
      intervalMs: s.pollMs,
      priority: 'high',
      initialDelayMs: firstPollDelayMs(core.index),
      stream: true,
    },
    {
      onBars: (bars, quality) => {
        // Checked again when shown: the cell may have moved on while the round gathered.
        round.hold(() => {
          if (wanted() && live.round === round) processLiveBars(live, bars, quality);
        });
      },
      onQuality: (quality) => {
        if (wanted()) display.setQuality(quality);
      },
      onTrouble: (trouble) => {
        if (wanted()) display.setError(trouble ? troubleText(trouble) : '');
      },
      onMode: (mode) => {
        live.mode = mode;
        display.setStreamMode(mode);
      },
    },
  );
}

export function createLiveFeed(core: CellCore, display: Display, loading: Loading) {
  const live: Live = {
    core,
    display,
    loading,
    session: null,
    round: null,
    chartCallback: null,
    mode: null,
  };
  return {
    subscribe: (callback: (bar: ChartBar) => void) => subscribe(live, callback),
    /** Stops the live bars; answers still on their way are dropped. */
    unsubscribe: () => close(live),
    /** Asks now instead of waiting. */
    reconnect: () => live.session?.reconnect(),
    applySettings(): void {
      const s = settingsOf(core);
      live.session?.update({ enabled: s.live, intervalMs: s.pollMs });
    },
    streamState: (): LiveState => ({
      transport: live.mode ?? 'rest',
      connection: live.session?.state().connection ?? null,
    }),
  };
}
