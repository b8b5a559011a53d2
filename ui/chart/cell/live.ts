// The live session: new bars from the feed's polling, or from the market gateway's stream
// when it offers one (falling back to polling when the stream gives up). Every answer is
// checked against the subscription generation and the security it was asked for.
import { gatewayAdjust } from '../../data/marketGateway';
import type { BarSubscription, FeedErrorReport, FeedPayload, FeedStatus } from '../../data/barFeed';
import type { ChartBar } from '../engine/types';
import { heikinAshi, mergeBars } from '../heikinAshi';
import { periodOf } from '../periods';
import { kltOf, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, LIVE_INTERRUPTED, LIVE_RETRYING } from './failures';
import type { Loading } from './loading';
import { livePayloadQuality } from './quality';
import type {
  BarStream,
  BarStreamHandlers,
  BarStreamState,
  GatewayStreamSeam,
  QualityInput,
  StreamBarsEvent,
  StreamMode,
} from './types';

export const LIVE_QUOTE_FRESH_MS = 60_000;

export const noGatewayStream: GatewayStreamSeam = Object.freeze({
  streamUrl: async () => undefined,
  openBarStream: () => {
    throw new Error('no market gateway');
  },
});

export { gatewayAdjust };

const streamReconnecting = (): QualityInput => ({
  connection: 'reconnecting',
  source: 'gateway-sse',
  updatedAt: null,
});

export type LiveFeed = ReturnType<typeof createLiveFeed>;

interface Live {
  core: CellCore;
  display: Display;
  loading: Loading;
  subscription: BarSubscription | null;
  stream: BarStream | null;
  /** Bumped by every (un)subscription; older answers are dropped. */
  generation: number;
  chartCallback: ((bar: ChartBar) => void) | null;
  mode: StreamMode | null;
}

const current = (live: Live, asked: number) => !live.core.destroyed && asked === live.generation;

function processLivePayload(
  live: Live,
  payload: Partial<FeedPayload>,
  qualityInput?: QualityInput,
): void {
  const { core, display } = live;
  display.setQuality(qualityInput ?? livePayloadQuality(payload));
  display.refreshQuote(LIVE_QUOTE_FRESH_MS);
  display.setError('');
  if (live.loading.reloadIfFailed()) return;
  const bars = Array.isArray(payload.bars) ? payload.bars : [];
  core.history = mergeBars(core.history, bars);
  const newest =
    core.state.chartType === 'heikin' ? heikinAshi(core.history).at(-1) : bars[bars.length - 1];
  if (newest && live.chartCallback) live.chartCallback(newest);
  display.processBars(bars, false);
}

function setMode(live: Live, mode: StreamMode): void {
  live.mode = mode;
  live.display.setStreamMode(mode);
}

function closeLive(live: Live): void {
  live.subscription?.close();
  live.subscription = null;
}

function closeStream(live: Live): void {
  live.stream?.close();
  live.stream = null;
}

function subscribeRest(live: Live, enabled: boolean, mode: StreamMode = 'rest'): void {
  closeLive(live);
  const { core, display } = live;
  const asked = live.generation;
  const secid = core.state.secid;
  const wanted = () => current(live, asked) && secid === core.state.secid;
  const s = settingsOf(core);
  live.subscription = core.deps.feed.subscribeBars({
    secid,
    klt: kltOf(core),
    fqt: core.state.fqt,
    intervalMs: s.pollMs,
    enabled,
    priority: 'high',
    initialDelayMs: 250 + 40 * core.index,
    onData: (payload: FeedPayload) => {
      if (wanted()) processLivePayload(live, payload);
    },
    onStatus: ({ failures, quality: fed }: FeedStatus) => {
      if (!wanted()) return;
      display.setQuality(fed);
      if (failures >= 2) display.setError(LIVE_INTERRUPTED);
    },
    onError: ({ failures, error }: FeedErrorReport) => {
      if (wanted() && failures >= 2) display.setError(failureText(error, LIVE_RETRYING));
    },
  });
  setMode(live, mode);
}

function streamHandlers(live: Live, asked: number): BarStreamHandlers {
  const { display } = live;
  return {
    onReady: () => {
      if (!current(live, asked)) return;
      setMode(live, 'sse');
      display.setQuality({
        connection: 'live',
        stale: false,
        source: 'gateway-sse',
        updatedAt: live.core.now(),
        cacheAgeMs: 0,
      });
      display.setError('');
    },
    onBars: (event: StreamBarsEvent) => {
      if (!current(live, asked)) return;
      processLivePayload(
        live,
        { bars: event?.bars ?? [] },
        {
          connection: 'live',
          stale: false,
          source: `sse:${event?.source || 'gateway'}`,
          updatedAt: event?.updatedAt ?? null,
        },
      );
    },
    onDegraded: (event: { error?: string }) => {
      if (!current(live, asked)) return;
      display.setQuality(streamReconnecting());
      display.setError(`行情流暂不可用（${event?.error || 'upstream'}），正在自动回退`);
    },
    onError: (_error: unknown, failures: number) => {
      if (current(live, asked) && failures >= 2) display.setQuality(streamReconnecting());
    },
    onFallback: () => {
      if (!current(live, asked)) return;
      closeStream(live);
      subscribeRest(live, true, 'rest-fallback');
    },
    maxFailures: 2,
  };
}

function subscribe(live: Live, callback: (bar: ChartBar) => void): void {
  const { core } = live;
  const gateway = core.deps.gateway ?? noGatewayStream;
  live.generation += 1;
  live.chartCallback = callback;
  closeStream(live);
  closeLive(live);
  const s = settingsOf(core);
  if (!s.live) {
    subscribeRest(live, false);
    return;
  }
  subscribeRest(live, true);
  const asked = live.generation;
  const request = {
    secid: core.state.secid,
    period: periodOf(core.state.period).key,
    adjust: gatewayAdjust(core.state.fqt),
    intervalMs: s.pollMs,
  };
  Promise.resolve()
    .then(() => gateway.streamUrl(request))
    .then(
      (url) => {
        if (!url || !current(live, asked)) return;
        closeLive(live);
        live.stream = gateway.openBarStream(url, streamHandlers(live, asked));
      },
      () => {},
    );
}

export function createLiveFeed(core: CellCore, display: Display, loading: Loading) {
  const live: Live = {
    core,
    display,
    loading,
    subscription: null,
    stream: null,
    generation: 0,
    chartCallback: null,
    mode: null,
  };
  return {
    subscribe: (callback: (bar: ChartBar) => void) => subscribe(live, callback),
    /** Stops the live bars; answers still on their way are dropped. */
    unsubscribe(): void {
      live.generation += 1;
      closeStream(live);
      closeLive(live);
    },
    /** Asks now instead of waiting: a stream is opened again, polling asks at once. */
    reconnect(): void {
      if (live.stream && live.chartCallback) {
        closeStream(live);
        subscribe(live, live.chartCallback);
      } else void live.subscription?.refresh();
    },
    applySettings(): void {
      const s = settingsOf(core);
      live.subscription?.update({ enabled: s.live, intervalMs: s.pollMs });
    },
    streamState: (): { transport: StreamMode; connection: BarStreamState | null } => ({
      transport: live.mode ?? 'rest',
      connection: live.stream ? { ...live.stream.state } : null,
    }),
  };
}
