// Telling the user that an alert fired: a notice, a short vibration where the device has
// one, and a system notification only where the user granted it beforehand — the program
// never asks for that permission itself.

import type { Alert } from './alertStore';

export const NOTIFICATION_TITLE = 'Tavro Korvane';
const VIBRATION_PATTERN = [80, 40, 80];

export function alertText(alert: Pick<Alert, 'ticker' | 'name' | 'condition'>): string {
  const kind = alert.condition === 'change_pct' ? '涨跌幅' : '价格';
  return `${alert.ticker} ${alert.name} 已触发${kind}预警`;
}

/** The parts of the runtime a notification uses; absent members mean the device lacks them. */
export interface NotifyRuntime {
  navigator?: { vibrate?: (pattern: number[]) => boolean };
  Notification?: {
    readonly permission: string;
    new (title: string, options: { body: string; tag: string }): unknown;
  };
}

export function notifyAlert(
  alert: Alert,
  showToast: (text: string) => void,
  runtime: NotifyRuntime = globalThis as NotifyRuntime,
): void {
  const text = alertText(alert);
  showToast(text);
  try {
    runtime.navigator?.vibrate?.(VIBRATION_PATTERN);
  } catch {
    // A device that refuses to vibrate still gets the notice.
  }
  const SystemNotification = runtime.Notification;
  if (!SystemNotification || SystemNotification.permission !== 'granted') return;
  try {
    // Title and body are plain text: a security's name can never become markup here.
    new SystemNotification(NOTIFICATION_TITLE, { body: text, tag: alert.id });
  } catch {
    // Some runtimes allow notifications only from a service worker.
  }
}
