// The settings panel, the advanced settings, the update check and the workspace templates
// wired onto the page and the shell. The program's entry hands this the page, the store and
// the market services; what other panels offer (the indicator panel, the diagnostics panel)
// plugs in through the two openers once those panels exist.

import { appVersion } from '../../data/buildConfig';
import type { HostInvoke } from '../../data/hostBridge';
import type { RequestJson } from '../../data/request';
import type { SourceSelection } from '../../data/source';
import type { Shell, ShellPanels } from '../shell';
import { removeProgramKeys, type EnumerableKeyValueStore } from '../state/keyValueStore';
import type { Timers } from '../../base/timers';
import { applyTemplate, snapshotWorkspace } from '../templates/applyTemplate';
import { wireTemplateSection } from '../templates/templateSection';
import { openDownload } from '../update/openDownload';
import {
  createUpdateSourceStore,
  defaultManifestUrl,
  fetchUpdateManifest,
  updatePlatform,
} from '../update/updateCheck';
import { createUpdateController } from '../update/updateController';
import { wireUpdateBanner } from '../update/updateView';
import { advancedSettingsMounter, type MountAdvancedSettings } from './advancedSettings';
import type { ControlDeps } from './controls';
import { createSettingsPanel, type SettingsPanel } from './settingsPanel';

export interface SettingsFeatureDeps {
  doc: Document;
  win: Window;
  kv: EnumerableKeyValueStore;
  /** Stops every later write to the store (between the reset and the reload). */
  sealStore(): void;
  timers: Timers;
  shell(): Shell;
  sources(): SourceSelection;
  requestJson: RequestJson;
  hostInvoke: HostInvoke | null;
  androidShell: boolean;
}

export interface PanelOpener {
  open(): void;
  close(): void;
}

export interface SettingsFeature {
  panels: Partial<ShellPanels>;
  /**
   * The refresh interval, data source, update and reset controls as one view: mount it into
   * a container; the returned function takes it out again and its `render` re-reads every
   * value (call it when the panel holding the view opens). The diagnostics panel mounts it;
   * until `setDiagnosticsPanel` is called the settings panel shows it itself.
   */
  mountAdvancedSettings: MountAdvancedSettings;
  setDiagnosticsPanel(panel: PanelOpener): void;
  setIndicatorPanelOpener(open: () => void): void;
}

/** The update check with its stored source, for this platform. */
function createUpdate(deps: SettingsFeatureDeps) {
  const { win, kv } = deps;
  const defaultAddress = defaultManifestUrl();
  const sourceStore = createUpdateSourceStore(kv, defaultAddress);
  const platform = updatePlatform({ androidShell: deps.androidShell, navigator: win.navigator });
  const update = createUpdateController({
    currentVersion: appVersion,
    platform,
    timers: deps.timers,
    updateSource: sourceStore.updateSource,
    saveUpdateSource: sourceStore.saveUpdateSource,
    fetchManifest: (source) =>
      fetchUpdateManifest(
        { requestJson: deps.requestJson, platform, currentVersion: appVersion },
        source,
      ),
    openDownload: (address) =>
      openDownload(address, {
        hostInvoke: deps.hostInvoke,
        androidShell: deps.androidShell,
        window: win,
      }),
  });
  return { update, defaultAddress };
}

/** The workspace templates section; its list refresher, or nothing without the section. */
function wireTemplates(
  deps: SettingsFeatureDeps,
  confirm: (question: string) => boolean,
): ((id?: string) => void) | null {
  const container = deps.doc.getElementById('template-list');
  if (!container) return null;
  const shell = deps.shell();
  const workspace = () => ({
    grid: shell.grid(),
    getSettings: shell.settings().getSettings,
    updateSettings: shell.settings().updateSettings,
    refreshToolbar: shell.refreshToolbar,
    showToast: shell.showToast,
  });
  const section = wireTemplateSection(container, {
    kv: deps.kv,
    clock: { now: deps.timers.now, random: Math.random },
    snapshot: () => snapshotWorkspace(workspace()),
    apply: (template) => applyTemplate(workspace(), template),
    showToast: shell.showToast,
    confirm,
  });
  return section.refreshTemplateList;
}

export function createSettingsFeature(deps: SettingsFeatureDeps): SettingsFeature {
  const { doc, win, kv } = deps;
  let diagnostics: PanelOpener | null = null;
  let openIndicators: (() => void) | null = null;
  let settingsPanel: SettingsPanel | null = null;
  let refreshTemplates: (id?: string) => void = () => undefined;

  const { update, defaultAddress } = createUpdate(deps);

  const controls: ControlDeps = {
    getSettings: () => deps.shell().settings().getSettings(),
    updateSettings: (patch) => deps.shell().settings().updateSettings(patch),
    getSourceMode: () => deps.sources().getSourceMode(),
    setSourceMode: (mode) => deps.sources().setSourceMode(mode),
    currentSource: () => deps.sources().currentSource(),
  };
  const confirm = (question: string): boolean => win.confirm(question);

  const mountAdvancedSettings = advancedSettingsMounter({
    ...controls,
    onSettingsChange: (listener) => deps.shell().settings().onSettingsChange(listener),
    update,
    defaultManifestAddress: defaultAddress,
    confirm,
    resetAll() {
      removeProgramKeys(kv);
      deps.sealStore();
      win.location.reload();
    },
  });

  function wireSettingsPanel(): void {
    const panel = doc.getElementById('settings-panel');
    const mask = doc.getElementById('settings-mask');
    if (!panel || !mask) return;
    const mobile = () => deps.shell().mobile();
    settingsPanel = createSettingsPanel({
      ...controls,
      panel,
      mask,
      toggle: doc.getElementById('settings-btn'),
      closeDiagnostics: () => diagnostics?.close(),
      closeSidePanels() {
        // Leaving the alerts tab closes the alerts panel with it.
        const tabs = deps.shell().contextTabs();
        if (tabs.current() === 'alerts') tabs.showContextTab('watchlist');
      },
      closeMobileSheet: () => mobile().closeMobileSheet(),
      isMobile: () => mobile().state().mobile,
      mobileView: () => mobile().state().view,
      setMobileView: (view) => mobile().setMobileView(view),
      openIndicatorPanel: () => openIndicators,
      openDiagnostics: () => diagnostics?.open ?? null,
      mountAdvanced: mountAdvancedSettings,
    });
  }

  return {
    panels: {
      wirePanels() {
        wireSettingsPanel();
        const refreshList = wireTemplates(deps, confirm);
        if (refreshList) refreshTemplates = refreshList;
      },
      wireUpdates() {
        const banner = doc.getElementById('update-banner');
        if (banner) wireUpdateBanner(banner, update);
        update.start();
      },
      renderSettingsPanel: () => settingsPanel?.renderSettings(),
      isSettingsPanelOpen: () => settingsPanel?.isOpen() ?? false,
      openSettingsPanel: () => settingsPanel?.openSettings(),
      closeSettingsPanel: () => settingsPanel?.closeSettings(),
      refreshTemplateList: () => refreshTemplates(),
    },
    mountAdvancedSettings,
    setDiagnosticsPanel(panel) {
      diagnostics = panel;
    },
    setIndicatorPanelOpener(open) {
      openIndicators = open;
    },
  };
}
