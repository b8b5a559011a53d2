// The diagnostics panel as a feature: its samplers, report and automation hook wired once
// the first frame is drawn, its network button once start-up has run, and the advanced
// settings shown inside it.

import type { Disposer } from '../../base/listeners';
import { shellPlatform } from '../../data/androidShell';
import { getRequestStats } from '../../data/request';
import { disposeAll, readyGrid, type FeatureContext } from '../featureContext';
import { readViewportMetrics } from '../page/shellPage';
import type { MountedAdvancedSettings } from '../settings/advancedSettings';
import { getSettings } from '../state/settingsStore';
import { updatePlatform } from '../update/updateCheck';
import { computeViewportProfile } from '../viewport';
import { createPageDiagnostics } from './pageDiagnostics';
import type { SettingsMounts } from './panel';
import { storedUpdateSource } from './shellFacts';

const NO_FEED = { groups: 0, consumers: 0, activeGroups: 0, pendingSnapshots: 0 };

/**
 * The settings module's advanced view comes as one block: the connection controls stay at
 * the top of the panel and the update and local-data sections go to its end.
 */
function advancedSettingsRenderer(context: FeatureContext) {
  let mounted: MountedAdvancedSettings | null = null;
  return (mounts: SettingsMounts): void => {
    const advanced = context.services.use('advancedSettings');
    if (!advanced) return;
    if (!mounted) {
      mounted = advanced.mount(mounts.connection);
      const [connection, ...rest] = [...mounts.connection.children];
      connection?.querySelector('h3')?.remove();
      mounts.update.append(...rest);
    }
    mounted.render();
  };
}

function marketFeedStats(context: FeatureContext) {
  try {
    return context.market().feed.getStats();
  } catch {
    return NO_FEED;
  }
}

export function install(context: FeatureContext): Disposer {
  const { doc, win, shell, services } = context;
  const diagnostics = createPageDiagnostics(win, context.hostInvoke, context.timers, {
    grid: () => readyGrid(shell),
    gridElement: () => context.gridElement,
    profile: () => computeViewportProfile(readViewportMetrics(win).metrics),
    requestedLayout: () => getSettings().layout,
    feedStats: () => marketFeedStats(context),
    alertCount: () => services.use('alerts')?.count() ?? 0,
    requestStats: getRequestStats,
    updatePlatform: () =>
      updatePlatform({ androidShell: context.androidShell, navigator: win.navigator }),
    updateSource: () => storedUpdateSource(context.kv),
    shellPlatform: shellPlatform(),
    showToast: (text) => shell.showToast(text),
    closeOtherPanels() {
      services.use('settingsPanel')?.close();
      shell.mobile().closeMobileSheet();
      context.menus.closeAll();
    },
    renderSettings: advancedSettingsRenderer(context),
    isMobile: () => doc.getElementById('app-shell')?.classList.contains('touch-layout') ?? false,
    setMobileChart: () => shell.mobile().setMobileView('chart'),
  });
  const { panel } = diagnostics;
  return disposeAll(
    services.provide('diagnosticsPanel', panel),
    context.on('firstFrame', diagnostics.wire),
    context.on('running', diagnostics.wireNetworkButton),
    context.on('cellMaximized', () => panel.close()),
  );
}
