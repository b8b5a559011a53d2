// Viewport changes arrive in bursts (a window drag fires dozens of resize events, a phone
// rotation several kinds at once); they all restart one short timer, so the shell
// re-evaluates the viewport once, after things have settled.

import { createSingleTimer, type Timers } from '../base/timers';

export const VIEWPORT_SETTLE_MS = 120;

export function createViewportDebounce(timers: Timers, update: () => void): () => void {
  const timer = createSingleTimer(timers);
  return () => timer.start(update, VIEWPORT_SETTLE_MS);
}
