// The one road of every JSON request: a priority queue with a few slots, the choice of
// transports per host and platform, time limits, retries with back-off, error objects
// with flags, and program-wide statistics for the diagnostics panel.

import { isAndroidShell, androidNetBridge } from './androidShell';
import { hostInvoke as bridgeInvoke } from './hostBridge';
import { finalError, isFinalHttpError, isRetryable } from './requestErrors';
import { createRequestSlots, type RequestPriority } from './requestSlots';
import { createRequestStats, type RequestStatsSnapshot } from './requestStats';
import { createRunPass, type RequestTransportDeps } from './requestTransports';

export type { RequestError, TransportFailure, TransportKey } from './requestErrors';
export { MAX_IN_FLIGHT, MAX_LOW_IN_FLIGHT, type RequestPriority } from './requestSlots';
export { STATS_WINDOW_MS, type RequestStatsSnapshot, type TransportCounts } from './requestStats';
export { HOST_TRANSPORT_TIMEOUT_MS, type FetchLike } from './requestTransports';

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

export interface RequestPipelineDeps extends RequestTransportDeps {
  /** Wall clock, ms. */
  now: () => number;
  /** Uniform in [0, 1). */
  random: () => number;
}

export interface RequestPipeline {
  requestJson: RequestJson;
  getRequestStats: () => RequestStatsSnapshot;
}

export const DEFAULT_TIMEOUT_MS = 9000;
export const DEFAULT_RETRIES = 2;
export const DEFAULT_LABEL = '行情请求';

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

export function createRequestPipeline(
  overrides: Partial<RequestPipelineDeps> = {},
): RequestPipeline {
  const deps: RequestPipelineDeps = { ...defaultDeps(), ...overrides };

  const slots = createRequestSlots();
  const stats = createRequestStats();
  const runPass = createRunPass(deps);

  function pause(ms: number): Promise<void> {
    return new Promise((resume) => deps.setTimer(resume, ms));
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
        const value = await runPass(url, label, timeout, stats.transportOutcome);
        if (track) stats.passSucceeded(deps.now());
        return value;
      } catch (error) {
        lastError = error;
        if (pass === retries || !isRetryable(error)) break;
      }
      if (track) stats.retried();
      await pause(Math.min(2500, 300 * 2 ** pass) + Math.floor(deps.random() * 120));
    }
    if (isFinalHttpError(lastError)) throw lastError;
    throw finalError(label, lastError);
  }

  async function requestJson(url: string, options: RequestOptions = {}): Promise<unknown> {
    const priority = normalisePriority(options.priority);
    const track = options.track !== false;
    const startedAt = deps.now();
    if (track) stats.started(url, startedAt);
    await slots.acquire(priority);
    let succeeded = false;
    try {
      const value = await runPasses(url, options, track);
      succeeded = true;
      return value;
    } catch (error) {
      if (track) stats.failed(error, deps.now());
      throw error;
    } finally {
      if (track) stats.finished(deps.now() - startedAt, succeeded);
      slots.release(priority);
    }
  }

  function getRequestStats(): RequestStatsSnapshot {
    return stats.snapshot(deps.now(), { inFlight: slots.inFlight(), queued: slots.queued() });
  }

  return { requestJson, getRequestStats };
}

const defaultPipeline = createRequestPipeline();

/** The program's one pipeline. */
export const requestJson: RequestJson = defaultPipeline.requestJson;
export const getRequestStats = (): RequestStatsSnapshot => defaultPipeline.getRequestStats();
