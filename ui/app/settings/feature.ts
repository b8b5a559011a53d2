// The settings panel and the advanced settings view (refresh interval, data source, update
// and reset). The advanced view is mounted by the diagnostics panel where there is one, and
// by the settings panel otherwise.

import type { Disposer } from '../../base/listeners';
import { disposeAll, type FeatureContext } from '../featureContext';
import { removeProgramKeys } from '../state/keyValueStore';
import { advancedSettingsMounter, type MountAdvancedSettings } from './advancedSettings';
import type { ControlDeps } from './controls';
import { createSettingsPanel, type SettingsPanel } from './settingsPanel';

function controlDeps(context: FeatureContext): ControlDeps {
  const { shell } = context;
  const sources = () => context.market().sources;
  return {
    getSettings: () => shell.settings().getSettings(),
    updateSettings: (patch) => shell.settings().updateSettings(patch),
    getSourceMode: () => sources().getSourceMode(),
    setSourceMode: (mode) => sources().setSourceMode(mode),
    currentSource: () => sources().currentSource(),
  };
}

/** The advanced view's mounter, built on first use from the update feature's controller. */
function advancedMounter(context: FeatureContext, controls: ControlDeps): MountAdvancedSettings {
  const { win, shell, services } = context;
  let mounter: MountAdvancedSettings | null = null;
  return (container) => {
    if (!mounter) {
      const update = services.use('update');
      if (!update) throw new Error('the update check is not installed');
      mounter = advancedSettingsMounter({
        ...controls,
        onSettingsChange: (listener) => shell.settings().onSettingsChange(listener),
        update: update.controller,
        defaultManifestAddress: update.defaultAddress,
        confirm: (question) => win.confirm(question),
        resetAll() {
          removeProgramKeys(context.kv);
          context.sealStore();
          win.location.reload();
        },
      });
    }
    return mounter(container);
  };
}

function wireSettingsPanel(
  context: FeatureContext,
  controls: ControlDeps,
  mountAdvanced: MountAdvancedSettings,
): SettingsPanel | null {
  const { doc, shell, services } = context;
  const panel = doc.getElementById('settings-panel');
  const mask = doc.getElementById('settings-mask');
  if (!panel || !mask) return null;
  const mobile = () => shell.mobile();
  return createSettingsPanel({
    ...controls,
    panel,
    mask,
    toggle: doc.getElementById('settings-btn'),
    closeDiagnostics: () => services.use('diagnosticsPanel')?.close(),
    closeSidePanels() {
      // Leaving the alerts tab closes the alerts panel with it.
      const tabs = shell.contextTabs();
      if (tabs.current() === 'alerts') tabs.showContextTab('watchlist');
    },
    closeMobileSheet: () => mobile().closeMobileSheet(),
    isMobile: () => mobile().state().mobile,
    mobileView: () => mobile().state().view,
    setMobileView: (view) => mobile().setMobileView(view),
    openIndicatorPanel: () => {
      const indicators = services.use('indicatorPanel');
      return indicators ? () => indicators.open() : null;
    },
    openDiagnostics: () => {
      const diagnostics = services.use('diagnosticsPanel');
      return diagnostics ? () => diagnostics.open() : null;
    },
    mountAdvanced,
  });
}

export function install(context: FeatureContext): Disposer {
  const { on, services } = context;
  const controls = controlDeps(context);
  const mount = advancedMounter(context, controls);
  const provided = services.provide('advancedSettings', { mount });
  const panel = wireSettingsPanel(context, controls, mount);
  if (!panel) return provided;
  const renderIfOpen = (): void => {
    if (panel.isOpen()) panel.renderSettings();
  };
  return disposeAll(
    provided,
    services.provide('settingsPanel', {
      open: () => panel.openSettings(),
      close: () => panel.closeSettings(),
      isOpen: () => panel.isOpen(),
    }),
    on('settingsChanged', renderIfOpen),
    on('viewportChanged', renderIfOpen),
  );
}
