// The drawing pieces around the grid as a feature: the drawing rail and tool menu, the
// objects tab and the property inspector, following the active cell's drawings.

import type { Disposer } from '../../base/listeners';
import { disposeAll, type FeatureContext } from '../featureContext';
import { createDrawingPanels } from './drawingPanels';

export function install(context: FeatureContext): Disposer {
  const { shell, on, services } = context;
  const drawings = createDrawingPanels({
    doc: context.doc,
    grid: () => shell.grid(),
    contextTabs: () => shell.contextTabs(),
    showToast: (text) => shell.showToast(text),
    registerMenu: context.menus.registerMenu,
    closeSettingsPanel: () => services.use('settingsPanel')?.close(),
    confirm: (text) => context.win.confirm(text),
  });
  drawings.wire();
  return disposeAll(
    services.provide('drawings', {
      inspector: drawings.inspector,
      objects: drawings.objects,
      deleteSelected: drawings.deleteSelected,
      undo: drawings.undo,
      redo: drawings.redo,
    }),
    on('objectsChanged', () => drawings.objectsChanged()),
    on('drawingSelected', ({ drawing }) => drawings.drawingSelected(drawing)),
    on('activeCellChanged', () => drawings.activeCellChanged()),
    on('cellsChanged', ({ active, change }) => {
      if (active && change !== 'period') drawings.refreshObjects();
    }),
  );
}
