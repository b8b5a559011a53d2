// The window's keyboard shortcuts, acting on whichever features are installed.

import type { Disposer } from '../../base/listeners';
import { readyGrid, type FeatureContext } from '../featureContext';
import type { Closable } from '../services';
import { wireKeyboard } from './keyboardWiring';

const nothingOpen: Closable = { isOpen: () => false, close: () => undefined };

export function install(context: FeatureContext): Disposer {
  const { shell, services } = context;
  const contextTabs = () => shell.contextTabs();
  return wireKeyboard({
    doc: context.doc,
    togglePalette: () => services.use('palette')?.toggle(),
    closeMenus: context.menus.closeAll,
    escapeTargets: () => {
      const drawings = services.use('drawings');
      return {
        palette: services.use('palette') ?? nothingOpen,
        symbolSearch: services.use('symbolSearch') ?? nothingOpen,
        drawingInspector: drawings?.inspector ?? nothingOpen,
        indicatorPanel: services.use('indicatorPanel') ?? nothingOpen,
        diagnostics: services.use('diagnosticsPanel') ?? nothingOpen,
        settings: services.use('settingsPanel') ?? nothingOpen,
        objects: drawings?.objects ?? nothingOpen,
        alerts: {
          isOpen: () => contextTabs().current() === 'alerts',
          close: () => void contextTabs().showContextTab('watchlist'),
        },
        maximizedCell: {
          isOpen: () => (readyGrid(shell)?.maximizedSlot() ?? null) !== null,
          close() {
            const slot = readyGrid(shell)?.maximizedSlot() ?? null;
            if (slot !== null) readyGrid(shell)?.toggleMaximize(slot);
          },
        },
      };
    },
    deleteDrawing: () => services.use('drawings')?.deleteSelected() ?? false,
    undoDrawing: () => services.use('drawings')?.undo(),
    redoDrawing: () => services.use('drawings')?.redo(),
    openIndicators: () => services.use('indicatorPanel')?.open(),
    openSearch: (text) => services.use('symbolSearch')?.openTyped(text),
  });
}
