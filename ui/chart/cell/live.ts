// The live session: new bars from the feed's polling, or from the market gateway's stream
// when it offers one (falling back to polling when the stream gives up). Every answer is
// checked against the subscription generation and the security it was asked for.
import { gatewayAdjust } from '../../data/marketGateway';
import type { BarSubscription, FeedErrorReport, FeedPayload, FeedStatus } from '../../data/barFeed';
import type { ChartBar } from '../engine/types';
import { heikinAshi, mergeBars } from '../heikinAshi';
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

const LIVE_QUOTE_FRESH_MS = 60_000;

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

export function createLiveFeed(core: CellCore, display: Display, loading: Loading) {
  const { state } = core;
  const gateway = core.deps.gateway ?? noGatewayStream;
  const own = {
    subscription: null as BarSubscription | null,
    stream: null as BarStream | null,
    /** Bumped by every (un)subscription; older answers are dropped. */
    generation: 0,
    chartCallback: null as ((bar: ChartBar) => void) | null,
    mode: null as StreamMode | null,
  };
  const current = (asked: number) => !core.destroyed && asked === own.generation;

  function processLivePayload(payload: Partial<FeedPayload>, qualityInput?: QualityInput): void {
    display.setQuality(qualityInput ?? livePayloadQuality(payload));
    display.refreshQuote(LIVE_QUOTE_FRESH_MS);
    display.setError('');
    if (loading.reloadIfFailed()) return;
    const bars = Array.isArray(payload.bars) ? payload.bars : [];
    core.history = mergeBars(core.history, bars);
    const newest =
      state.chartType === 'heikin' ? heikinAshi(core.history).at(-1) : bars[bars.length - 1];
    if (newest && own.chartCallback) own.chartCallback(newest);
    display.processBars(bars, false);
  }

  function setMode(mode: StreamMode): void {
    own.mode = mode;
    display.setStreamMode(mode);
  }

  function closeLive(): void {
    own.subscription?.close();
    own.subscription = null;
  }

  function closeStream(): void {
    own.stream?.close();
    own.stream = null;
  }

  function subscribeRest(enabled: boolean, mode: StreamMode = 'rest'): void {
    closeLive();
    const asked = own.generation;
    const secid = state.secid;
    const live = () => current(asked) && secid === state.secid;
    const s = settingsOf(core);
    own.subscription = core.deps.feed.subscribeBars({
      secid,
      klt: kltOf(core),
      fqt: state.fqt,
      intervalMs: s.pollMs,
      enabled,
      priority: 'high',
      initialDelayMs: 250 + 40 * core.index,
      onData: (payload: FeedPayload) => {
        if (live()) processLivePayload(payload);
      },
      onStatus: ({ failures, quality: fed }: FeedStatus) => {
        if (!live()) return;
        display.setQuality(fed);
        if (failures >= 2) display.setError(LIVE_INTERRUPTED);
      },
      onError: ({ failures, error }: FeedErrorReport) => {
        if (live() && failures >= 2) display.setError(failureText(error, LIVE_RETRYING));
      },
    });
    setMode(mode);
  }

  function streamHandlers(asked: number): BarStreamHandlers {
    return {
      onReady: () => {
        if (!current(asked)) return;
        setMode('sse');
        display.setQuality({
          connection: 'live',
          stale: false,
          source: 'gateway-sse',
          updatedAt: core.now(),
          cacheAgeMs: 0,
        });
        display.setError('');
      },
      onBars: (event: StreamBarsEvent) => {
        if (!current(asked)) return;
        processLivePayload(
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
        if (!current(asked)) return;
        display.setQuality(streamReconnecting());
        display.setError(`行情流暂不可用（${event?.error || 'upstream'}），正在自动回退`);
      },
      onError: (_error: unknown, failures: number) => {
        if (current(asked) && failures >= 2) display.setQuality(streamReconnecting());
      },
      onFallback: () => {
        if (!current(asked)) return;
        closeStream();
        subscribeRest(true, 'rest-fallback');
      },
      maxFailures: 2,
    };
  }

  function subscribe(callback: (bar: ChartBar) => void): void {
    own.generation += 1;
    own.chartCallback = callback;
    closeStream();
    closeLive();
    const s = settingsOf(core);
    if (!s.live) {
      subscribeRest(false);
      return;
    }
    subscribeRest(true);
    const asked = own.generation;
    const request = {
      secid: state.secid,
      period: state.period,
      adjust: gatewayAdjust(state.fqt),
      intervalMs: s.pollMs,
    };
    Promise.resolve()
      .then(() => gateway.streamUrl(request))
      .then(
        (url) => {
          if (!url || !current(asked)) return;
          closeLive();
          own.stream = gateway.openBarStream(url, streamHandlers(asked));
        },
        () => {},
      );
  }

  /** Stops the live bars; answers still on their way are dropped. */
  function unsubscribe(): void {
    own.generation += 1;
    closeStream();
    closeLive();
  }

  return {
    subscribe,
    unsubscribe,
    /** Asks now instead of waiting: a stream is opened again, polling asks at once. */
    reconnect(): void {
      if (own.stream && own.chartCallback) {
        closeStream();
        subscribe(own.chartCallback);
      } else void own.subscription?.refresh();
    },
    applySettings(): void {
      const s = settingsOf(core);
      own.subscription?.update({ enabled: s.live, intervalMs: s.pollMs });
    },
    streamState: (): { transport: StreamMode; connection: BarStreamState | null } => ({
      transport: own.mode ?? 'rest',
      connection: own.stream ? { ...own.stream.state } : null,
    }),
  };
}
