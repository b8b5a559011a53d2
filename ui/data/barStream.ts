// The client of the gateway's live bar stream (Server-Sent Events). The event-stream
// connection reconnects by itself after a transport error; this client only counts
// failures between good events and falls back, once, when they reach the limit.

import type { BarPayload } from './barFeed';

/** A "bars" event carries a bar payload, as far as the gateway sent it. */
export type StreamBarsEvent = Partial<BarPayload>;

export type StreamErrorPhase = 'connect' | 'transport' | 'parse';

export interface BarStreamHandlers {
  onReady(data: unknown): void;
  onBars(event: StreamBarsEvent): void;
  onDegraded(event: { error?: string }): void;
  onError(error: unknown, failures: number, phase: StreamErrorPhase): void;
  onFallback(failures: number): void;
  maxFailures?: number;
}

export interface BarStreamState {
  transport: 'sse' | 'fallback' | 'closed';
  failures: number;
  closed: boolean;
}

export interface BarStream {
  close(): void;
  readonly state: BarStreamState;
}

/** What the stream needs of an EventSource; the browser's own and test fakes both fit. */
export interface EventSourceLike {
  readonly readyState: number;
  addEventListener(type: string, listener: (event: { data?: unknown }) => void): void;
  close(): void;
}

export type OpenEventSource = (url: string) => EventSourceLike;

/** EventSource's readyState once it has given up and will not reconnect. */
const CLOSED = 2;

export const openBrowserEventSource: OpenEventSource = (url) => new EventSource(url);

export function openBarStream(
  url: string,
  handlers: BarStreamHandlers,
  open: OpenEventSource = openBrowserEventSource,
): BarStream {
  const maxFailures = handlers.maxFailures ?? 2;
  let source: EventSourceLike | null = null;
  let failures = 0;
  let closed = false;
  let fellBack = false;

  function shutdown(): void {
    closed = true;
    source?.close();
  }

  function checkFallback(): void {
    if (closed || fellBack || failures < maxFailures) return;
    fellBack = true;
    shutdown();
    handlers.onFallback(failures);
  }

  function parsed(data: unknown): { ok: true; value: unknown } | { ok: false; error: unknown } {
    try {
      return { ok: true, value: JSON.parse(String(data)) as unknown };
    } catch (error) {
      return { ok: false, error };
    }
  }

  /** Runs a named event's handling with its data parsed; data that does not parse is a failure. */
  function onEvent(type: string, handle: (value: unknown) => void): void {
    source?.addEventListener(type, (event) => {
      if (closed) return;
      const result = parsed(event.data);
      if (result.ok) {
        handle(result.value);
        return;
      }
      failures += 1;
      handlers.onError(result.error, failures, 'parse');
      checkFallback();
    });
  }

  function wire(): void {
    onEvent('ready', (value) => {
      failures = 0;
      handlers.onReady(value);
    });
    onEvent('bars', (value) => {
      failures = 0;
      handlers.onBars(value as StreamBarsEvent);
    });
    source?.addEventListener('heartbeat', () => {
      if (!closed) failures = 0;
    });
    onEvent('degraded', (value) => {
      failures += 1;
      handlers.onDegraded((value ?? {}) as { error?: string });
      checkFallback();
    });
    source?.addEventListener('error', (event) => {
      if (closed) return;
      // A connection that has given up (an answer that is not an event stream) will not
      // come back by itself: waiting for a second error would leave the cell without data.
      failures = source?.readyState === CLOSED ? Math.max(failures + 1, maxFailures) : failures + 1;
      handlers.onError(event, failures, 'transport');
      checkFallback();
    });
  }

  try {
    source = open(url);
    wire();
  } catch (error) {
    failures = maxFailures;
    // Reported after the handle is returned, so the caller already holds what it may close.
    queueMicrotask(() => {
      if (closed) return;
      handlers.onError(error, failures, 'connect');
      checkFallback();
    });
  }

  return {
    close() {
      if (!closed) shutdown();
    },
    get state(): BarStreamState {
      return {
        transport: fellBack ? 'fallback' : closed ? 'closed' : 'sse',
        failures,
        closed,
      };
    },
  };
}
