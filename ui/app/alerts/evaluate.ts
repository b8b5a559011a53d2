// Checking alerts against fresh quotes. A price alert needs a previous price on the other
// side of its level, so it never fires on the first quote it sees; a change alert fires on
// its first quote when the day's move is already large enough.

import { finiteOrNull } from '../../base/numbers';
import { toSecid } from '../../data/eastmoney';
import type { RequestOptions } from '../../data/request';
import type { QuoteSnapshot } from '../../data/types';
import { normalizeAlert, type Alert, type AlertStore } from './alertStore';

export interface AlertCheck {
  alert: Alert;
  triggered: boolean;
}

function conditionMet(alert: Alert, price: number, change: number | null): boolean {
  const previousPrice = alert.lastPrice;
  const threshold = alert.threshold;
  switch (alert.condition) {
    case 'cross_above':
      return previousPrice !== null && previousPrice < threshold && price >= threshold;
    case 'cross_below':
      return previousPrice !== null && previousPrice > threshold && price <= threshold;
    case 'change_pct': {
      if (change === null) return false;
      const size = Math.abs(change) * 100;
      if (alert.lastChangePct === null) return size >= threshold;
      return size >= threshold && Math.abs(alert.lastChangePct) * 100 < threshold;
    }
  }
}

export function evaluateAlert(
  input: Alert,
  quote: Pick<QuoteSnapshot, 'price' | 'changePct'>,
  now: number,
): AlertCheck {
  const alert = normalizeAlert(input, now);
  const price = finiteOrNull(quote.price);
  if (!alert || !alert.enabled || price === null)
    return { alert: alert ?? input, triggered: false };
  const change = finiteOrNull(quote.changePct);
  const triggered = conditionMet(alert, price, change);
  const checked: Alert = {
    ...alert,
    lastPrice: price,
    lastChangePct: change ?? alert.lastChangePct,
  };
  if (!triggered) return { alert: checked, triggered };
  return {
    alert: {
      ...checked,
      status: 'triggered',
      lastTriggeredAt: now,
      enabled: alert.repeat === 'always',
    },
    triggered,
  };
}

/** How the periodic check reaches quotes, time and the people who care about its result. */
export interface AlertCheckDeps {
  store: AlertStore;
  getQuotes(
    secids: readonly string[],
    freshnessMs: number,
    options: RequestOptions,
  ): Promise<QuoteSnapshot[]>;
  pollMs(): number;
  now(): number;
  notify(alert: Alert): void;
  /** Runs after the list was replaced (the open panel renders again). */
  checked(): void;
}

export const alertSecid = (alert: Pick<Alert, 'ticker' | 'secid'>): string =>
  toSecid(alert.ticker, alert.secid);

/** `evaluateAlerts`: one check at a time; a check asked for while one runs is skipped. */
export function createAlertChecker(deps: AlertCheckDeps): () => Promise<void> {
  let running = false;
  return async () => {
    if (running) return;
    const enabled = deps.store.listAlerts().filter((alert) => alert.enabled);
    if (enabled.length === 0) return;
    running = true;
    try {
      const secids = [...new Set(enabled.map(alertSecid))];
      const quotes = await deps.getQuotes(secids, Math.max(1000, deps.pollMs() - 250), {
        timeout: 6000,
        retries: 1,
      });
      const bySecid = new Map(quotes.map((quote) => [quote.secid, quote]));
      const now = deps.now();
      const fired: Alert[] = [];
      // Read again: alerts added or removed while the quotes were on their way stay so.
      const results = deps.store.listAlerts().map((alert) => {
        const quote = bySecid.get(alertSecid(alert));
        if (!quote || !alert.enabled) return alert;
        const check = evaluateAlert(alert, quote, now);
        if (check.triggered) fired.push(check.alert);
        return check.alert;
      });
      deps.store.replaceAlerts(results);
      for (const alert of fired) deps.notify(alert);
      deps.checked();
    } catch {
      // A failed fetch leaves every alert as it was until the next cycle.
    } finally {
      running = false;
    }
  };
}
