// The splash screen's timing and the one `set_traffic_lights` call of the desktop host. The
// window's own buttons appear when the splash starts to fade (or at the latest after
// 3200 ms), so the first thing a user sees is never half a window.

import { SPLASH_DISMISS_MARK, SPLASH_HIDDEN_MARK, type RecordMark } from './marks';
import type { Timers } from '../base/timers';

export const SPLASH_FADE_START_MS = 1350;
export const SPLASH_FADE_MS = 420;
export const SPLASH_REDUCED_FADE_START_MS = 600;
export const SPLASH_REMOVE_MS = 2600;
export const TRAFFIC_LIGHTS_LATEST_MS = 3200;

/** What the splash timing does to the page; the DOM implementation lives in the shell. */
export interface SplashView {
  /**
   * Starts the fade-out (state class `splash-dismiss`, `SPLASH_FADE_MS` long, instantaneous
   * with reduced motion) and calls `onFaded` when it has ended.
   */
  startFade(onFaded: () => void): void;
  /** Takes the splash out of the layout. */
  remove(): void;
}

export interface SplashDeps {
  /** Null when the page has no splash element. */
  view: SplashView | null;
  reducedMotion: boolean;
  timers: Timers;
  recordMark: RecordMark;
  /** Asks the desktop host to show its window buttons; absent outside the host. */
  showTrafficLights?: () => void;
}

export function startSplash(deps: SplashDeps): void {
  const { view, timers } = deps;
  let lightsShown = false;
  const showLights = (): void => {
    if (lightsShown || !deps.showTrafficLights) return;
    lightsShown = true;
    try {
      deps.showTrafficLights();
    } catch {
      // The host may refuse; the window works without its buttons being asked for.
    }
  };
  if (!view) {
    showLights();
    return;
  }
  let removed = false;
  const remove = (): void => {
    if (removed) return;
    removed = true;
    view.remove();
    deps.recordMark(SPLASH_HIDDEN_MARK);
  };
  const fadeStart = deps.reducedMotion ? SPLASH_REDUCED_FADE_START_MS : SPLASH_FADE_START_MS;
  timers.setTimeout(() => {
    if (removed) return;
    deps.recordMark(SPLASH_DISMISS_MARK);
    showLights();
    view.startFade(remove);
  }, fadeStart);
  timers.setTimeout(remove, SPLASH_REMOVE_MS);
  timers.setTimeout(showLights, TRAFFIC_LIGHTS_LATEST_MS);
}
