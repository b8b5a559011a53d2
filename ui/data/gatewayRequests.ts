// The request operations of the market gateway client: each builds its URL from the
// configured base, sends it, and checks that the answer has the parts the caller needs
// (an incomplete answer is a MarketGatewayError like any other failure).

import type { AdjustName, PeriodKey } from '../base/periods';
import type { BarPayload } from './barFeed';
import { incompletePayload } from './gatewayErrors';
import { gatewayUrl, type GatewayQuery, type GatewaySend } from './gatewayTransport';
import { isRecord, member } from './jsonValues';
import type { Bar, QuoteSnapshot, Security } from './types';

const REQUEST_TIMEOUT_MS = 4000;

/** What the gateway adds to its answers. */
export interface GatewayMeta {
  source?: string;
  stale?: boolean;
  /** Age of the gateway's data, in seconds. */
  cacheAge?: number;
  updatedAt?: number | string | null;
}

export type GatewayQuote = QuoteSnapshot & GatewayMeta;

export interface KlineCall {
  secid: string;
  period: PeriodKey;
  limit?: number;
  adjust?: AdjustName;
  end?: string;
}

export interface StreamCall {
  secid: string;
  period: string;
  adjust?: string;
  intervalMs?: number;
}

export interface GatewayRequests {
  request(path: string, query: GatewayQuery, timeoutMs: number): Promise<unknown>;
  requestQuote(secid: string): Promise<GatewayQuote>;
  requestSnapshot(secids: readonly string[]): Promise<GatewayQuote[]>;
  requestSearch(text: string, limit?: number): Promise<Security[]>;
  requestKline(call: KlineCall): Promise<BarPayload>;
  streamUrl(call: StreamCall): string;
}

const isList = (value: unknown): value is unknown[] => Array.isArray(value);

export function metaOf(payload: unknown): GatewayMeta {
  return {
    source: member(payload, 'source') as string | undefined,
    stale: member(payload, 'stale') as boolean | undefined,
    cacheAge: member(payload, 'cacheAge') as number | undefined,
    updatedAt: member(payload, 'updatedAt') as GatewayMeta['updatedAt'],
  };
}

/** `base` null: no gateway is configured, and every request rejects. */
export function createGatewayRequests(base: string | null, send: GatewaySend): GatewayRequests {
  function request(path: string, query: GatewayQuery, timeoutMs: number): Promise<unknown> {
    if (base === null) return Promise.reject(new Error('no market gateway'));
    return send(gatewayUrl(base, path, query), timeoutMs);
  }

  async function requestQuote(secid: string): Promise<GatewayQuote> {
    const answer = await request('/quote', { secid }, REQUEST_TIMEOUT_MS);
    const price = member(answer, 'price');
    if (member(answer, 'ticker') === undefined || typeof price !== 'number' || !isFinite(price))
      throw incompletePayload('quote');
    return answer as GatewayQuote;
  }

  async function requestSnapshot(secids: readonly string[]): Promise<GatewayQuote[]> {
    const ids = [...new Set(secids)].join(',');
    const quotes = member(
      await request('/v2/snapshot', { secids: ids }, REQUEST_TIMEOUT_MS),
      'quotes',
    );
    if (!isList(quotes)) throw incompletePayload('snapshot');
    return quotes.filter(isRecord) as unknown as GatewayQuote[];
  }

  async function requestSearch(text: string, limit = 20): Promise<Security[]> {
    const query = { q: String(text ?? '').trim(), limit };
    const results = member(await request('/v2/search', query, REQUEST_TIMEOUT_MS), 'results');
    if (!isList(results)) throw incompletePayload('search');
    return results.filter(isRecord) as unknown as Security[];
  }

  async function requestKline(call: KlineCall): Promise<BarPayload> {
    const query = {
      secid: call.secid,
      period: call.period,
      limit: call.limit ?? 320,
      adjust: call.adjust ?? 'qfq',
      end: call.end,
    };
    const answer = await request('/kline', query, REQUEST_TIMEOUT_MS);
    const bars = member(answer, 'bars');
    if (!isList(bars)) throw incompletePayload('kline');
    return { bars: bars as Bar[], ...metaOf(answer) };
  }

  function streamUrl(call: StreamCall): string {
    if (base === null) throw new Error('no market gateway');
    return gatewayUrl(base, '/v2/stream', {
      secid: call.secid,
      period: call.period,
      adjust: call.adjust ?? 'qfq',
      intervalMs: call.intervalMs ?? 3000,
    });
  }

  return { request, requestQuote, requestSnapshot, requestSearch, requestKline, streamUrl };
}
