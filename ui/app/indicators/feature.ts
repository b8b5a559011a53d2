// The indicator panel as a feature: opened from the top bar, the settings panel, the
// palette and the F key; it shows the active cell's set once the first frame is drawn and
// follows the active cell and the settings.

import type { Disposer } from '../../base/listeners';
import { disposeAll, type FeatureContext } from '../featureContext';
import { getSettings } from '../state/settingsStore';
import { activeCellScope, createIndicatorPanel } from './indicatorPanel';

export function install(context: FeatureContext): Disposer {
  const { shell, services, on } = context;
  const panel = createIndicatorPanel({
    doc: context.doc,
    win: context.win,
    timers: context.timers,
    getGlobalSet: () => getSettings().indicators,
    setGlobalSet: (indicators) => void shell.settings().updateSettings({ indicators }),
    closeOthers() {
      context.menus.closeAll();
      services.use('palette')?.close();
      services.use('symbolSearch')?.close();
      shell.mobile().closeMobileSheet();
    },
  });
  const refresh = (): void => panel.refresh();
  return disposeAll(
    services.provide('indicatorPanel', panel),
    on('firstFrame', () => panel.setWindowScope(activeCellScope(shell.grid()))),
    on('activeCellChanged', refresh),
    on('cellsChanged', ({ active, change }) => {
      if (active && change !== 'period') refresh();
    }),
    on('settingsChanged', refresh),
  );
}
