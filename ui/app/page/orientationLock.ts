// The screen-orientation lock of the Android shell, used while a cell is maximised: the
// shell's ScreenOrientation plugin when it has one, else the page's own Screen Orientation
// API (which the shell's web view also offers). Outside the Android shell there is none.

import { isAndroidShell, mobileShell } from '../../data/androidShell';
import type { OrientationLock } from '../grid';

interface OrientationPlugin {
  lock?(options: { orientation: string }): Promise<void>;
  unlock?(): Promise<void>;
}

interface LockableOrientation {
  type?: string;
  lock?(orientation: string): Promise<void>;
  unlock?(): void;
}

export function androidOrientationLock(win: Window): OrientationLock | null {
  if (!isAndroidShell(win)) return null;
  const plugin = mobileShell(win)?.Plugins?.ScreenOrientation as OrientationPlugin | undefined;
  const screenOrientation = win.screen?.orientation as LockableOrientation | undefined;
  return {
    current: () => screenOrientation?.type ?? null,
    async lock(orientation) {
      if (typeof plugin?.lock === 'function') return plugin.lock({ orientation });
      if (typeof screenOrientation?.lock !== 'function')
        throw new Error('orientation lock unavailable');
      return screenOrientation.lock(orientation);
    },
    async unlock() {
      if (typeof plugin?.unlock === 'function') return plugin.unlock();
      if (typeof screenOrientation?.unlock !== 'function')
        throw new Error('orientation lock unavailable');
      screenOrientation.unlock();
    },
  };
}
