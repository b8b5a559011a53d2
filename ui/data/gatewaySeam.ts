// Where source selection meets the program's own market gateway. Until a gateway client
// is plugged in, the seam reports no gateway and yields nothing, so every request goes to
// the direct sources exactly as in a build without a gateway address.

import type { BarPayload } from './barFeed';
import type { KlineRequest, QuoteSnapshot } from './types';

/** What the gateway adds to its answers. */
export interface GatewayMeta {
  source?: string;
  stale?: boolean;
  cacheAge?: number;
  updatedAt?: number | string | null;
}

export type GatewayQuote = QuoteSnapshot & GatewayMeta;

export interface MarketGatewaySeam {
  /** Whether a gateway address is configured at all. */
  configured(): boolean;
  /**
   * K-lines under the gateway-first rule: the payload, or undefined when the caller must
   * turn to the direct sources (gateway down, refused or failing). Never rejects.
   */
  klines(
    request: KlineRequest & { fqt: NonNullable<KlineRequest['fqt']> },
  ): Promise<BarPayload | undefined>;
  /** One quote under the gateway-first rule; undefined means the direct sources. Never rejects. */
  quote(secid: string): Promise<GatewayQuote | undefined>;
  /** One batch request that leaves the gateway's health alone; rejects when it fails. */
  snapshot(secids: readonly string[]): Promise<GatewayQuote[]>;
  /** Keeps the last market metadata for inspection. */
  recordMeta(kind: 'kline' | 'quote', payload: GatewayMeta): void;
}

export const noMarketGateway: MarketGatewaySeam = Object.freeze({
  configured: () => false,
  klines: async () => undefined,
  quote: async () => undefined,
  snapshot: async () => [],
  recordMeta: () => {},
});
