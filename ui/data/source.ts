// Which source answers a request for K-lines or quotes, and the quote cache every quote
// consumer shares. The gateway goes first when one is configured and up; between the
// two direct sources the user chooses "auto" (the one that worked last, then the other)
// or locks one. The source that worked last outlives a restart in the key-value store.

import { periodOfKlt } from '../base/periods';
import type { BarPayload } from './barFeed';
import { fetchEastmoneyKlines, fetchEastmoneyQuote, isSecid, toSecid } from './eastmoney';
import { noMarketGateway, type SourceGateway } from './marketGateway';
import type { RequestJson, RequestOptions } from './request';
import {
  createTencentProvider,
  fetchTencentKlines,
  fetchTencentQuote,
  isFailover,
} from './tencent';
import type { Bar, KlineRequest, QuoteSnapshot } from './types';

export { isFailover };

export type SourceKey = 'eastmoney' | 'tencent';
export type SourceMode = 'auto' | SourceKey;

export const SOURCE_LABELS: Readonly<Record<SourceKey, string>> = Object.freeze({
  eastmoney: '东方财富',
  tencent: '腾讯行情',
});

export const SOURCE_STORE_KEY = 'korvane.source.v1';
export const DEFAULT_QUOTE_FRESHNESS_MS = 4000;
const RESOLVE_FRESHNESS_MS = 60_000;

/** The persistent store's shape (the app's settings store supplies the real one). */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface DirectSource {
  klines(request: KlineRequest, options?: RequestOptions): Promise<Bar[]>;
  quote(secid: string, options?: RequestOptions): Promise<QuoteSnapshot>;
}

export interface ResolvedSecurity {
  ticker: string;
  secid: string;
  name: string;
  decimal: number;
}

export interface SourceSelectionDeps {
  /** Where the remembered source lives; without one it lives in memory only. */
  store?: KeyValueStore | null;
  now?: () => number;
  sources?: Record<SourceKey, DirectSource>;
  gateway?: SourceGateway;
  /**
   * How long an unreachable source is left out of the failover (SOURCE_DOWN_MS for the
   * terminal's pollers); 0 tries both sources every time.
   */
  downSourceMs?: number;
}

export interface SourceSelection {
  withSource<T>(operation: (key: SourceKey) => Promise<T>): Promise<T>;
  getSourceMode(): SourceMode;
  setSourceMode(mode: string): void;
  currentSource(): { key: SourceKey; label: string };
  fetchBars(request: KlineRequest, options?: RequestOptions): Promise<BarPayload>;
  fetchQuote(secid: string, options?: RequestOptions): Promise<QuoteSnapshot>;
  getQuote(secid: string, freshnessMs?: number, options?: RequestOptions): Promise<QuoteSnapshot>;
  getQuotes(
    secids: readonly unknown[],
    freshnessMs?: number,
    options?: RequestOptions,
  ): Promise<QuoteSnapshot[]>;
  resolveSecurity(ticker: string, secid?: string | null): Promise<ResolvedSecurity>;
}

const isSourceKey = (value: unknown): value is SourceKey =>
  value === 'eastmoney' || value === 'tencent';

const otherSource = (key: SourceKey): SourceKey => (key === 'eastmoney' ? 'tencent' : 'eastmoney');

/**
 * How long a source that could not be reached is left out of the failover: while both
 * are down every caller would otherwise pay for two sources, doubling the requests a
 * failing network gets. It is the pollers' longest back-off, so a source that comes back
 * is tried again within one back-off.
 */
export const SOURCE_DOWN_MS = 14_000;

/** Whether an error says the source could not be reached, not that it lacks the data. */
function isUnreachable(error: unknown): boolean {
  const seen = new Set<unknown>();
  let current: unknown = error;
  while (current !== null && typeof current === 'object' && !seen.has(current)) {
    seen.add(current);
    const e = current as {
      isNetworkError?: unknown;
      isHttpError?: unknown;
      status?: unknown;
      cause?: unknown;
    };
    if (e.isNetworkError === true || (e.isHttpError === true && Number(e.status) >= 500))
      return true;
    current = e.cause;
  }
  return false;
}

/** When each source last could not be reached; a success clears it. */
function createSourceHealth(now: () => number, downMs: number) {
  const downSince = new Map<SourceKey, number>();
  return {
    recentlyDown: (key: SourceKey) => {
      const at = downSince.get(key);
      return at !== undefined && now() - at < downMs;
    },
    failed(key: SourceKey, error: unknown): void {
      if (isUnreachable(error)) downSince.set(key, now());
    },
    succeeded: (key: SourceKey) => void downSince.delete(key),
  };
}

/**
 * Eastmoney and Tencent on a given pipeline; without one, the program's own providers
 * (whose Tencent series cache is then shared with every other user of them).
 */
export function directSources(
  requestJson?: RequestJson,
  now?: () => number,
): Record<SourceKey, DirectSource> {
  if (!requestJson) {
    return {
      eastmoney: { klines: fetchEastmoneyKlines, quote: fetchEastmoneyQuote },
      tencent: { klines: fetchTencentKlines, quote: fetchTencentQuote },
    };
  }
  const tencent = createTencentProvider(now ? { requestJson, now } : { requestJson });
  return {
    eastmoney: {
      klines: (request, options) => fetchEastmoneyKlines(request, options, requestJson),
      quote: (secid, options) => fetchEastmoneyQuote(secid, options, requestJson),
    },
    tencent: { klines: tencent.fetchTencentKlines, quote: tencent.fetchTencentQuote },
  };
}

/** The source that worked last, kept in the store so it outlives a restart. */
function createRememberedSource(store: KeyValueStore | null) {
  let remembered: SourceKey | null = null;
  let storedValue: string | null = null;

  // Storage may be unavailable (private mode, quota): the in-memory value still holds.
  function rememberedSource(): SourceKey {
    if (remembered === null) {
      try {
        storedValue = store?.getItem(SOURCE_STORE_KEY) ?? null;
      } catch {
        storedValue = null;
      }
      remembered = isSourceKey(storedValue) ? storedValue : 'eastmoney';
    }
    return remembered;
  }

  function remember(key: SourceKey): void {
    rememberedSource();
    remembered = key;
    if (storedValue === key) return;
    storedValue = key;
    try {
      store?.setItem(SOURCE_STORE_KEY, key);
    } catch {
      // Ignored on purpose; see rememberedSource.
    }
  }

  return { rememberedSource, remember };
}

interface QuoteCacheDeps {
  now: () => number;
  fetchQuote: (secid: string, options?: RequestOptions) => Promise<QuoteSnapshot>;
  gateway: SourceGateway;
}

/** The quotes every consumer shares: fresh ones from the cache, one request per id at a time. */
function createQuoteCache({ now, fetchQuote, gateway }: QuoteCacheDeps) {
  const quoteCache = new Map<string, { at: number; quote: QuoteSnapshot }>();
  const quotesInFlight = new Map<string, Promise<QuoteSnapshot>>();

  function cacheQuote(secid: string, quote: QuoteSnapshot): void {
    quoteCache.set(secid, { at: now(), quote });
  }

  function freshQuote(secid: string, freshnessMs: number): QuoteSnapshot | undefined {
    const cached = quoteCache.get(secid);
    return cached && now() - cached.at < freshnessMs ? cached.quote : undefined;
  }

  function getQuote(
    secid: string,
    freshnessMs = DEFAULT_QUOTE_FRESHNESS_MS,
    options: RequestOptions = {},
  ): Promise<QuoteSnapshot> {
    const cached = freshQuote(secid, freshnessMs);
    if (cached) return Promise.resolve(cached);
    const pending = quotesInFlight.get(secid);
    if (pending) return pending;
    const fetching = fetchQuote(secid, options)
      .then((quote) => {
        cacheQuote(secid, quote);
        return quote;
      })
      .finally(() => quotesInFlight.delete(secid));
    quotesInFlight.set(secid, fetching);
    return fetching;
  }

  async function fetchBatch(
    secids: readonly string[],
    taken: Map<string, QuoteSnapshot>,
  ): Promise<void> {
    try {
      for (const quote of await gateway.snapshot(secids)) {
        if (typeof quote?.secid !== 'string' || !Number.isFinite(quote.price)) continue;
        cacheQuote(quote.secid, quote);
        if (secids.includes(quote.secid)) taken.set(quote.secid, quote);
      }
    } catch {
      // A failed batch leaves every id to its own request.
    }
  }

  async function getQuotes(
    secids: readonly unknown[],
    freshnessMs = DEFAULT_QUOTE_FRESHNESS_MS,
    options: RequestOptions = {},
  ): Promise<QuoteSnapshot[]> {
    const ids = [...new Set(secids.map((id) => String(id ?? '').trim()).filter((id) => id !== ''))];
    const taken = new Map<string, QuoteSnapshot>();
    const waits: Promise<void>[] = [];
    for (const id of ids) {
      const cached = freshQuote(id, freshnessMs);
      const pending = quotesInFlight.get(id);
      if (cached) taken.set(id, cached);
      else if (pending)
        waits.push(
          pending.then(
            (quote) => void taken.set(id, quote),
            () => {},
          ),
        );
    }
    await Promise.all(waits);

    let toFetch = ids.filter((id) => !taken.has(id));
    if (toFetch.length > 1 && gateway.configured() && toFetch.every(isSecid)) {
      await fetchBatch(toFetch, taken);
      toFetch = toFetch.filter((id) => !taken.has(id));
    }
    await Promise.all(
      toFetch.map((id) =>
        getQuote(id, 0, options).then(
          (quote) => void taken.set(id, quote),
          () => {},
        ),
      ),
    );
    return ids.flatMap((id) => taken.get(id) ?? []);
  }

  return { getQuote, getQuotes };
}

export function createSourceSelection(deps: SourceSelectionDeps = {}): SourceSelection {
  const store = deps.store ?? null;
  const now = deps.now ?? Date.now;
  const sources = deps.sources ?? directSources();
  const gateway = deps.gateway ?? noMarketGateway;

  const health = createSourceHealth(now, deps.downSourceMs ?? 0);
  let mode: SourceMode = 'auto';

  const resolved = new Map<string, ResolvedSecurity>();

  const { rememberedSource, remember } = createRememberedSource(store);

  async function withSource<T>(operation: (key: SourceKey) => Promise<T>): Promise<T> {
    if (mode !== 'auto') return operation(mode);
    const first = rememberedSource();
    let lastError: unknown;
    for (const key of [first, otherSource(first)]) {
      if (key !== first && health.recentlyDown(key)) break;
      try {
        const result = await operation(key);
        health.succeeded(key);
        remember(key);
        return result;
      } catch (error) {
        if (!isFailover(error)) throw error;
        health.failed(key, error);
        lastError = error;
      }
    }
    throw lastError;
  }

  function setSourceMode(value: string): void {
    if (isSourceKey(value)) {
      mode = value;
      remember(value);
    } else {
      mode = 'auto';
    }
  }

  function currentSource() {
    const key = rememberedSource();
    return { key, label: SOURCE_LABELS[key] };
  }

  async function fetchBars(
    request: KlineRequest,
    options: RequestOptions = {},
  ): Promise<BarPayload> {
    if (gateway.configured() && periodOfKlt(request.klt) && isSecid(request.secid)) {
      const payload = await gateway.klines({ ...request, fqt: request.fqt ?? 1 });
      if (payload) {
        gateway.recordMeta('kline', payload);
        const { bars, source, stale, cacheAge, updatedAt } = payload;
        return { bars, source, stale, cacheAge, updatedAt };
      }
    }
    // The direct source that answered is named, so a cell shows which one it is reading.
    return withSource(async (key) => ({
      bars: await sources[key].klines(request, options),
      source: SOURCE_LABELS[key],
    }));
  }

  async function fetchQuote(secid: string, options: RequestOptions = {}): Promise<QuoteSnapshot> {
    if (gateway.configured() && isSecid(secid)) {
      const quote = await gateway.quote(secid);
      if (quote) {
        gateway.recordMeta('quote', quote);
        return quote;
      }
    }
    return withSource((key) => sources[key].quote(secid, options));
  }

  const { getQuote, getQuotes } = createQuoteCache({ now, fetchQuote, gateway });

  async function resolveSecurity(ticker: string, secid?: string | null): Promise<ResolvedSecurity> {
    const code = String(ticker ?? '').trim();
    if (!/^\d{6}$/.test(code)) throw new Error('请输入 6 位代码');
    const id = toSecid(code, secid);
    const key = `${id}:${code}`;
    const known = resolved.get(key);
    if (known) return known;
    const quote = await getQuote(id, RESOLVE_FRESHNESS_MS, { priority: 'high' });
    const name = typeof quote.name === 'string' && quote.name.trim() !== '' ? quote.name : code;
    const decimal =
      typeof quote.decimal === 'number' && Number.isFinite(quote.decimal) ? quote.decimal : 3;
    const record = { ticker: code, secid: id, name, decimal };
    resolved.set(key, record);
    return record;
  }

  return {
    withSource,
    getSourceMode: () => mode,
    setSourceMode,
    currentSource,
    fetchBars,
    fetchQuote,
    getQuote,
    getQuotes,
    resolveSecurity,
  };
}

let programSelection: SourceSelection | null = null;

const selection = (): SourceSelection => (programSelection ??= createSourceSelection());

/**
 * Sets up the program's source selection, once at start-up, before the first request
 * (the remembered source is read from the store on first use).
 */
export function configureSourceSelection(deps: SourceSelectionDeps): SourceSelection {
  programSelection = createSourceSelection(deps);
  return programSelection;
}

export const withSource = <T>(operation: (key: SourceKey) => Promise<T>): Promise<T> =>
  selection().withSource(operation);
export const getSourceMode = (): SourceMode => selection().getSourceMode();
export const setSourceMode = (mode: string): void => selection().setSourceMode(mode);
export const currentSource = (): { key: SourceKey; label: string } => selection().currentSource();
export const fetchBars: SourceSelection['fetchBars'] = (request, options) =>
  selection().fetchBars(request, options);
export const fetchQuote: SourceSelection['fetchQuote'] = (secid, options) =>
  selection().fetchQuote(secid, options);
export const getQuote: SourceSelection['getQuote'] = (secid, freshnessMs, options) =>
  selection().getQuote(secid, freshnessMs, options);
export const getQuotes: SourceSelection['getQuotes'] = (secids, freshnessMs, options) =>
  selection().getQuotes(secids, freshnessMs, options);
export const resolveSecurity: SourceSelection['resolveSecurity'] = (ticker, secid) =>
  selection().resolveSecurity(ticker, secid);
