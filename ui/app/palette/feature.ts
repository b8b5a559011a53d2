// The command palette (Ctrl+K): the window's actions as a searchable list, built afresh
// from the current state each time it opens.

import type { Disposer } from '../../base/listeners';
import { closeContextPanels, readyGrid, type FeatureContext } from '../featureContext';
import { readViewportMetrics } from '../page/shellPage';
import { readWatchlist } from '../state/watchlist';
import { allowedLayouts, computeViewportProfile } from '../viewport';
import { createCommandPalette } from './commandPalette';
import { buildCommands, type CommandActions } from './commands';

function commandActions(context: FeatureContext): CommandActions {
  const { shell, services } = context;
  return {
    setPeriod(key) {
      readyGrid(shell)?.activeCell()?.setPeriod(key);
      shell.refreshToolbar();
    },
    openIndicators: () => services.use('indicatorPanel')?.open(),
    openSettings: () => services.use('settingsPanel')?.open(),
    openAlerts: () => void shell.contextTabs().showContextTab('alerts'),
    toggleMaximize() {
      const grid = readyGrid(shell);
      if (grid?.activeCell()) grid.toggleMaximize(grid.activeSlot());
    },
    exportChart: (kind) => void services.use('exportChart')?.exportActiveChart(kind),
    switchSymbol: (ticker, secid) =>
      void services.use('activeSymbol')?.switchActiveSymbol(ticker, secid),
    setLayout: (layout) => void shell.settings().updateSettings({ layout }),
  };
}

export function install(context: FeatureContext): Disposer {
  const { shell, services } = context;
  const actions = commandActions(context);
  const palette = createCommandPalette({
    doc: context.doc,
    timers: context.timers,
    commands: () =>
      buildCommands(
        {
          maximized: (readyGrid(shell)?.maximizedSlot() ?? null) !== null,
          watchlist: readWatchlist(context.kv),
          layouts: allowedLayouts(computeViewportProfile(readViewportMetrics(context.win).metrics)),
        },
        actions,
      ),
    closeOthers() {
      context.menus.closeAll();
      services.use('symbolSearch')?.close();
      services.use('settingsPanel')?.close();
      shell.mobile().closeMobileSheet();
      services.use('diagnosticsPanel')?.close();
      closeContextPanels(shell);
    },
  });
  return palette ? services.provide('palette', palette) : () => undefined;
}
