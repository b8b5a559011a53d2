// Timers and the clock as one injectable record, so every part that waits (start-up, polling,
// a cell's phase timer, the second ticker, request time limits) can be driven by a fake clock
// in tests. A part takes only the members it uses (`Pick<Timers, ...>`).

export type TimerHandle = unknown;

export interface Timers {
  now(): number;
  setTimeout(callback: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
  setInterval(callback: () => void, ms: number): TimerHandle;
  clearInterval(handle: TimerHandle): void;
}

export const pageTimers: Timers = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => globalThis.setTimeout(callback, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
  setInterval: (callback, ms) => globalThis.setInterval(callback, ms),
  clearInterval: (handle) => globalThis.clearInterval(handle as ReturnType<typeof setInterval>),
};

/** One pending timer that a new start replaces (the viewport debounce, the toast, a search delay). */
export function createSingleTimer(timers: Pick<Timers, 'setTimeout' | 'clearTimeout'>) {
  let handle: TimerHandle | null = null;
  const cancel = (): void => {
    if (handle !== null) timers.clearTimeout(handle);
    handle = null;
  };
  return {
    start(callback: () => void, ms: number): void {
      cancel();
      handle = timers.setTimeout(() => {
        handle = null;
        callback();
      }, ms);
    },
    cancel,
  };
}
