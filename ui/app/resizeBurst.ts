// Cells measure their chart area only when told to, so every change of the grid's geometry
// is followed by a few resizes at fixed delays (the layout settles over several frames on
// slow machines and on rotating phones). A new burst replaces the pending one.

import type { Timers, TimerHandle } from '../base/timers';

export const BURST_LAYOUT = [0, 260] as const;
export const BURST_MAXIMIZE = [0, 120, 360, 700] as const;
export const BURST_VIEWPORT = [0, 160, 420] as const;
export const BURST_ANDROID_ORIENTATION = [0, 180, 450] as const;
export const BURST_ORIENTATION_LOCK = [0, 150, 400, 800] as const;
export const BURST_DEFAULT = [0, 180, 420] as const;

export function createResizeBurst(timers: Timers, resizeAll: () => void) {
  let pending: TimerHandle[] = [];
  return (delays: readonly number[] = BURST_DEFAULT): void => {
    for (const handle of pending) timers.clearTimeout(handle);
    pending = delays.map((delay) => timers.setTimeout(resizeAll, delay));
  };
}
