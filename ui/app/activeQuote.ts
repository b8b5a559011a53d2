// The active cell's quote refresh behind the connection dot. The quote panel will show the
// snapshot itself; here only the outcome matters, and an answer for a cell that is no
// longer active (or a security it has left) is dropped. The polling cycle's refreshes back
// off while the quote fails; a forced refresh (a new active cell, the user) always asks.

import type { BackoffGate } from '../data/backoff';
import type { QuoteSnapshot } from '../data/types';

export const QUOTE_FRESHNESS_MS = 4000;
/** The longest gap between the cycle's attempts while the quote fails. */
export const QUOTE_BACKOFF_CAP_MS = 14_000;

export type ConnectionState = 'live' | 'offline';

export interface ActiveQuoteDeps {
  activeSecid(): string | null;
  getQuote(
    secid: string,
    freshnessMs: number,
    options: { priority: 'normal'; retries?: number },
  ): Promise<QuoteSnapshot>;
  /** The cache age a refresh accepts; defaults to none when forced, else `QUOTE_FRESHNESS_MS`. */
  freshnessMs?(force: boolean): number;
  onConnection(state: ConnectionState): void;
  onQuote?(quote: QuoteSnapshot): void;
  /** Spaces out the cycle's refreshes after failures. */
  backoff?: BackoffGate;
}

/** Whether a refresh asks at all: a forced one always, the cycle's once its back-off allows. */
function mayAsk(deps: ActiveQuoteDeps, force: boolean): boolean {
  return force || !deps.backoff || deps.backoff.due();
}

function askQuote(deps: ActiveQuoteDeps, secid: string, force: boolean): Promise<QuoteSnapshot> {
  const freshness = deps.freshnessMs?.(force) ?? (force ? 0 : QUOTE_FRESHNESS_MS);
  // The cycle's own back-off is its retry; a forced refresh keeps the quick retries.
  return deps.getQuote(secid, freshness, {
    priority: 'normal',
    ...(force ? {} : { retries: 0 }),
  });
}

export function createActiveQuote(deps: ActiveQuoteDeps) {
  let request = 0;
  /** An answer to an older request, or for a security the active cell has left, is dropped. */
  const current = (asked: number, secid: string): boolean =>
    asked === request && deps.activeSecid() === secid;
  return async function refreshActiveQuote(force = false): Promise<void> {
    const secid = deps.activeSecid();
    if (!secid || !mayAsk(deps, force)) return;
    const asked = ++request;
    try {
      const quote = await askQuote(deps, secid, force);
      deps.backoff?.succeeded();
      if (!current(asked, secid)) return;
      deps.onConnection('live');
      deps.onQuote?.(quote);
    } catch (error) {
      deps.backoff?.failed();
      if (!current(asked, secid)) return;
      deps.onConnection('offline');
      throw error;
    }
  };
}
