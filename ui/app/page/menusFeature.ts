// The drop-down menus of the window's chrome close when a maximised cell covers the window.

import type { Disposer } from '../../base/listeners';
import type { FeatureContext } from '../featureContext';

export function install(context: FeatureContext): Disposer {
  return context.on('cellMaximized', () => context.menus.closeAll());
}
