// The symbol search dialog, opened from the top bar's symbol field and by typing at the page;
// a chosen security goes to the active cell and to the recent list.

import type { Disposer } from '../../base/listeners';
import { closeContextPanels, type FeatureContext } from '../featureContext';
import { createSymbolSearchDialog } from './symbolSearchDialog';

export function install(context: FeatureContext): Disposer {
  const { shell, services, securities } = context;
  const dialog = createSymbolSearchDialog({
    doc: context.doc,
    timers: context.timers,
    listRecentSymbols: securities.listRecentSymbols,
    searchSecurities: securities.searchSecurities,
    closeOthers() {
      context.menus.closeAll();
      services.use('palette')?.close();
      services.use('settingsPanel')?.close();
      closeContextPanels(shell);
    },
    choose(security) {
      securities.recent.remember(security);
      void services.use('activeSymbol')?.switchActiveSymbol(security.ticker, security.secid);
    },
  });
  return dialog ? services.provide('symbolSearch', dialog) : () => undefined;
}
