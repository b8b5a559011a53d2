// The client of the program's own market gateway: its health (probed on first use, kept
// down for a minute after a failure), the request operations, the gateway-first rule that
// source selection and search follow, and the stream URL of the live bar stream. Without a
// configured base URL the client is "disabled" and never sends anything.

import { adjustOf, periodOfKlt, type AdjustName, type PeriodKey } from '../base/periods';
import type { BarPayload } from './barFeed';
import { isSecid } from './eastmoney';
import { gatewayErrorSummary, isRefusal, type MarketGatewayError } from './gatewayErrors';
import {
  createGatewayRequests,
  metaOf,
  type GatewayMeta,
  type GatewayQuote,
  type KlineCall,
  type StreamCall,
} from './gatewayRequests';
import {
  createGatewaySend,
  resolveGatewayBase,
  type GatewayTransportDeps,
} from './gatewayTransport';
import { isRecord, member } from './jsonValues';
import type { KlineRequest, Security } from './types';

export type { GatewayMeta, GatewayQuote, KlineCall, MarketGatewayError, StreamCall };

export type GatewayHealth = 'disabled' | 'unknown' | 'up' | 'down';
export type GatewayPeriod = PeriodKey;
export type GatewayAdjust = AdjustName;

export interface GatewayCapabilities {
  /** True only when the gateway's own record says exactly true. */
  stream?: boolean;
  [name: string]: unknown;
}

export type MarketMeta =
  | ({ kind: 'kline' | 'quote'; gateway: true; at: number } & GatewayMeta)
  | { kind: 'gateway-error'; gateway: true; error: string; at: number };

export const MARKET_META_GLOBAL = '__TAVRO_LAST_MARKET_META__';
export const GATEWAY_RETRY_MS = 60_000;
const HEALTH_TIMEOUT_MS = 2500;
const PING_TIMEOUT_MS = 1500;

/** The gateway's name of a price adjustment; anything but 0 and 2 is forward-adjusted. */
export function gatewayAdjust(fqt: unknown): GatewayAdjust {
  return adjustOf(fqt).name;
}

export function gatewayPeriod(klt: unknown): GatewayPeriod | undefined {
  return periodOfKlt(klt)?.key;
}

/** The slice of the client that source selection uses. */
export interface SourceGateway {
  /** Whether a gateway address is configured at all. */
  configured(): boolean;
  /** K-lines under the gateway-first rule; undefined sends the caller to the direct sources. */
  klines(
    request: KlineRequest & { fqt: NonNullable<KlineRequest['fqt']> },
  ): Promise<BarPayload | undefined>;
  /** One quote under the gateway-first rule; undefined means the direct sources. */
  quote(secid: string): Promise<GatewayQuote | undefined>;
  /** One batch request that leaves the gateway's health alone; rejects when it fails. */
  snapshot(secids: readonly string[]): Promise<GatewayQuote[]>;
  /** Keeps the last market metadata for inspection. */
  recordMeta(kind: 'kline' | 'quote', payload: GatewayMeta): void;
}

export interface MarketGateway extends SourceGateway {
  health(): GatewayHealth;
  capabilities(): GatewayCapabilities;
  ensureGateway(): Promise<boolean>;
  gatewayFirst<T>(call: () => Promise<T>): Promise<T | undefined>;
  /** Search under the gateway-first rule; undefined means the direct search. */
  searchFirst(text: string, limit?: number): Promise<Security[] | undefined>;
  gatewayStreamUrl(call: StreamCall): Promise<string | undefined>;
  streamUrl(call: StreamCall): string;
  requestQuote(secid: string): Promise<GatewayQuote>;
  requestSnapshot(secids: readonly string[]): Promise<GatewayQuote[]>;
  requestSearch(text: string, limit?: number): Promise<Security[]>;
  requestKline(call: KlineCall): Promise<BarPayload>;
}

export interface MarketGatewayDeps extends Partial<GatewayTransportDeps> {
  /** `marketGatewayBaseUrl` as built. */
  baseUrl: string;
  /** The page's address, for a relative base URL. */
  pageUrl?: string;
  now?: () => number;
  recordMeta?: (meta: MarketMeta) => void;
}

function writeMetaGlobal(meta: MarketMeta): void {
  (globalThis as Record<string, unknown>)[MARKET_META_GLOBAL] = meta;
}

function capabilitiesOf(answer: unknown): GatewayCapabilities {
  const given = member(answer, 'capabilities');
  if (!isRecord(given)) return {};
  return { ...given, stream: given.stream === true };
}

/** The gateway's form of a K-line request; undefined for a period it does not serve. */
function klineCallOf(request: KlineRequest & { fqt: unknown }): KlineCall | undefined {
  const period = gatewayPeriod(request.klt);
  if (!period) return undefined;
  return {
    secid: request.secid,
    period,
    limit: request.limit,
    adjust: gatewayAdjust(request.fqt),
    end: request.end,
  };
}

export function createMarketGateway(deps: MarketGatewayDeps): MarketGateway {
  const base = resolveGatewayBase(deps.baseUrl, deps.pageUrl);
  const now = deps.now ?? (() => Date.now());
  const recordSink = deps.recordMeta ?? writeMetaGlobal;
  const send = createGatewaySend({
    fetch: deps.fetch ?? ((url, init) => globalThis.fetch(url, init)),
    pipeline: deps.pipeline ?? (() => null),
    setTimer: deps.setTimer ?? ((callback, ms) => setTimeout(callback, ms)),
    clearTimer: deps.clearTimer ?? ((handle) => clearTimeout(handle as number)),
  });
  const { request, requestQuote, requestSnapshot, requestSearch, requestKline, streamUrl } =
    createGatewayRequests(base, send);

  let state: GatewayHealth = base === null ? 'disabled' : 'unknown';
  let capabilities: GatewayCapabilities = {};
  let retryAt = 0;
  let probe: Promise<boolean> | null = null;

  function markDown(): void {
    state = 'down';
    capabilities = {};
    retryAt = now() + GATEWAY_RETRY_MS;
  }

  async function runProbe(): Promise<boolean> {
    try {
      let answer: unknown;
      try {
        answer = await request('/ping', {}, PING_TIMEOUT_MS);
      } catch (error) {
        if (member(error, 'status') !== 404) throw error;
        answer = await request('/health', {}, HEALTH_TIMEOUT_MS);
      }
      capabilities = capabilitiesOf(answer);
      state = 'up';
      return true;
    } catch {
      markDown();
      return false;
    }
  }

  function ensureGateway(): Promise<boolean> {
    if (state === 'disabled') return Promise.resolve(false);
    if (state === 'up') return Promise.resolve(true);
    if (state === 'down' && now() < retryAt) return Promise.resolve(false);
    probe ??= runProbe().finally(() => {
      probe = null;
    });
    return probe;
  }

  function record(meta: MarketMeta): void {
    try {
      recordSink(meta);
    } catch {
      // Kept for inspection only; a failing sink changes nothing.
    }
  }

  async function gatewayFirst<T>(call: () => Promise<T>): Promise<T | undefined> {
    if (!(await ensureGateway())) return undefined;
    try {
      return await call();
    } catch (error) {
      record({
        kind: 'gateway-error',
        gateway: true,
        error: gatewayErrorSummary(error),
        at: now(),
      });
      if (!isRefusal(error)) markDown();
      return undefined;
    }
  }

  async function gatewayStreamUrl(call: StreamCall): Promise<string | undefined> {
    await ensureGateway();
    if (state !== 'up' || capabilities.stream !== true) return undefined;
    if (!isSecid(call.secid) || !call.period) return undefined;
    return streamUrl(call);
  }

  return {
    health: () => state,
    capabilities: () => ({ ...capabilities }),
    ensureGateway,
    gatewayFirst,
    configured: () => state !== 'disabled',
    klines: (request) => {
      const call = klineCallOf(request);
      return call ? gatewayFirst(() => requestKline(call)) : Promise.resolve(undefined);
    },
    quote: (secid) => gatewayFirst(() => requestQuote(secid)),
    snapshot: requestSnapshot,
    searchFirst: (text, limit) => gatewayFirst(() => requestSearch(text, limit)),
    recordMeta: (kind, payload) => record({ kind, gateway: true, ...metaOf(payload), at: now() }),
    gatewayStreamUrl,
    streamUrl,
    requestQuote,
    requestSnapshot,
    requestSearch,
    requestKline,
  };
}

/** The client of a build without a gateway: "disabled", and it never sends anything. */
export const noMarketGateway: MarketGateway = createMarketGateway({ baseUrl: '' });
