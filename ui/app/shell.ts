// The frame of the user interface: it runs the start-up sequence, owns the shell's timers
// (clock, polling cycle, market ticker), reacts to settings and viewport changes and to
// unloading. Everything it does to the page goes through `ShellPage`, and every panel of
// a later feature plugs in through `ShellPanels`, so the whole frame runs on fakes too.

import { createBackoffGate } from '../data/backoff';
import type { QuoteSnapshot } from '../data/types';
import { createActiveQuote, QUOTE_BACKOFF_CAP_MS, type ConnectionState } from './activeQuote';
import { createContextTabs, type ContextSidebarView, type ContextTabs } from './contextTabs';
import type { CellParams, GridCell } from './cellContract';
import {
  createGrid,
  type CellView,
  type Grid,
  type GridPanelHooks,
  type GridSurface,
  type OrientationLock,
} from './grid';
import { READY_MARK, type RecordMark } from './marks';
import {
  createMobileSheet,
  type MobileSheet,
  type MobileSheetView,
  type MobileView,
} from './mobileSheet';
import { createPollingCycle } from './pollingCycle';
import { BURST_ANDROID_ORIENTATION, BURST_VIEWPORT } from './resizeBurst';
import { startSplash, type SplashView } from './splash';
import { runStartup, type StartupStepName, type StartupSteps } from './startup';
import type { KeyValueStore } from './state/keyValueStore';
import type { Layout, Settings, SyncFlags } from './state/settings';
import {
  createSettingsStore,
  installSettingsStore,
  type SettingsStore,
} from './state/settingsStore';
import { createWatchlistStore, type WatchlistStore } from './state/watchlistStore';
import { readWorkspaceState, writeWorkspaceState, type WorkspaceRecord } from './state/workspace';
import type { Timers } from './timers';
import { createSecondTicker, type SecondTicker } from '../data/secondTicker';
import { createToast, type ShowToast, type ToastView } from './toast';
import { clockTexts, toolbarModel, type ToolbarModel } from './toolbar';
import {
  allowedLayouts,
  clampLayout,
  computeViewportProfile,
  isMobileMode,
  type ViewportMetrics,
  type ViewportProfile,
} from './viewport';
import { createViewportDebounce } from './viewportWatch';

export const MARKET_TICKER_MS = 15_000;

export interface ToolbarActions {
  choosePeriod(period: string): void;
  chooseLayout(layout: Layout): void;
  setSync(key: keyof SyncFlags, on: boolean): void;
}

/** Everything the shell reads from and writes to the page. */
export interface ShellPage {
  readViewport(): { metrics: ViewportMetrics; coarse: boolean };
  /** Calls back on any viewport change source; returns the function that stops watching. */
  watchViewport(onChange: () => void): () => void;
  /** The Android shell's orientation events, where there are any. */
  watchAndroidOrientation(onChange: () => void): () => void;
  onUnload(handler: () => void): void;
  reducedMotion(): boolean;
  splashView(): SplashView | null;
  toastView(): ToastView;
  mobileSheetView: MobileSheetView;
  contextSidebarView: ContextSidebarView;
  applyAppearance(settings: Settings): void;
  setMacOverlay(): void;
  setTouchLayout(mobile: boolean): void;
  renderClock(time: string, date: string): void;
  setConnection(state: ConnectionState): void;
  renderToolbar(model: ToolbarModel): void;
  /** Wires the shell's own controls: menus' closing, the dock, the toolbar and the layout tab. */
  wireControls(controls: ShellControls): void;
}

export interface ShellControls extends ToolbarActions {
  dock(view: MobileView): void;
  closeMobileSheet(): void;
  showContextTab(tab: string): void;
  /** `layout-toggle`: the layout tab, or back to the watchlist when it is current. */
  toggleLayoutTab(): void;
  toggleSidebar(): void;
}

/**
 * The start-up and refresh steps of panels built later; each does nothing until its panel
 * exists. The grid's hooks are included (see `GridPanelHooks`), except the active quote
 * refresh, which the shell itself does (it drives the connection dot).
 */
export interface ShellPanels extends Omit<GridPanelHooks, 'refreshActiveQuote'> {
  wireExportMenu(): void;
  wirePanels(): void;
  wireUpdates(): void;
  wireDiagnostics(): void;
  initIndicatorPanel(grid: Grid): void;
  refreshIndicatorPanel(): void;
  renderSettingsPanel(): void;
  isSettingsPanelOpen(): boolean;
  openSettingsPanel(): void;
  closeSettingsPanel(): void;
  /** The layout tab's workspace template list, refreshed with the top bar. */
  refreshTemplateList(): void;
  refreshWatchlistQuotes(): unknown;
  evaluateAlerts(): unknown;
  refreshMarketTicker(): unknown;
  wireNetworkDiagnosis(): void;
  quoteArrived(quote: QuoteSnapshot): void;
}

const nothing = (): undefined => undefined;

export const noShellPanels: ShellPanels = {
  renderWatchlist: nothing,
  activeCellChanged: nothing,
  refreshActivePanels: nothing,
  refreshDataWindow: nothing,
  showDataWindowBar: nothing,
  objectsChanged: nothing,
  drawingSelected: nothing,
  closeChromePanels: nothing,
  wireExportMenu: nothing,
  wirePanels: nothing,
  wireUpdates: nothing,
  wireDiagnostics: nothing,
  initIndicatorPanel: nothing,
  refreshIndicatorPanel: nothing,
  renderSettingsPanel: nothing,
  isSettingsPanelOpen: () => false,
  openSettingsPanel: nothing,
  closeSettingsPanel: nothing,
  refreshTemplateList: nothing,
  refreshWatchlistQuotes: nothing,
  evaluateAlerts: nothing,
  refreshMarketTicker: nothing,
  wireNetworkDiagnosis: nothing,
  quoteArrived: nothing,
};

export interface MarketData {
  getQuote(
    secid: string,
    freshnessMs: number,
    options: { priority: 'normal' },
  ): Promise<QuoteSnapshot>;
}

export interface ShellPlatform {
  desktop: boolean;
  android: boolean;
  mac: boolean;
}

export interface ShellDeps<M extends MarketData = MarketData> {
  page: ShellPage;
  timers: Timers;
  /** The window's one once-a-second timer, shared with the cells' countdowns. */
  ticker?: SecondTicker;
  kv: KeyValueStore;
  platform: ShellPlatform;
  recordMark: RecordMark;
  /** The desktop host's `set_traffic_lights` (visible) call. */
  showTrafficLights?: () => void;
  createMarketData(kv: KeyValueStore): M;
  registerChartExtensions(): void;
  createCell(params: CellParams, market: M): GridCell;
  buildCellView(slot: number): CellView;
  gridSurface: GridSurface;
  orientationLock?: OrientationLock | null;
  panels?: Partial<ShellPanels>;
  onStepError?: (step: StartupStepName, error: unknown) => void;
}

export interface Shell {
  start(): void;
  isReady(): boolean;
  grid(): Grid;
  settings(): SettingsStore;
  showToast: ShowToast;
  mobile(): MobileSheet;
  /** The sidebar's tabs; later panels plug their views in with `register`. */
  contextTabs(): ContextTabs;
  watchlist(): WatchlistStore;
  updateViewport(relay?: boolean, forcedResize?: boolean): void;
  refreshToolbar(): void;
  refreshActiveQuote(force?: boolean): Promise<void>;
}

export function createShell<M extends MarketData>(deps: ShellDeps<M>): Shell {
  const { page, timers } = deps;
  const ticker = deps.ticker ?? createSecondTicker(timers);
  const panels: ShellPanels = { ...noShellPanels, ...deps.panels };
  let settings: SettingsStore | null = null;
  let market: M | null = null;
  let watchlist: WatchlistStore | null = null;
  let workspace: WorkspaceRecord | null = null;
  let grid: Grid | null = null;
  let profile: ViewportProfile | null = null;
  let mobileMode = false;
  let ready = false;
  let tickerRunning = false;

  const need = <T>(value: T | null, what: string): T => {
    if (value === null) throw new Error(`${what} is not set up yet`);
    return value;
  };
  const currentSettings = (): Settings => need(settings, 'settings').getSettings();
  const theGrid = (): Grid => need(grid, 'grid');

  const showToast = createToast(() => page.toastView(), timers);

  const mobile = createMobileSheet({
    view: page.mobileSheetView,
    closeSettingsPanel: () => panels.closeSettingsPanel(),
    openSettingsPanel: () => panels.openSettingsPanel(),
    isSettingsPanelOpen: () => panels.isSettingsPanelOpen(),
  });

  const contextTabs = createContextTabs({
    view: page.contextSidebarView,
    kv: deps.kv,
    isMobile: () => mobileMode,
    openMobileSheet: () => mobile.openMobileSheet(),
    closeMobileSheet: () => mobile.closeMobileSheet(),
  });
  contextTabs.register('layout', { shown: () => refreshToolbar() });

  const refreshActiveQuote = createActiveQuote({
    activeSecid: () => grid?.activeCell()?.state.secid || null,
    getQuote: (secid, freshness, options) =>
      need(market, 'market data').getQuote(secid, freshness, options),
    freshnessMs: (force) => (force ? 0 : Math.max(1000, currentSettings().pollMs - 250)),
    onConnection: (state) => page.setConnection(state),
    onQuote: (quote) => panels.quoteArrived(quote),
    backoff: createBackoffGate(
      () => ({ baseMs: currentSettings().pollMs, capMs: QUOTE_BACKOFF_CAP_MS }),
      { now: () => timers.now() },
    ),
  });

  function refreshToolbar(): void {
    if (!grid) return;
    const current = currentSettings();
    page.renderToolbar(
      toolbarModel(grid.activePeriod(), current, allowedLayouts(profile), grid.shownLayout()),
    );
    panels.refreshTemplateList();
  }

  function updateViewport(relay = true, forcedResize = false): void {
    const previous = profile;
    const { metrics, coarse } = page.readViewport();
    profile = computeViewportProfile(metrics);
    const orientationChanged = previous !== null && previous.orientation !== profile.orientation;
    const postureChanged =
      previous !== null &&
      (previous.folded !== profile.folded || previous.compact !== profile.compact);
    const shortSideChanged =
      previous !== null && previous.physicalShortSide !== profile.physicalShortSide;
    mobileMode = isMobileMode(coarse, metrics.width);
    page.setTouchLayout(mobileMode);
    grid?.setProfile(profile);
    if (relay && grid) {
      const wanted = clampLayout(currentSettings().layout, profile);
      if (ready && (postureChanged || grid.shownLayout() !== wanted)) grid.applyLayout();
      else if (
        orientationChanged ||
        shortSideChanged ||
        forcedResize ||
        grid.maximizedSlot() !== null
      )
        grid.resizeBurst(BURST_VIEWPORT);
    }
    refreshToolbar();
    if (panels.isSettingsPanelOpen()) panels.renderSettingsPanel();
    mobile.viewportChanged(mobileMode);
  }

  function onSettingsChanged(next: Settings): void {
    page.applyAppearance(next);
    if (grid && grid.shownLayout() !== clampLayout(next.layout, profile)) grid.applyLayout();
    for (const slot of grid?.slots() ?? []) grid?.cellAt(slot)?.applySettings();
    refreshToolbar();
    panels.refreshIndicatorPanel();
    if (panels.isSettingsPanelOpen()) panels.renderSettingsPanel();
  }

  const showClock = (): void => {
    const { time, date } = clockTexts(timers.now());
    page.renderClock(time, date);
  };

  function refreshMarketTicker(): void {
    if (mobileMode || tickerRunning) return;
    tickerRunning = true;
    void Promise.resolve()
      .then(() => panels.refreshMarketTicker())
      .catch(() => undefined)
      .finally(() => {
        tickerRunning = false;
      });
  }

  const polling = createPollingCycle({
    timers,
    readLiveSettings: () => currentSettings(),
    tasks: () => [
      () => refreshActiveQuote(false),
      () => panels.refreshWatchlistQuotes(),
      () => panels.evaluateAlerts(),
    ],
  });
  const viewportChanged = createViewportDebounce(timers, () => updateViewport(true, true));

  const controls: ShellControls = {
    choosePeriod(period) {
      grid?.activeCell()?.setPeriod(period);
      refreshToolbar();
    },
    chooseLayout: (layout) => void need(settings, 'settings').updateSettings({ layout }),
    setSync: (key, on) => void need(settings, 'settings').updateSettings({ sync: { [key]: on } }),
    dock: (view) => mobile.dock(view),
    closeMobileSheet: () => mobile.closeMobileSheet(),
    showContextTab: (tab) => void contextTabs.showContextTab(tab),
    toggleLayoutTab: () =>
      void contextTabs.showContextTab(contextTabs.current() === 'layout' ? 'watchlist' : 'layout'),
    toggleSidebar: () => contextTabs.toggleCollapsed(),
  };

  const steps: StartupSteps = {
    readSettings() {
      settings = createSettingsStore(deps.kv);
      installSettingsStore(settings);
    },
    createMarketData() {
      market = deps.createMarketData(deps.kv);
    },
    registerChartExtensions: () => deps.registerChartExtensions(),
    readWatchlist() {
      watchlist = createWatchlistStore(deps.kv);
    },
    hostSpecificsAndSplash() {
      if (deps.platform.desktop && deps.platform.mac) page.setMacOverlay();
      startSplash({
        view: page.splashView(),
        reducedMotion: page.reducedMotion(),
        timers,
        recordMark: deps.recordMark,
        ...(deps.platform.desktop && deps.showTrafficLights
          ? { showTrafficLights: deps.showTrafficLights }
          : {}),
      });
      panels.wireExportMenu();
    },
    readWorkspace() {
      workspace = readWorkspaceState(deps.kv);
      profile = computeViewportProfile(page.readViewport().metrics);
      const store = need(settings, 'settings');
      grid = createGrid({
        surface: deps.gridSurface,
        buildView: deps.buildCellView,
        createCell: (params) => deps.createCell(params, need(market, 'market data')),
        workspace,
        saveWorkspace: (record) => writeWorkspaceState(deps.kv, record),
        getSettings: store.getSettings,
        updateSettings: store.updateSettings,
        getWatchlist: () => watchlist?.listWatchlist() ?? [],
        isMobile: () => mobileMode,
        timers,
        refreshToolbar,
        panels: {
          ...panels,
          refreshActiveQuote: (force) => void refreshActiveQuote(force).catch(() => undefined),
          // A maximised cell covers the window: nothing may stay open over it.
          closeChromePanels() {
            panels.closeChromePanels();
            panels.closeSettingsPanel();
            mobile.closeMobileSheet();
          },
        },
        orientationLock: deps.orientationLock ?? null,
        showToast,
      });
      grid.setProfile(profile);
    },
    wireControls() {
      page.wireControls(controls);
      contextTabs.restoreCollapsed();
      panels.wirePanels();
    },
    subscribeSettings() {
      need(settings, 'settings').onSettingsChange(onSettingsChanged);
    },
    applyAppearance: () => page.applyAppearance(currentSettings()),
    updateViewport: () => updateViewport(false),
    layOutGrid: () => theGrid().applyLayout(),
    refreshToolbar,
    showClock,
    wireUpdates: () => panels.wireUpdates(),
    wireDiagnostics: () => panels.wireDiagnostics(),
    initIndicatorPanel: () => panels.initIndicatorPanel(theGrid()),
    markReady() {
      ready = true;
      deps.recordMark(READY_MARK);
    },
    watchViewport() {
      page.watchViewport(viewportChanged);
    },
    watchAndroidOrientation() {
      if (!deps.platform.android) return;
      page.watchAndroidOrientation(() => {
        viewportChanged();
        grid?.resizeBurst(BURST_ANDROID_ORIENTATION);
      });
    },
    startClock() {
      ticker.subscribe(showClock);
    },
    refreshQuotes() {
      void refreshActiveQuote(true).catch(() => undefined);
      void Promise.resolve()
        .then(() => panels.refreshWatchlistQuotes())
        .catch(() => undefined);
    },
    schedulePolling: () => polling.start(),
    startMarketTicker() {
      refreshMarketTicker();
      timers.setInterval(refreshMarketTicker, MARKET_TICKER_MS);
    },
    wireNetworkDiagnosis: () => panels.wireNetworkDiagnosis(),
    registerShutdown() {
      page.onUnload(() => grid?.destroy());
    },
  };

  return {
    start: () =>
      runStartup(
        steps,
        deps.onStepError ??
          ((step, error) => console.error(`[korvane] start-up step ${step} failed`, error)),
      ),
    isReady: () => ready,
    grid: theGrid,
    settings: () => need(settings, 'settings'),
    showToast,
    mobile: () => mobile,
    contextTabs: () => contextTabs,
    watchlist: () => need(watchlist, 'watchlist'),
    updateViewport,
    refreshToolbar,
    refreshActiveQuote,
  };
}
