// The records of a chart series' data path (seriesSource.ts): which series, how fresh its
// bars are, and what its live updates tell their listener.
import type { FeedPriority, FeedQuality } from './barFeed';
import type { BarStream, BarStreamHandlers, BarStreamState } from './barStream';
import type { Bar, Fqt, Klt } from './types';

export interface SeriesKey {
  secid: string;
  klt: Klt;
  fqt: Fqt;
}

/** How fresh and from where the bars are, as far as their source says. */
export type SeriesQuality = Partial<FeedQuality>;

/** Where live bars come from now: polling, the gateway's stream, or polling after it. */
export type LiveMode = 'rest' | 'sse' | 'rest-fallback';

/** A failure worth telling the user about while updates go on being tried. */
export type LiveTrouble =
  /** Polls keep failing (from the second in a row on). */
  | { kind: 'poll'; failures: number; error: unknown }
  /** The stream reports its upstream unusable and is about to fall back to polling. */
  | { kind: 'stream'; detail: string };

export interface FollowOptions {
  /** false: keep the subscription without polling (live updates are switched off). */
  enabled: boolean;
  intervalMs: number;
  priority: FeedPriority;
  initialDelayMs: number;
  /** The gateway's stream may replace polling (a chart's own series, not its comparisons). */
  stream: boolean;
}

export interface LiveHandlers {
  /** New bars (a poll brings the newest three), with the quality they came with. */
  onBars(bars: Bar[], quality: SeriesQuality): void;
  /** The connection's quality changed without bars. */
  onQuality?(quality: SeriesQuality): void;
  /** A failure to show, or null once the connection is good again. */
  onTrouble?(trouble: LiveTrouble | null): void;
  onMode?(mode: LiveMode): void;
}

export interface LiveState {
  transport: LiveMode;
  /** The stream's own state while one is open. */
  connection: BarStreamState | null;
}

export interface LiveSeries {
  update(changes: Partial<Pick<FollowOptions, 'enabled' | 'intervalMs'>>): void;
  /** Asks now instead of waiting: a stream is opened again, polling polls at once. */
  reconnect(): void;
  /** No handler is called afterwards. */
  close(): void;
  state(): LiveState;
}

export interface StreamRequest {
  secid: string;
  period: string;
  adjust: string;
  intervalMs: number;
}

/** The market gateway's live stream; without a gateway no URL ever comes back. */
export interface StreamSeam {
  streamUrl(request: StreamRequest): Promise<string | null | undefined>;
  openBarStream(url: string, handlers: BarStreamHandlers): BarStream;
}
