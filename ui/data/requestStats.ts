// Program-wide statistics of the request pipeline, as the diagnostics panel shows them:
// counts, durations, the last request and error, the rate over the last minute, and how
// often each transport carried or failed a pass.

import { errorText, type TransportKey } from './requestErrors';

export const STATS_WINDOW_MS = 60000;

export interface TransportCounts {
  browser: number;
  shell: number;
  android: number;
}

export interface RequestStatsSnapshot {
  total: number;
  succeeded: number;
  failed: number;
  retried: number;
  inFlight: number;
  queued: number;
  perMinute: number;
  averageMs: number;
  successRate: number | null;
  lastDurationMs: number;
  lastUrl: string;
  lastError: string;
  lastSuccessAt: number | null;
  lastFailureAt: number | null;
  byTransport: TransportCounts;
  transportFailures: TransportCounts;
}

export interface RequestStats {
  started(url: string, at: number): void;
  retried(): void;
  passSucceeded(at: number): void;
  failed(error: unknown, at: number): void;
  finished(durationMs: number, succeeded: boolean): void;
  /** Every pass of a transport counts, tracked request or not. */
  transportOutcome(key: TransportKey, succeeded: boolean): void;
  snapshot(at: number, slots: { inFlight: number; queued: number }): RequestStatsSnapshot;
}

const zeroCounts = (): TransportCounts => ({ browser: 0, shell: 0, android: 0 });

export function createRequestStats(): RequestStats {
  const stats = {
    total: 0,
    succeeded: 0,
    failed: 0,
    retried: 0,
    totalDurationMs: 0,
    lastDurationMs: 0,
    lastUrl: '',
    lastError: '',
    lastSuccessAt: 0,
    lastFailureAt: 0,
    byTransport: zeroCounts(),
    transportFailures: zeroCounts(),
    recent: [] as number[],
  };

  function pruneRecent(now: number): void {
    // Start times are appended in clock order, so the stale ones are all at the front.
    let stale = 0;
    while (stale < stats.recent.length && now - (stats.recent[stale] as number) > STATS_WINDOW_MS)
      stale += 1;
    if (stale > 0) stats.recent.splice(0, stale);
  }

  function snapshot(at: number, slots: { inFlight: number; queued: number }): RequestStatsSnapshot {
    pruneRecent(at);
    return {
      total: stats.total,
      succeeded: stats.succeeded,
      failed: stats.failed,
      retried: stats.retried,
      inFlight: slots.inFlight,
      queued: slots.queued,
      perMinute: stats.recent.length,
      averageMs: stats.total ? Math.round(stats.totalDurationMs / stats.total) : 0,
      successRate: stats.total ? stats.succeeded / stats.total : null,
      lastDurationMs: stats.lastDurationMs,
      lastUrl: stats.lastUrl,
      lastError: stats.lastError,
      lastSuccessAt: stats.lastSuccessAt || null,
      lastFailureAt: stats.lastFailureAt || null,
      byTransport: { ...stats.byTransport },
      transportFailures: { ...stats.transportFailures },
    };
  }

  return {
    started(url, at) {
      stats.total += 1;
      stats.lastUrl = url;
      pruneRecent(at);
      stats.recent.push(at);
    },
    retried() {
      stats.retried += 1;
    },
    passSucceeded(at) {
      stats.lastSuccessAt = at;
    },
    failed(error, at) {
      stats.lastError = errorText(error);
      stats.lastFailureAt = at;
    },
    finished(durationMs, succeeded) {
      stats.lastDurationMs = durationMs;
      stats.totalDurationMs += durationMs;
      if (succeeded) stats.succeeded += 1;
      else stats.failed += 1;
    },
    transportOutcome(key, succeeded) {
      if (succeeded) stats.byTransport[key] += 1;
      else stats.transportFailures[key] += 1;
    },
    snapshot,
  };
}
