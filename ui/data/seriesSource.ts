// Where a chart gets the bars of one series (security, period, adjustment): its first
// screen, the older pages behind it and its live updates. Every load goes through the bar
// feed, so first screens and pages alike are joined while in flight and served from its
// short cache; live updates come from the market gateway's stream when it offers one and
// from the feed's shared polling otherwise (see liveSeries.ts). Whoever shows the bars only
// says which series and how eagerly, never where the bars come from.
import { barsOf, mergeBars } from './barMerge';
import type { BarFeed, BarPayload, FeedPriority } from './barFeed';
import { dateKey } from './eastmoney';
import { followSeries } from './liveSeries';
import type {
  FollowOptions,
  LiveHandlers,
  LiveSeries,
  SeriesKey,
  SeriesQuality,
  StreamSeam,
} from './seriesTypes';
import type { Bar, KlineRequest } from './types';

/** Bars in one history screen: the `limit` of every first screen and older page. */
export const HISTORY_SCREEN_BARS = 320;
const PAGE_ATTEMPTS = 5;

export interface SeriesScreen {
  /** Ascending, unique timestamps. */
  bars: Bar[];
  /** A full screen came back: older bars may exist. */
  more: boolean;
  quality: SeriesQuality;
}

export interface OlderBars {
  bars: Bar[];
  more: boolean;
}

/** `Key` names a series; another kind of series (a session's minutes) may name it otherwise. */
export interface SeriesSource<Key = SeriesKey> {
  firstScreen(key: Key, options: { priority: FeedPriority }): Promise<SeriesScreen>;
  /** Bars older than `timestamp`, or none and `more` false at the start of the history. */
  older(key: Key, timestamp: number): Promise<OlderBars>;
  follow(key: Key, options: FollowOptions, handlers: LiveHandlers): LiveSeries;
}

export interface SeriesSourceDeps {
  feed: Pick<BarFeed, 'loadBars' | 'subscribeBars'>;
  /** The market gateway's live stream; without it every series is polled. */
  stream?: StreamSeam;
  now?: () => number;
}

/** The quality a loaded screen carries: the gateway's fields, or a plain direct answer. */
export function screenQuality(payload: BarPayload & { quality?: SeriesQuality }): SeriesQuality {
  if (payload.quality) return payload.quality;
  const stale = payload.stale === true;
  const { cacheAge } = payload;
  return {
    connection: stale ? 'stale' : 'live',
    stale,
    source: payload.source || 'direct',
    updatedAt: payload.updatedAt ?? null,
    cacheAgeMs: typeof cacheAge === 'number' && Number.isFinite(cacheAge) ? cacheAge * 1000 : 0,
  };
}

/**
 * Pages back from `timestamp`: ends the day before, then 4, 8, 16 and 32 days before it;
 * the first page with anything older wins. A gap (a holiday, a suspension) may leave a page
 * without older bars, but an empty page means the start of the history.
 */
async function olderBars(
  load: (request: KlineRequest) => Promise<BarPayload>,
  key: SeriesKey,
  timestamp: number,
): Promise<OlderBars> {
  let end = dateKey(timestamp, -1);
  for (let attempt = 0; attempt < PAGE_ATTEMPTS; attempt += 1) {
    const bars = barsOf(await load({ ...key, limit: HISTORY_SCREEN_BARS, end }));
    const older = bars.filter((bar) => bar.timestamp < timestamp);
    if (older.length > 0) return { bars: mergeBars([], older), more: true };
    if (bars.length === 0) break;
    end = dateKey(timestamp, -(2 ** (attempt + 2)));
  }
  return { bars: [], more: false };
}

export function createSeriesSource(deps: SeriesSourceDeps): SeriesSource {
  const { feed } = deps;
  const now = deps.now ?? Date.now;
  return {
    async firstScreen(key, options) {
      const payload = await feed.loadBars({ ...key, limit: HISTORY_SCREEN_BARS }, options);
      const bars = mergeBars([], barsOf(payload));
      return {
        bars,
        more: bars.length >= HISTORY_SCREEN_BARS,
        quality: screenQuality(payload ?? { bars }),
      };
    },
    older: (key, timestamp) => olderBars((request) => feed.loadBars(request), key, timestamp),
    follow: (key, options, handlers) =>
      followSeries({ feed, stream: deps.stream, now }, key, options, handlers),
  };
}

export type {
  FollowOptions,
  LiveHandlers,
  LiveMode,
  LiveSeries,
  LiveState,
  LiveTrouble,
  SeriesKey,
  SeriesQuality,
  StreamRequest,
  StreamSeam,
} from './seriesTypes';
