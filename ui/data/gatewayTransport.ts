// How one gateway request travels: in a plain browser the client sends it itself with its
// own time limit; inside the desktop host or a mobile shell it goes through the request
// pipeline, whose JSON answers count as 200 and whose HTTP errors are turned back into
// error answers. Either way the caller gets the parsed answer or a MarketGatewayError.

import {
  gatewayError,
  httpAnswerError,
  isGatewayError,
  type MarketGatewayError,
} from './gatewayErrors';
import { member } from './jsonValues';
import type { TimerHandle } from '../base/timers';
import type { FetchLike, RequestJson } from './request';

export type GatewayQuery = Record<string, string | number | null | undefined>;

export interface GatewayTransportDeps {
  fetch: FetchLike;
  /** The pipeline of the desktop host and mobile shells, or null in a plain browser. */
  pipeline: () => RequestJson | null;
  setTimer: (callback: () => void, ms: number) => TimerHandle;
  clearTimer: (handle: TimerHandle) => void;
}

export type GatewaySend = (url: string, timeoutMs: number) => Promise<unknown>;

const PIPELINE_OPTIONS = { timeout: 5000, retries: 0, label: '行情网关' } as const;

/**
 * The configured base URL, or null when no gateway is configured: empty or "off" in any
 * letter case. A relative value is resolved against the page's address.
 */
export function resolveGatewayBase(raw: unknown, pageUrl?: string): string | null {
  const text = typeof raw === 'string' ? raw.trim() : '';
  if (text === '' || text.toLowerCase() === 'off') return null;
  try {
    return new URL(text, pageUrl).href.replace(/\/+$/, '');
  } catch {
    return null;
  }
}

export function gatewayUrl(base: string, path: string, query: GatewayQuery = {}): string {
  const url = new URL(`${base}${path}`);
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null || value === '') continue;
    url.searchParams.set(key, String(value));
  }
  return url.href;
}

function parseAnswer(status: number, text: string): unknown {
  let body: unknown;
  try {
    body = JSON.parse(text) as unknown;
  } catch {
    throw gatewayError('gateway returned non-JSON', 'BAD_RESPONSE', status);
  }
  if (status < 200 || status > 299) throw httpAnswerError(status, body);
  return body;
}

function networkError(error: unknown): MarketGatewayError {
  if (isGatewayError(error)) return error;
  const message = member(error, 'message');
  return gatewayError(
    typeof message === 'string' && message !== '' ? message : 'gateway request failed',
    'GATEWAY_NETWORK_ERROR',
  );
}

export function createGatewaySend(deps: GatewayTransportDeps): GatewaySend {
  function viaFetch(url: string, timeoutMs: number): Promise<unknown> {
    const controller = new AbortController();
    return new Promise((resolve, reject) => {
      const timer = deps.setTimer(() => {
        controller.abort();
        reject(gatewayError('gateway timeout', 'GATEWAY_TIMEOUT'));
      }, timeoutMs);
      deps
        .fetch(url, {
          method: 'GET',
          headers: { accept: 'application/json' },
          cache: 'no-store',
          signal: controller.signal,
        })
        .then(async (response) => parseAnswer(response.status, await response.text()))
        .then(resolve, (error: unknown) => reject(networkError(error)))
        .finally(() => deps.clearTimer(timer));
    });
  }

  async function viaPipeline(requestJson: RequestJson, url: string): Promise<unknown> {
    try {
      return await requestJson(url, PIPELINE_OPTIONS);
    } catch (error) {
      if (member(error, 'isHttpError') !== true) throw networkError(error);
      const given = member(error, 'status');
      const status = typeof given === 'number' && given > 0 ? given : 502;
      const message = member(error, 'message');
      const attempts = member(error, 'attempts');
      throw httpAnswerError(status, {
        error: {
          code: 'GATEWAY_HTTP_ERROR',
          message: typeof message === 'string' && message !== '' ? message : `HTTP ${status}`,
        },
        attempts: Array.isArray(attempts) ? attempts : [],
      });
    }
  }

  return (url, timeoutMs) => {
    const requestJson = deps.pipeline();
    return requestJson ? viaPipeline(requestJson, url) : viaFetch(url, timeoutMs);
  };
}
