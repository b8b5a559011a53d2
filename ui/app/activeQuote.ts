// The active cell's quote refresh behind the connection dot. The quote panel will show the
// snapshot itself; here only the outcome matters, and an answer for a cell that is no
// longer active (or a security it has left) is dropped.

import type { QuoteSnapshot } from '../data/types';

export const QUOTE_FRESHNESS_MS = 4000;

export type ConnectionState = 'live' | 'offline';

export interface ActiveQuoteDeps {
  activeSecid(): string | null;
  getQuote(
    secid: string,
    freshnessMs: number,
    options: { priority: 'normal' },
  ): Promise<QuoteSnapshot>;
  /** The cache age a refresh accepts; defaults to none when forced, else `QUOTE_FRESHNESS_MS`. */
  freshnessMs?(force: boolean): number;
  onConnection(state: ConnectionState): void;
  onQuote?(quote: QuoteSnapshot): void;
}

export function createActiveQuote(deps: ActiveQuoteDeps) {
  let request = 0;
  return async function refreshActiveQuote(force = false): Promise<void> {
    const secid = deps.activeSecid();
    if (!secid) return;
    const asked = ++request;
    try {
      const freshness = deps.freshnessMs?.(force) ?? (force ? 0 : QUOTE_FRESHNESS_MS);
      const quote = await deps.getQuote(secid, freshness, {
        priority: 'normal',
      });
      if (asked !== request || deps.activeSecid() !== secid) return;
      deps.onConnection('live');
      deps.onQuote?.(quote);
    } catch (error) {
      if (asked !== request || deps.activeSecid() !== secid) return;
      deps.onConnection('offline');
      throw error;
    }
  };
}
