// Search as the user sees it while typing: the service's answer ranks first, and the local
// directory fills in. When the service has not answered within 50 ms the directory's
// matches are shown at once; the service's answer is merged in when it arrives. When the
// service fails, the directory's matches are the answer (and the error is kept for the
// caller to show when there is nothing else).

import type { SecurityDirectory } from './securityDirectory';
import { clampSearchLimit } from './search';
import type { Security } from './types';

export const DIRECTORY_FIRST_MS = 50;

export interface LookupUpdate {
  results: Security[];
  /** False while the service's answer is still awaited. */
  done: boolean;
  /** The service's failure, when it failed. */
  error: unknown;
}

export interface SecurityLookupDeps {
  searchSecurities(text: string, limit: number): Promise<Security[]>;
  directory: SecurityDirectory;
  schedule(callback: () => void, ms: number): unknown;
  cancel(handle: unknown): void;
}

/** Service results first, then the directory's that the service did not list. */
export function mergeResults(
  service: readonly Security[],
  directory: readonly Security[],
  limit: number,
): Security[] {
  const seen = new Set(service.map((s) => s.secid));
  return [...service, ...directory.filter((s) => !seen.has(s.secid))].slice(0, limit);
}

export function createSecurityLookup(deps: SecurityLookupDeps) {
  /** Starts a lookup; `onUpdate` is called at most twice. Returns the cancel operation. */
  return function lookupSecurities(
    text: string,
    limit: number,
    onUpdate: (update: LookupUpdate) => void,
  ): () => void {
    const max = clampSearchLimit(limit);
    let settled = false;
    let cancelled = false;
    const local = (): Security[] => deps.directory.search(text, max);
    const timer = deps.schedule(() => {
      if (!settled && !cancelled) onUpdate({ results: local(), done: false, error: null });
    }, DIRECTORY_FIRST_MS);
    const finish = (update: LookupUpdate): void => {
      if (cancelled || settled) return;
      settled = true;
      deps.cancel(timer);
      onUpdate(update);
    };
    deps.searchSecurities(text, max).then(
      (results) => {
        finish({ results: mergeResults(results, local(), max), done: true, error: null });
        void deps.directory.remember(results).catch(() => undefined);
      },
      (error: unknown) => finish({ results: local(), done: true, error }),
    );
    return () => {
      cancelled = true;
      deps.cancel(timer);
    };
  };
}

export type LookupSecurities = ReturnType<typeof createSecurityLookup>;
