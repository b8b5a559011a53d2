// The REST answers: K-lines, one quote, a batch snapshot and the probes, each in the
// terminal's own record formats with where the data came from and how old it is.

import {
  parseSuggestions,
  rankSecurities,
  SEARCH_LABEL,
  suggestionUrl,
} from '../../ui/data/search';
import type { Bar, QuoteSnapshot, Security } from '../../ui/data/types';
import { errorText } from '../../ui/data/requestErrors';
import { createAnswerCache, type CachedAnswer } from './answerCache';
import { errorBody } from './http';
import type { GatewayOptions } from './options';
import type { KlineQuery } from './query';
import { createSharedAnswers } from './sharedAnswers';
import type { SharedStore } from './sharedStore';
import type { Upstream, UpstreamAttempt } from './upstream';

export interface Answer {
  status: number;
  body: unknown;
  /** The body already serialised, when it is served often (cached K-lines). */
  text?: string | Buffer;
}

export interface RestRoutes {
  /** At once when the series is kept fresh here, else once upstream (or the store) answered. */
  kline(query: KlineQuery): Answer | Promise<Answer>;
  quote(secid: string): Promise<Answer>;
  snapshot(secids: readonly string[]): Promise<Answer>;
  search(text: string, limit: number): Promise<Answer>;
}

interface Meta {
  source: string;
  stale: boolean;
  cacheAge: number;
  updatedAt: number;
}

function upstreamFailure(error: unknown, attempts: UpstreamAttempt[]): Answer {
  return { status: 502, body: errorBody('UPSTREAM_UNAVAILABLE', errorText(error), attempts) };
}

function metaOf(upstream: Upstream, now: () => number, answer: CachedAnswer<object>): Meta {
  return {
    source: upstream.sourceOf(answer.value) ?? 'upstream',
    stale: answer.stale,
    cacheAge: Math.max(0, Math.round((now() - answer.at) / 1000)),
    updatedAt: answer.at,
  };
}

// A cached series is answered many times a second: its whole answer is encoded once per
// change of what the answer says (a new series, its age in seconds, its staleness).
function createKlineBodies(meta: (answer: CachedAnswer<object>) => Meta) {
  const bodies = new WeakMap<Bar[], { tag: string; body: Buffer }>();
  return (query: KlineQuery, answer: CachedAnswer<Bar[]>): Buffer => {
    const head = meta(answer);
    const tag = `${head.stale}|${head.cacheAge}|${head.updatedAt}|${head.source}`;
    const kept = bodies.get(answer.value);
    if (kept?.tag === tag) return kept.body;
    const { secid, period, adjust } = query;
    const text = JSON.stringify({ secid, period, adjust, ...head }).slice(0, -1);
    const body = Buffer.from(`${text},"bars":${JSON.stringify(answer.value)}}`);
    bodies.set(answer.value, { tag, body });
    return body;
  };
}

async function searchUpstream(
  upstream: Upstream,
  options: GatewayOptions,
  text: string,
  limit: number,
): Promise<Security[]> {
  const found = await upstream.requestJson(suggestionUrl(text, limit), {
    timeout: options.upstreamTimeoutMs,
    retries: 0,
    label: SEARCH_LABEL,
  });
  return rankSecurities(parseSuggestions(found, limit), text);
}

export function createRestRoutes(
  upstream: Upstream,
  options: GatewayOptions,
  now: () => number,
  store: SharedStore | null = null,
): RestRoutes {
  const meta = (answer: CachedAnswer<object>) => metaOf(upstream, now, answer);
  const klineBody = createKlineBodies(meta);
  const cacheOptions = { freshMs: options.cacheMs, maxEntries: options.maxCacheEntries, now };
  const sharedAs = <T extends object>(kind: string) =>
    store ? createSharedAnswers<T>(store, kind, upstream) : null;
  const klines = createAnswerCache<Bar[]>({ ...cacheOptions, shared: sharedAs('kline') });
  const quotes = createAnswerCache<QuoteSnapshot>({ ...cacheOptions, shared: sharedAs('quote') });
  // What a text finds changes slowly: a minute, like the terminal's own search cache.
  const searches = createAnswerCache<Security[]>({
    ...cacheOptions,
    freshMs: 60_000,
    shared: sharedAs('search'),
  });

  async function quoteAnswer(secid: string) {
    return upstream.withAttempts((attempts) =>
      quotes.get(secid, () => upstream.fetchQuote(secid, attempts)),
    );
  }

  async function klineFromUpstream(key: string, query: KlineQuery): Promise<Answer> {
    const request = {
      secid: query.secid,
      klt: query.klt,
      fqt: query.fqt,
      limit: query.limit,
      ...(query.end ? { end: query.end } : {}),
    };
    const { value, error, attempts } = await upstream.withAttempts((log) =>
      klines.get(key, () => upstream.fetchBars(request, log)),
    );
    if (!value) return upstreamFailure(error, attempts);
    return { status: 200, body: null, text: klineBody(query, value) };
  }

  return {
    kline(query) {
      const key = [query.secid, query.klt, query.fqt, query.limit, query.end ?? ''].join('|');
      const kept = klines.fresh(key);
      if (kept)
        return { status: 200, body: null, text: klineBody(query, { ...kept, stale: false }) };
      return klineFromUpstream(key, query);
    },

    async quote(secid) {
      const { value, error, attempts } = await quoteAnswer(secid);
      if (!value) return upstreamFailure(error, attempts);
      return { status: 200, body: { ...value.value, ...meta(value) } };
    },

    async search(text, limit) {
      const key = `${text.toLocaleLowerCase('zh-CN')}:${limit}`;
      const load = () => searchUpstream(upstream, options, text, limit);
      const { value, error } = await upstream.withAttempts(() => searches.get(key, load));
      if (!value)
        return upstreamFailure(error, [
          { source: 'eastmoney', ok: false, message: errorText(error) },
        ]);
      return { status: 200, body: { results: value.value, ...meta(value), source: 'eastmoney' } };
    },

    async snapshot(secids) {
      const answers = await Promise.all(secids.map(quoteAnswer));
      const quotesOut: unknown[] = [];
      const missing: string[] = [];
      answers.forEach(({ value }, index) => {
        if (value) quotesOut.push({ ...value.value, ...meta(value) });
        else missing.push(secids[index] as string);
      });
      const stale = answers.some(({ value }) => value?.stale === true);
      return { status: 200, body: { quotes: quotesOut, missing, stale, updatedAt: now() } };
    },
  };
}
