// Alerts as one feature of the window: the store, the periodic check that the polling cycle
// runs, the notification and the sidebar view, put together from the shell's services.

import type { RequestOptions } from '../../data/request';
import type { QuoteSnapshot } from '../../data/types';
import type { ContextTabs } from '../contextTabs';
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
  /**
   * Puts the panel into the sidebar's alerts view, opening and closing with its tab, and
   * wires the top bar's button. Returns the panel.
   */
  mount(tabs: ContextTabs): AlertsPanel;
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
    mount(tabs) {
      if (panel) return panel;
      const container =
        deps.doc.querySelector<HTMLElement>('[data-context-view="alerts"]') ??
        deps.doc.createElement('section');
      const mounted = createAlertsPanel({
        doc: deps.doc,
        container,
        store,
        activeSecurity: deps.activeSecurity,
        closeOtherPanels: deps.closeOtherPanels,
        changed: () => void evaluateAlerts(),
        embedded: true,
      });
      panel = mounted;
      tabs.register('alerts', { shown: () => mounted.open(), hidden: () => mounted.close() });
      const button = deps.doc.getElementById('alerts-btn') as HTMLButtonElement | null;
      if (button) {
        button.disabled = false;
        button.addEventListener('click', () => {
          const showing = tabs.current() === 'alerts' && mounted.isOpen();
          tabs.showContextTab(showing ? 'watchlist' : 'alerts');
        });
      }
      return mounted;
    },
  };
}
