// The gateway's upstream side, built from the terminal's own data layer: one request
// pipeline, the Eastmoney and Tencent providers, source selection with failover, and the
// live bar feed whose shared polling groups make one upstream poll per series however many
// streams follow it. Answers are tagged with the source that gave them, and each request
// collects the failed attempts that its error answer lists.

import { createMarketDataStore, type BarFeed } from '../../ui/data/barFeed';
import {
  createRequestPipeline,
  type FetchLike,
  type RequestJson,
  type RequestOptions,
} from '../../ui/data/request';
import { errorText } from '../../ui/data/requestErrors';
import {
  createSourceSelection,
  directSources,
  type DirectSource,
  type SourceKey,
  type SourceSelection,
} from '../../ui/data/source';
import type { Bar, KlineRequest, QuoteSnapshot } from '../../ui/data/types';

export interface UpstreamAttempt {
  source: SourceKey;
  ok: false;
  message: string;
}

export interface Upstream {
  selection: SourceSelection;
  requestJson: RequestJson;
  feed: BarFeed;
  /** `attempts` collects the sources that failed on the way (see `withAttempts`). */
  fetchBars(request: KlineRequest, attempts?: UpstreamAttempt[]): Promise<Bar[]>;
  fetchQuote(secid: string, attempts?: UpstreamAttempt[]): Promise<QuoteSnapshot>;
  /** The source that gave a bar list or a quote, when it came from upstream. */
  sourceOf(answer: object): string | undefined;
  /** Records the source of an answer that another gateway fetched. */
  markSource(answer: object, source: string): void;
  /** Runs work with a list for the attempts that fail on the way, and settles it. */
  withAttempts<T>(
    work: (attempts: UpstreamAttempt[]) => Promise<T>,
  ): Promise<{ value?: T; error?: unknown; attempts: UpstreamAttempt[] }>;
  stats(): { requests: number; failed: number };
}

type AttemptOptions = RequestOptions & { attempts?: UpstreamAttempt[] };

export interface UpstreamDeps {
  fetch: FetchLike;
  timeoutMs: number;
  now?: () => number;
}

export function createUpstream(deps: UpstreamDeps): Upstream {
  const pipeline = createRequestPipeline({
    fetch: deps.fetch,
    hostInvoke: () => null,
    isAndroidShell: () => false,
    netBridge: () => null,
    ...(deps.now ? { now: deps.now } : {}),
  });
  const origin = new WeakMap<object, string>();
  const requestOptions: RequestOptions = { timeout: deps.timeoutMs, retries: 0 };

  // The attempt list rides in the request options, which source selection hands on as
  // they are: no async context is kept for it (that would slow every promise of the process).
  async function tagged<T extends object>(
    key: SourceKey,
    options: AttemptOptions | undefined,
    work: () => Promise<T>,
  ): Promise<T> {
    try {
      const value = await work();
      origin.set(value, key);
      return value;
    } catch (error) {
      options?.attempts?.push({ source: key, ok: false, message: errorText(error) });
      throw error;
    }
  }

  const direct = directSources(pipeline.requestJson, deps.now);
  const sources = Object.fromEntries(
    (Object.entries(direct) as [SourceKey, DirectSource][]).map(([key, source]) => [
      key,
      {
        klines: (request, options) =>
          tagged(key, options, () => source.klines(request, { ...requestOptions, ...options })),
        quote: (secid, options) =>
          tagged(key, options, () => source.quote(secid, { ...requestOptions, ...options })),
      } satisfies DirectSource,
    ]),
  ) as Record<SourceKey, DirectSource>;

  const selection = createSourceSelection({ sources, ...(deps.now ? { now: deps.now } : {}) });
  const feed = createMarketDataStore({
    fetchBars: (request, options) => selection.fetchBars(request, options),
    ...(deps.now ? { now: deps.now } : {}),
  });

  return {
    selection,
    requestJson: pipeline.requestJson,
    feed,
    fetchBars: async (request, attempts) =>
      (await selection.fetchBars(request, attempts ? ({ attempts } as AttemptOptions) : {})).bars,
    fetchQuote: (secid, attempts) =>
      selection.fetchQuote(secid, attempts ? ({ attempts } as AttemptOptions) : {}),
    sourceOf: (answer) => origin.get(answer),
    markSource: (answer, source) => void origin.set(answer, source),
    withAttempts: (work) => {
      const attempts: UpstreamAttempt[] = [];
      return work(attempts).then(
        (value) => ({ value, attempts }),
        (error: unknown) => ({ error, attempts }),
      );
    },
    stats: () => {
      const { total, failed } = pipeline.getRequestStats();
      return { requests: total, failed };
    },
  };
}
