// Alerts as one feature of the window: the store, the periodic check that the polling cycle
// runs, the notification and the sidebar view, put together from the shell's services.

import type { RequestOptions } from '../../data/request';
import type { QuoteSnapshot } from '../../data/types';
import type { KeyValueStore } from '../state/keyValueStore';
import { createAlertStore, type AlertStore } from './alertStore';
import { createAlertsPanel, type ActiveSecurity, type AlertsPanel } from './alertsPanel';
import { createAlertChecker } from './evaluate';
import { notifyAlert } from './notifyAlert';

export interface AlertsFeatureDeps {
  doc: Document;
  kv: KeyValueStore;
  getQuotes(
    secids: readonly string[],
    freshnessMs: number,
    options: RequestOptions,
  ): Promise<QuoteSnapshot[]>;
  pollMs(): number;
  showToast(text: string): void;
  activeSecurity(): ActiveSecurity | undefined;
  closeOtherPanels(): void;
}

export interface AlertsFeature {
  store: AlertStore;
  evaluateAlerts(): Promise<void>;
  /** The view, made on first use inside the sidebar's alerts section. */
  panel(container: HTMLElement): AlertsPanel;
}

export function createAlertsFeature(deps: AlertsFeatureDeps): AlertsFeature {
  const store = createAlertStore(deps.kv);
  let panel: AlertsPanel | null = null;
  const evaluateAlerts = createAlertChecker({
    store,
    getQuotes: deps.getQuotes,
    pollMs: deps.pollMs,
    now: () => Date.now(),
    notify: (alert) => notifyAlert(alert, deps.showToast),
    checked: () => {
      if (panel?.isOpen()) panel.render();
    },
  });
  return {
    store,
    evaluateAlerts,
    panel(container) {
      panel ??= createAlertsPanel({
        doc: deps.doc,
        container,
        store,
        activeSecurity: deps.activeSecurity,
        closeOtherPanels: deps.closeOtherPanels,
        changed: () => void evaluateAlerts(),
        embedded: true,
      });
      return panel;
    },
  };
}
