// Alerts installed in the window: the sidebar's alerts view and its top bar button, and the
// check that runs with every polling cycle.

import type { Disposer } from '../../base/listeners';
import { disposeAll, type FeatureContext } from '../featureContext';
import { getSettings } from '../state/settingsStore';
import { createAlertsFeature } from './alertsFeature';

export function install(context: FeatureContext): Disposer {
  const { shell, services } = context;
  const alerts = createAlertsFeature({
    doc: context.doc,
    kv: context.kv,
    getQuotes: (secids, freshnessMs, options) =>
      context.market().sources.getQuotes(secids, freshnessMs, options),
    pollMs: () => getSettings().pollMs,
    showToast: (text) => shell.showToast(text),
    activeSecurity: () => {
      const cell = shell.grid().activeCell();
      return cell
        ? { ticker: cell.state.ticker, secid: cell.state.secid, name: cell.state.name }
        : undefined;
    },
    closeOtherPanels() {
      shell.mobile().closeMobileSheet();
      services.use('diagnosticsPanel')?.close();
    },
  });
  alerts.mount(shell.contextTabs());
  return disposeAll(
    services.provide('alerts', { count: () => alerts.store.listAlerts().length }),
    context.on('cycle', ({ wait }) => wait(alerts.evaluateAlerts())),
  );
}
