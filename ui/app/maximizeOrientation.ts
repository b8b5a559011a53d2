// On the Android shell a maximised cell holds the screen in landscape. Restoring returns to
// the orientation from before, then, after a short delay, lets the screen rotate freely again.

import { BURST_ORIENTATION_LOCK } from './resizeBurst';
import { createSingleTimer, type Timers } from '../base/timers';

/** The Android shell's screen-orientation lock; absent elsewhere. */
export interface OrientationLock {
  current(): string | null;
  lock(orientation: string): Promise<void>;
  unlock(): Promise<void>;
}

export const MAXIMIZE_FAILED_TOAST = '无法自动切换横屏，请检查系统方向锁定设置';
export const RESTORE_FAILED_TOAST = '已退出全屏，方向已恢复自动旋转';
const ORIENTATION_UNLOCK_DELAY_MS = 900;

export interface MaximizeOrientationDeps {
  orientationLock?: OrientationLock | null;
  timers: Timers;
  showToast?: (text: string) => void;
}

/** Returns what the grid calls when a cell is maximised (`true`) or restored (`false`). */
export function createMaximizeOrientation(
  deps: MaximizeOrientationDeps,
  grid: { resizeBurst(delays: readonly number[]): void; isMaximized(): boolean },
): (maximizing: boolean) => void {
  let orientationBeforeMaximize: string | null = null;
  const unlockTimer = createSingleTimer(deps.timers);

  return (maximizing) => {
    const lock = deps.orientationLock;
    if (!lock) return;
    const failed = (): void =>
      deps.showToast?.(maximizing ? MAXIMIZE_FAILED_TOAST : RESTORE_FAILED_TOAST);
    const settle = (work: Promise<unknown>): void => {
      work.then(() => grid.resizeBurst(BURST_ORIENTATION_LOCK), failed);
    };
    if (maximizing) {
      orientationBeforeMaximize = lock.current();
      settle(lock.lock('landscape'));
      return;
    }
    const remembered = orientationBeforeMaximize;
    orientationBeforeMaximize = null;
    if (!remembered) {
      settle(lock.unlock());
      return;
    }
    settle(
      lock
        .lock(remembered)
        .catch(() => lock.unlock())
        .then(() =>
          unlockTimer.start(() => {
            if (!grid.isMaximized()) void lock.unlock().catch(() => undefined);
          }, ORIENTATION_UNLOCK_DELAY_MS),
        ),
    );
  };
}
