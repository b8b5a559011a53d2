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
  type CellView,
  type Grid,
  type GridPanelHooks,
  type GridSurface,
  type OrientationLock,
} from './grid';
import type { RecordMark } from './marks';
import {
  createMobileSheet,
  type MobileSheet,
  type MobileSheetView,
  type MobileView,
} from './mobileSheet';
import { createPollingCycle } from './pollingCycle';
import { BURST_VIEWPORT } from './resizeBurst';
import type { SplashView } from './splash';
import { runStartup, type StartupStepName } from './startup';
import type { KeyValueStore } from './state/keyValueStore';
import type { Layout, Settings, SyncFlags } from './state/settings';
import type { SettingsStore } from './state/settingsStore';
import type { WatchlistStore } from './state/watchlistStore';
import type { Timers } from '../base/timers';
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
import { need, shellStartupSteps, type ShellParts, type ShellState } from './shellSteps';

export { MARKET_TICKER_MS } from './shellSteps';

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

/** Whether a new viewport profile turned, folded or changed the screen since the last one. */
function profileShift(previous: ViewportProfile | null, next: ViewportProfile) {
  if (previous === null) return { orientation: false, posture: false, shortSide: false };
  return {
    orientation: previous.orientation !== next.orientation,
    posture: previous.folded !== next.folded || previous.compact !== next.compact,
    shortSide: previous.physicalShortSide !== next.physicalShortSide,
  };
}

function createShellActiveQuote<M extends MarketData>(
  deps: ShellDeps<M>,
  state: ShellState<M>,
  panels: ShellPanels,
): Shell['refreshActiveQuote'] {
  const pollMs = (): number => need(state.settings, 'settings').getSettings().pollMs;
  return createActiveQuote({
    activeSecid: () => state.grid?.activeCell()?.state.secid || null,
    getQuote: (secid, freshness, options) =>
      need(state.market, 'market data').getQuote(secid, freshness, options),
    freshnessMs: (force) => (force ? 0 : Math.max(1000, pollMs() - 250)),
    onConnection: (connection) => deps.page.setConnection(connection),
    onQuote: (quote) => panels.quoteArrived(quote),
    backoff: createBackoffGate(() => ({ baseMs: pollMs(), capMs: QUOTE_BACKOFF_CAP_MS }), {
      now: () => deps.timers.now(),
    }),
  });
}

function shellControls<M extends MarketData>(
  state: ShellState<M>,
  parts: Pick<ShellParts<M>, 'mobile' | 'contextTabs' | 'refreshToolbar'>,
): ShellControls {
  const { mobile, contextTabs } = parts;
  const store = (): SettingsStore => need(state.settings, 'settings');
  return {
    choosePeriod(period) {
      state.grid?.activeCell()?.setPeriod(period);
      parts.refreshToolbar();
    },
    chooseLayout: (layout) => void store().updateSettings({ layout }),
    setSync: (key, on) => void store().updateSettings({ sync: { [key]: on } }),
    dock: (view) => mobile.dock(view),
    closeMobileSheet: () => mobile.closeMobileSheet(),
    showContextTab: (tab) => void contextTabs.showContextTab(tab),
    toggleLayoutTab: () =>
      void contextTabs.showContextTab(contextTabs.current() === 'layout' ? 'watchlist' : 'layout'),
    toggleSidebar: () => contextTabs.toggleCollapsed(),
  };
}

/** The market ticker's refresh; one at a time, and none in the mobile presentation. */
function createMarketTickerRefresh(state: ShellState<unknown>, panels: ShellPanels) {
  let running = false;
  return (): void => {
    if (state.mobileMode || running) return;
    running = true;
    void Promise.resolve()
      .then(() => panels.refreshMarketTicker())
      .catch(() => undefined)
      .finally(() => {
        running = false;
      });
  };
}

/** The mobile side sheet and the sidebar's tabs, which open and close each other. */
function createShellSheets<M extends MarketData>(
  deps: ShellDeps<M>,
  state: ShellState<M>,
  panels: ShellPanels,
) {
  const mobile = createMobileSheet({
    view: deps.page.mobileSheetView,
    closeSettingsPanel: () => panels.closeSettingsPanel(),
    openSettingsPanel: () => panels.openSettingsPanel(),
    isSettingsPanelOpen: () => panels.isSettingsPanelOpen(),
  });
  const contextTabs = createContextTabs({
    view: deps.page.contextSidebarView,
    kv: deps.kv,
    isMobile: () => state.mobileMode,
    openMobileSheet: () => mobile.openMobileSheet(),
    closeMobileSheet: () => mobile.closeMobileSheet(),
  });
  return { mobile, contextTabs };
}

/** What following the viewport and the settings reaches. */
type ShellFrame<M extends MarketData> = Pick<
  ShellParts<M>,
  'deps' | 'state' | 'panels' | 'mobile' | 'refreshToolbar'
>;

function applyViewport<M extends MarketData>(
  frame: ShellFrame<M>,
  relay: boolean,
  forcedResize: boolean,
): void {
  const { deps, state, panels } = frame;
  const previous = state.profile;
  const { metrics, coarse } = deps.page.readViewport();
  const profile = computeViewportProfile(metrics);
  state.profile = profile;
  const shift = profileShift(previous, profile);
  state.mobileMode = isMobileMode(coarse, metrics.width);
  deps.page.setTouchLayout(state.mobileMode);
  const { grid } = state;
  grid?.setProfile(profile);
  if (relay && grid) {
    const wanted = clampLayout(need(state.settings, 'settings').getSettings().layout, profile);
    if (state.ready && (shift.posture || grid.shownLayout() !== wanted)) grid.applyLayout();
    else if (shift.orientation || shift.shortSide || forcedResize || grid.maximizedSlot() !== null)
      grid.resizeBurst(BURST_VIEWPORT);
  }
  frame.refreshToolbar();
  if (panels.isSettingsPanelOpen()) panels.renderSettingsPanel();
  frame.mobile.viewportChanged(state.mobileMode);
}

function applySettings<M extends MarketData>(frame: ShellFrame<M>, next: Settings): void {
  const { grid, profile } = frame.state;
  frame.deps.page.applyAppearance(next);
  if (grid && grid.shownLayout() !== clampLayout(next.layout, profile)) grid.applyLayout();
  for (const slot of grid?.slots() ?? []) grid?.cellAt(slot)?.applySettings();
  frame.refreshToolbar();
  frame.panels.refreshIndicatorPanel();
  if (frame.panels.isSettingsPanelOpen()) frame.panels.renderSettingsPanel();
}

export function createShell<M extends MarketData>(deps: ShellDeps<M>): Shell {
  const { page, timers } = deps;
  const ticker = deps.ticker ?? createSecondTicker(timers);
  const panels: ShellPanels = { ...noShellPanels, ...deps.panels };
  const state: ShellState<M> = {
    settings: null,
    market: null,
    watchlist: null,
    grid: null,
    profile: null,
    mobileMode: false,
    ready: false,
  };
  const currentSettings = (): Settings => need(state.settings, 'settings').getSettings();
  const showToast = createToast(() => page.toastView(), timers);

  const { mobile, contextTabs } = createShellSheets(deps, state, panels);
  contextTabs.register('layout', { shown: () => refreshToolbar() });

  const refreshActiveQuote = createShellActiveQuote(deps, state, panels);

  function refreshToolbar(): void {
    const { grid, profile } = state;
    if (!grid) return;
    const current = currentSettings();
    page.renderToolbar(
      toolbarModel(grid.activePeriod(), current, allowedLayouts(profile), grid.shownLayout()),
    );
    panels.refreshTemplateList();
  }

  const frame = { deps, state, panels, mobile, refreshToolbar };
  const updateViewport = (relay = true, forcedResize = false): void =>
    applyViewport(frame, relay, forcedResize);

  const polling = createPollingCycle({
    timers,
    readLiveSettings: () => currentSettings(),
    tasks: () => [
      () => refreshActiveQuote(false),
      () => panels.refreshWatchlistQuotes(),
      () => panels.evaluateAlerts(),
    ],
  });

  const steps = shellStartupSteps({
    deps,
    state,
    panels,
    ticker,
    mobile,
    contextTabs,
    controls: shellControls(state, { mobile, contextTabs, refreshToolbar }),
    showToast,
    refreshActiveQuote,
    refreshToolbar,
    updateViewport,
    onSettingsChanged: (next) => applySettings(frame, next),
    showClock() {
      const { time, date } = clockTexts(timers.now());
      page.renderClock(time, date);
    },
    viewportChanged: createViewportDebounce(timers, () => updateViewport(true, true)),
    startPolling: () => polling.start(),
    refreshMarketTicker: createMarketTickerRefresh(state, panels),
  });

  return {
    start: () =>
      runStartup(
        steps,
        deps.onStepError ??
          ((step, error) => console.error(`[korvane] start-up step ${step} failed`, error)),
      ),
    isReady: () => state.ready,
    grid: () => need(state.grid, 'grid'),
    settings: () => need(state.settings, 'settings'),
    showToast,
    mobile: () => mobile,
    contextTabs: () => contextTabs,
    watchlist: () => need(state.watchlist, 'watchlist'),
    updateViewport,
    refreshToolbar,
    refreshActiveQuote,
  };
}
