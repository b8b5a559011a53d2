// The live updates of one series: the bar feed's shared polling, replaced by the market
// gateway's stream when the gateway offers one, and polling again when the stream gives up.
// Polling starts first, so a gateway that is slow to say whether it streams costs no
// update. Every restart raises a generation; answers of an older one, and anything after
// `close`, are dropped.
import { adjustOf, periodOfKlt } from '../base/periods';
import { barsOf } from './barMerge';
import type { BarFeed, BarSubscription, FeedPayload } from './barFeed';
import type { BarStream, BarStreamHandlers, StreamBarsEvent } from './barStream';
import type {
  FollowOptions,
  LiveHandlers,
  LiveMode,
  LiveSeries,
  SeriesKey,
  SeriesQuality,
  StreamSeam,
} from './seriesTypes';

/** Failed polls in a row before the user hears of them; the feed keeps trying. */
const POLL_FAILURES_SHOWN = 2;
const STREAM_MAX_FAILURES = 2;

export interface LiveDeps {
  feed: Pick<BarFeed, 'subscribeBars'>;
  stream?: StreamSeam;
  now: () => number;
}

interface Live {
  deps: LiveDeps;
  key: SeriesKey;
  options: FollowOptions;
  handlers: LiveHandlers;
  subscription: BarSubscription | null;
  stream: BarStream | null;
  generation: number;
  mode: LiveMode;
  closed: boolean;
}

const streamReconnecting = (): SeriesQuality => ({
  connection: 'reconnecting',
  source: 'gateway-sse',
  updatedAt: null,
});

/** The quality of polled or streamed bars: what the feed derived, else the payload's own. */
export function payloadQuality(payload: Partial<FeedPayload>): SeriesQuality {
  if (payload.quality) return payload.quality;
  const stale = payload.stale === true;
  return {
    connection: stale ? 'stale' : 'live',
    stale,
    source: payload.source || 'stream',
    updatedAt: payload.updatedAt ?? null,
    cacheAgeMs: 0,
  };
}

function setMode(live: Live, mode: LiveMode): void {
  live.mode = mode;
  live.handlers.onMode?.(mode);
}

function closeSubscription(live: Live): void {
  live.subscription?.close();
  live.subscription = null;
}

function closeStream(live: Live): void {
  live.stream?.close();
  live.stream = null;
}

function poll(live: Live, enabled: boolean, mode: LiveMode): void {
  closeSubscription(live);
  const { handlers, key, options } = live;
  live.subscription = live.deps.feed.subscribeBars({
    ...key,
    intervalMs: options.intervalMs,
    enabled,
    priority: options.priority,
    initialDelayMs: options.initialDelayMs,
    onData: (payload) => handlers.onBars(barsOf(payload), payloadQuality(payload)),
    onStatus: ({ quality }) => handlers.onQuality?.(quality),
    onError: ({ failures, error }) => {
      if (failures >= POLL_FAILURES_SHOWN) handlers.onTrouble?.({ kind: 'poll', failures, error });
    },
  });
  setMode(live, mode);
}

function streamHandlers(live: Live, asked: number): BarStreamHandlers {
  const { handlers } = live;
  const current = () => !live.closed && asked === live.generation;
  return {
    onReady: () => {
      if (!current()) return;
      setMode(live, 'sse');
      handlers.onQuality?.({
        connection: 'live',
        stale: false,
        source: 'gateway-sse',
        updatedAt: live.deps.now(),
        cacheAgeMs: 0,
      });
      handlers.onTrouble?.(null);
    },
    onBars: (event: StreamBarsEvent) => {
      if (!current()) return;
      handlers.onBars(barsOf(event), {
        connection: 'live',
        stale: false,
        source: `sse:${event?.source || 'gateway'}`,
        updatedAt: event?.updatedAt ?? null,
      });
    },
    onDegraded: (event: { error?: string }) => {
      if (!current()) return;
      handlers.onQuality?.(streamReconnecting());
      handlers.onTrouble?.({ kind: 'stream', detail: event?.error || 'upstream' });
    },
    onError: (_error: unknown, failures: number) => {
      if (current() && failures >= STREAM_MAX_FAILURES) handlers.onQuality?.(streamReconnecting());
    },
    onFallback: () => {
      if (!current()) return;
      closeStream(live);
      poll(live, true, 'rest-fallback');
    },
    maxFailures: STREAM_MAX_FAILURES,
  };
}

/** Polls at once, then moves to the stream if the gateway gives one for this series. */
function openStream(live: Live, stream: StreamSeam): void {
  const asked = live.generation;
  const { key, options } = live;
  const request = {
    secid: key.secid,
    period: periodOfKlt(key.klt)?.key ?? '',
    adjust: adjustOf(key.fqt).name,
    intervalMs: options.intervalMs,
  };
  Promise.resolve()
    .then(() => stream.streamUrl(request))
    .then(
      (url) => {
        if (!url || live.closed || asked !== live.generation) return;
        closeSubscription(live);
        live.stream = stream.openBarStream(url, streamHandlers(live, asked));
      },
      // Without a stream the series goes on polling.
      () => {},
    );
}

function start(live: Live): void {
  live.generation += 1;
  closeStream(live);
  poll(live, live.options.enabled, 'rest');
  if (live.options.enabled && live.options.stream && live.deps.stream)
    openStream(live, live.deps.stream);
}

export function followSeries(
  deps: LiveDeps,
  key: SeriesKey,
  options: FollowOptions,
  handlers: LiveHandlers,
): LiveSeries {
  const live: Live = {
    deps,
    key,
    options: { ...options },
    handlers,
    subscription: null,
    stream: null,
    generation: 0,
    mode: 'rest',
    closed: false,
  };
  start(live);
  return {
    update(changes) {
      live.options = { ...live.options, ...changes };
      live.subscription?.update(changes);
    },
    reconnect() {
      if (live.closed) return;
      if (live.stream) start(live);
      else void live.subscription?.refresh();
    },
    close() {
      live.closed = true;
      live.generation += 1;
      closeStream(live);
      closeSubscription(live);
    },
    state: () => ({
      transport: live.mode,
      connection: live.stream ? { ...live.stream.state } : null,
    }),
  };
}
