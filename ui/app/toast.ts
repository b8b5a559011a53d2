// The shell's one-line notice: a new text replaces the shown one and restarts its time.

import { createSingleTimer, type Timers } from '../base/timers';

export const TOAST_MS = 2600;

export interface ToastView {
  show(text: string): void;
  hide(): void;
}

export type ShowToast = (text: string) => void;

export function createToast(view: () => ToastView, timers: Timers): ShowToast {
  const hideTimer = createSingleTimer(timers);
  let shown: ToastView | null = null;
  return (text) => {
    // The notice element is made on first use, so a page that never notifies has none.
    shown ??= view();
    shown.show(text);
    const current = shown;
    hideTimer.start(() => current.hide(), TOAST_MS);
  };
}
