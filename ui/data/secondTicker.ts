// One timer for everything in the window that changes once a second (the clock, every
// cell's bar countdown): it fires at each whole second of the wall clock, so all
// of them change together in one task, and it sleeps while nobody listens.

export interface TickerTimers {
  now(): number;
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type TickListener = (now: number) => void;

export interface SecondTicker {
  /** Calls the listener after every whole second; returns the function that stops it. */
  subscribe(listener: TickListener): () => void;
}

export function createSecondTicker(timers: TickerTimers): SecondTicker {
  const listeners = new Set<TickListener>();
  let pending: unknown = null;

  const schedule = () => {
    const now = timers.now();
    pending = timers.setTimeout(tick, 1000 - (now % 1000));
  };

  function tick(): void {
    pending = null;
    const now = timers.now();
    for (const listener of [...listeners]) {
      try {
        listener(now);
      } catch (error) {
        console.error('[korvane] a once-a-second task failed', error);
      }
    }
    if (listeners.size > 0 && pending === null) schedule();
  }

  return {
    subscribe(listener) {
      listeners.add(listener);
      if (pending === null) schedule();
      return () => {
        listeners.delete(listener);
        if (listeners.size === 0 && pending !== null) {
          timers.clearTimeout(pending);
          pending = null;
        }
      };
    },
  };
}

/** The window's ticker: the shell's clock and every chart's countdown share it. */
export const windowTicker: SecondTicker = createSecondTicker({
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
});
