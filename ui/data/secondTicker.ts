// One timer for everything in the window that changes once a second (the clock, every
// cell's bar countdown): it fires at each whole second of the wall clock, so all
// of them change together in one task, and it sleeps while nobody listens.

import { createListenerList } from '../base/listeners';
import { pageTimers, type Timers } from '../base/timers';

export type TickListener = (now: number) => void;

export interface SecondTicker {
  /** Calls the listener after every whole second; returns the function that stops it. */
  subscribe(listener: TickListener): () => void;
}

export function createSecondTicker(
  timers: Pick<Timers, 'now' | 'setTimeout' | 'clearTimeout'>,
): SecondTicker {
  const listeners = createListenerList<number>((error) =>
    console.error('[korvane] a once-a-second task failed', error),
  );
  let pending: unknown = null;

  const schedule = () => {
    const now = timers.now();
    pending = timers.setTimeout(tick, 1000 - (now % 1000));
  };

  function tick(): void {
    pending = null;
    const now = timers.now();
    listeners.fire(now);
    if (listeners.size() > 0 && pending === null) schedule();
  }

  return {
    subscribe(listener) {
      const remove = listeners.add(listener);
      if (pending === null) schedule();
      return () => {
        remove();
        if (listeners.size() === 0 && pending !== null) {
          timers.clearTimeout(pending);
          pending = null;
        }
      };
    },
  };
}

/** The window's ticker: the shell's clock and every chart's countdown share it. */
export const windowTicker: SecondTicker = createSecondTicker(pageTimers);
