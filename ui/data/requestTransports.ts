// One pass of a request over the transports that can carry it: the page's own fetch
// (`browser`), the desktop host's gateway (`shell`) and the Android shell's `NetBridge`
// (`android`), chosen per host and platform, each within its time limit.

import type { TimerHandle } from '../base/timers';
import type { NetBridgePlugin } from './androidShell';
import { nativeCapableHosts } from './config';
import type { HostInvoke } from './hostBridge';
import {
  errorText,
  hostBodyError,
  hostFailureMessage,
  hostHttpError,
  hostTimeoutError,
  httpError,
  isFinalHttpError,
  malformedHostResultError,
  passFailedError,
  unparsableError,
  type RequestError,
  type TransportFailure,
  type TransportKey,
} from './requestErrors';

export const HOST_TRANSPORT_TIMEOUT_MS = 24000;

/** What the page's own fetch must offer; the global fetch and test fakes both fit. */
export type FetchLike = (
  url: string,
  init: { method: 'GET'; headers: Record<string, string>; cache: 'no-store'; signal: AbortSignal },
) => Promise<{ status: number; text(): Promise<string> }>;

export interface RequestTransportDeps {
  /** Transport `browser`. */
  fetch: FetchLike;
  /** The desktop host's command bridge, or null outside it (transport `shell`). */
  hostInvoke: () => HostInvoke | null;
  /** Whether the page runs in the Android shell. */
  isAndroidShell: () => boolean;
  /** The shell's `NetBridge` plugin, or null when it cannot be had (transport `android`). */
  netBridge: () => NetBridgePlugin | null;
  setTimer: (callback: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
}

/** Runs one pass: each transport in turn until one answers; reports every outcome. */
export type RunPass = (
  url: string,
  label: string,
  timeout: number,
  outcome: (key: TransportKey, succeeded: boolean) => void,
) => Promise<unknown>;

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

type RunTransport = (
  key: TransportKey,
  url: string,
  label: string,
  timeout: number,
) => Promise<unknown>;

function createRunTransport(deps: RequestTransportDeps): RunTransport {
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

  return function runTransport(key, url, label, timeout) {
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
  };
}

export function createRunPass(deps: RequestTransportDeps): RunPass {
  const runTransport = createRunTransport(deps);

  function transportOrder(url: string): TransportKey[] {
    if (!nativeCapableHosts.has(hostNameOf(url))) return ['browser'];
    if (deps.isAndroidShell()) return ['android', 'browser'];
    // Our desktop hosts own their gateway whatever the system: it goes first, as on Windows,
    // so a polluted resolver costs the page's fetch nothing before the gateway's DoH path.
    if (deps.hostInvoke()) return ['shell', 'browser'];
    return ['browser'];
  }

  return async function runPass(url, label, timeout, outcome) {
    const order = transportOrder(url);
    const failures: TransportFailure[] = [];
    let browserError: { error: unknown } | null = null;
    for (const key of order) {
      try {
        const value = await runTransport(key, url, label, timeout);
        outcome(key, true);
        return value;
      } catch (error) {
        outcome(key, false);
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
  };
}
