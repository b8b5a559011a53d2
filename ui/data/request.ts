// The one road of every JSON request: a priority queue with a few slots, the choice of
// transports per host and platform, time limits, retries with back-off, error objects
// with flags, and program-wide statistics for the diagnostics panel.

import { isAndroidShell, androidNetBridge, type NetBridgePlugin } from './androidShell';
import { nativeCapableHosts } from './config';
import { hostInvoke as bridgeInvoke, type HostInvoke } from './hostBridge';
import {
  errorText,
  finalError,
  hostBodyError,
  hostFailureMessage,
  hostHttpError,
  hostTimeoutError,
  httpError,
  isFinalHttpError,
  isRetryable,
  malformedHostResultError,
  passFailedError,
  unparsableError,
  type RequestError,
  type TransportFailure,
  type TransportKey,
} from './requestErrors';

export type { RequestError, TransportFailure, TransportKey } from './requestErrors';

export type RequestPriority = 'high' | 'normal' | 'low';

export interface RequestOptions {
  /** Time limit of the page's own fetch, ms. */
  timeout?: number;
  /** Further passes after the first. */
  retries?: number;
  /** Chinese name of the request, part of its error messages. */
  label?: string;
  /** Count the request in the statistics. */
  track?: boolean;
  /** Any other value counts as "normal". */
  priority?: RequestPriority | string;
}

export type RequestJson = (url: string, options?: RequestOptions) => Promise<unknown>;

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

/** What the page's own fetch must offer; the global fetch and test fakes both fit. */
export type FetchLike = (
  url: string,
  init: { method: 'GET'; headers: Record<string, string>; cache: 'no-store'; signal: AbortSignal },
) => Promise<{ status: number; text(): Promise<string> }>;

export type TimerHandle = unknown;

export interface RequestPipelineDeps {
  /** Transport `browser`. */
  fetch: FetchLike;
  /** The desktop host's command bridge, or null outside it (transport `shell`). */
  hostInvoke: () => HostInvoke | null;
  /** Whether the page runs in the Android shell. */
  isAndroidShell: () => boolean;
  /** The shell's `NetBridge` plugin, or null when it cannot be had (transport `android`). */
  netBridge: () => NetBridgePlugin | null;
  /** Wall clock, ms. */
  now: () => number;
  setTimer: (callback: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
  /** Uniform in [0, 1). */
  random: () => number;
}

export interface RequestPipeline {
  requestJson: RequestJson;
  getRequestStats: () => RequestStatsSnapshot;
}

export const MAX_IN_FLIGHT = 4;
export const MAX_LOW_IN_FLIGHT = 1;
export const DEFAULT_TIMEOUT_MS = 9000;
export const DEFAULT_RETRIES = 2;
export const HOST_TRANSPORT_TIMEOUT_MS = 24000;
export const STATS_WINDOW_MS = 60000;
export const DEFAULT_LABEL = '行情请求';

const PRIORITY_RANK: Record<RequestPriority, number> = { high: 0, normal: 1, low: 2 };
const WINDOWS_PATTERN = /windows|win32|win64/i;

interface NavigatorLike {
  userAgent?: unknown;
  platform?: unknown;
  userAgentData?: { platform?: unknown };
}

/** Windows: the user-agent platform hint, the navigator platform or the user-agent text says so. */
export function isWindowsNavigator(nav: NavigatorLike | undefined): boolean {
  if (!nav) return false;
  return [nav.userAgentData?.platform, nav.platform, nav.userAgent].some(
    (text) => typeof text === 'string' && WINDOWS_PATTERN.test(text),
  );
}

function defaultDeps(): RequestPipelineDeps {
  return {
    fetch: (url, init) => globalThis.fetch(url, init),
    hostInvoke: () => bridgeInvoke(),
    isAndroidShell: () => isAndroidShell(),
    netBridge: () => androidNetBridge(),
    now: () => Date.now(),
    setTimer: (callback, ms) => setTimeout(callback, ms),
    clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
    random: Math.random,
  };
}

function normalisePriority(priority: unknown): RequestPriority {
  return priority === 'high' || priority === 'low' ? priority : 'normal';
}

function hostNameOf(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return '';
  }
}

function abortError(): Error {
  return new DOMException('The operation was aborted.', 'AbortError');
}

const zeroCounts = (): TransportCounts => ({ browser: 0, shell: 0, android: 0 });

export function createRequestPipeline(
  overrides: Partial<RequestPipelineDeps> = {},
): RequestPipeline {
  const deps: RequestPipelineDeps = { ...defaultDeps(), ...overrides };

  const queue: { priority: RequestPriority; wake: () => void }[] = [];
  let inFlight = 0;
  let lowInFlight = 0;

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

  // Slot bookkeeping is synchronous so that the limits hold at every moment.
  function pump(): void {
    while (queue.length > 0) {
      const head = queue[0] as (typeof queue)[number];
      if (inFlight >= MAX_IN_FLIGHT) return;
      if (head.priority === 'low' && lowInFlight >= MAX_LOW_IN_FLIGHT) return;
      queue.shift();
      inFlight += 1;
      if (head.priority === 'low') lowInFlight += 1;
      head.wake();
    }
  }

  function acquireSlot(priority: RequestPriority): Promise<void> {
    return new Promise((wake) => {
      // Kept ordered by rank on entry, first come first served within a rank.
      let at = queue.length;
      while (
        at > 0 &&
        PRIORITY_RANK[(queue[at - 1] as (typeof queue)[number]).priority] > PRIORITY_RANK[priority]
      ) {
        at -= 1;
      }
      queue.splice(at, 0, { priority, wake });
      pump();
    });
  }

  function releaseSlot(priority: RequestPriority): void {
    inFlight = Math.max(0, inFlight - 1);
    if (priority === 'low') lowInFlight = Math.max(0, lowInFlight - 1);
    pump();
  }

  function pause(ms: number): Promise<void> {
    return new Promise((resume) => deps.setTimer(resume, ms));
  }

  /** Settles with the work, or rejects with `expire()` once `ms` have passed. */
  function withinTimeLimit<T>(work: () => Promise<T>, ms: number, expire: () => Error): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const timer = deps.setTimer(() => reject(expire()), ms);
      Promise.resolve()
        .then(work)
        .then(resolve, reject)
        .finally(() => deps.clearTimer(timer));
    });
  }

  async function fetchParsed(url: string, label: string, signal: AbortSignal): Promise<unknown> {
    const response = await deps.fetch(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      cache: 'no-store',
      signal,
    });
    if (response.status < 200 || response.status > 299) throw httpError(label, response.status);
    const text = await response.text();
    try {
      return JSON.parse(text) as unknown;
    } catch (cause) {
      throw unparsableError(label, cause);
    }
  }

  function viaBrowser(url: string, label: string, timeout: number): Promise<unknown> {
    const controller = new AbortController();
    // Signalled and also given up on, so a fetch that ignores the signal still ends.
    return withinTimeLimit(
      () => fetchParsed(url, label, controller.signal),
      timeout,
      () => {
        controller.abort();
        return abortError();
      },
    );
  }

  async function viaHost(call: () => Promise<unknown>): Promise<unknown> {
    // The host call itself cannot be cancelled; we only stop waiting for it.
    const result = await withinTimeLimit(call, HOST_TRANSPORT_TIMEOUT_MS, hostTimeoutError);
    const record = result as { status?: unknown; body?: unknown } | null | undefined;
    if (typeof record !== 'object' || record === null) throw malformedHostResultError();
    const status = record.status;
    if (typeof status !== 'number' || !Number.isFinite(status)) throw malformedHostResultError();
    if (status < 200 || status > 299) throw hostHttpError(status, result);
    try {
      if (typeof record.body !== 'string') throw new TypeError('body is not text');
      return JSON.parse(record.body) as unknown;
    } catch (cause) {
      throw hostBodyError(cause);
    }
  }

  function runTransport(
    key: TransportKey,
    url: string,
    label: string,
    timeout: number,
  ): Promise<unknown> {
    switch (key) {
      case 'browser':
        return viaBrowser(url, label, timeout);
      case 'shell':
        return viaHost(() => {
          const invoke = deps.hostInvoke();
          if (!invoke) throw new Error('desktop host bridge is not available');
          return invoke('fetch_json', { url });
        });
      case 'android':
        return viaHost(() => {
          const bridge = deps.netBridge();
          if (!bridge) throw new Error('NetBridge plugin is not available');
          return bridge.fetchJson({ url });
        });
    }
  }

  function transportOrder(url: string): TransportKey[] {
    if (!nativeCapableHosts.has(hostNameOf(url))) return ['browser'];
    if (deps.isAndroidShell()) return ['android', 'browser'];
    // Our desktop hosts own their gateway whatever the system: it goes first, as on Windows,
    // so a polluted resolver costs the page's fetch nothing before the gateway's DoH path.
    if (deps.hostInvoke()) return ['shell', 'browser'];
    return ['browser'];
  }

  async function runPass(url: string, label: string, timeout: number): Promise<unknown> {
    const order = transportOrder(url);
    const failures: TransportFailure[] = [];
    let browserError: { error: unknown } | null = null;
    for (const key of order) {
      try {
        const value = await runTransport(key, url, label, timeout);
        stats.byTransport[key] += 1;
        return value;
      } catch (error) {
        stats.transportFailures[key] += 1;
        if (isFinalHttpError(error)) throw error;
        if (key === 'browser') browserError = { error };
        failures.push({
          transport: key,
          message: key === 'browser' ? errorText(error) : hostFailureMessage(error),
        });
      }
    }
    if (order[0] === 'browser' && browserError) {
      const { error } = browserError;
      if (typeof error === 'object' && error !== null) {
        (error as RequestError).transportFailures = failures;
      }
      throw error;
    }
    throw passFailedError(label, failures);
  }

  async function runPasses(url: string, options: RequestOptions, track: boolean): Promise<unknown> {
    const label = options.label ?? DEFAULT_LABEL;
    const timeout = options.timeout ?? DEFAULT_TIMEOUT_MS;
    // A count that is not a number would otherwise mean no pass at all.
    const retries =
      typeof options.retries === 'number' && Number.isFinite(options.retries)
        ? Math.max(0, Math.floor(options.retries))
        : DEFAULT_RETRIES;
    let lastError: unknown;
    for (let pass = 0; pass <= retries; pass += 1) {
      try {
        const value = await runPass(url, label, timeout);
        if (track) stats.lastSuccessAt = deps.now();
        return value;
      } catch (error) {
        lastError = error;
        if (pass === retries || !isRetryable(error)) break;
      }
      if (track) stats.retried += 1;
      await pause(Math.min(2500, 300 * 2 ** pass) + Math.floor(deps.random() * 120));
    }
    if (isFinalHttpError(lastError)) throw lastError;
    throw finalError(label, lastError);
  }

  async function requestJson(url: string, options: RequestOptions = {}): Promise<unknown> {
    const priority = normalisePriority(options.priority);
    const track = options.track !== false;
    const startedAt = deps.now();
    if (track) {
      stats.total += 1;
      stats.lastUrl = url;
      pruneRecent(startedAt);
      stats.recent.push(startedAt);
    }
    await acquireSlot(priority);
    let succeeded = false;
    try {
      const value = await runPasses(url, options, track);
      succeeded = true;
      return value;
    } catch (error) {
      if (track) {
        stats.lastError = errorText(error);
        stats.lastFailureAt = deps.now();
      }
      throw error;
    } finally {
      if (track) {
        stats.lastDurationMs = deps.now() - startedAt;
        stats.totalDurationMs += stats.lastDurationMs;
        if (succeeded) stats.succeeded += 1;
        else stats.failed += 1;
      }
      releaseSlot(priority);
    }
  }

  function getRequestStats(): RequestStatsSnapshot {
    pruneRecent(deps.now());
    return {
      total: stats.total,
      succeeded: stats.succeeded,
      failed: stats.failed,
      retried: stats.retried,
      inFlight,
      queued: queue.length,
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

  return { requestJson, getRequestStats };
}

const defaultPipeline = createRequestPipeline();

/** The program's one pipeline. */
export const requestJson: RequestJson = defaultPipeline.requestJson;
export const getRequestStats = (): RequestStatsSnapshot => defaultPipeline.getRequestStats();
