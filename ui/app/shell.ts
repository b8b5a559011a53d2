// The frame of the user interface: it runs the start-up sequence, owns the shell's timers
// (clock, polling cycle, market ticker), reacts to settings and viewport changes and to
// unloading. Everything it does to the page goes through `ShellPage`, and every panel of
// a later feature plugs in through `ShellPanels`, so the whole frame runs on fakes too.

import { createBackoffGate } from '../data/backoff';
import { createActiveQuote, QUOTE_BACKOFF_CAP_MS } from './activeQuote';
import { createContextTabs } from './contextTabs';
import { createMobileSheet } from './mobileSheet';
import { createPollingCycle } from './pollingCycle';
import { BURST_VIEWPORT } from './resizeBurst';
import { runStartup } from './startup';
import type { Settings } from './state/settings';
import type { SettingsStore } from './state/settingsStore';
import { createSecondTicker } from '../data/secondTicker';
import { createToast } from './toast';
import { clockTexts, toolbarModel } from './toolbar';
import {
  allowedLayouts,
  clampLayout,
  computeViewportProfile,
  isMobileMode,
  type ViewportProfile,
} from './viewport';
import { createViewportDebounce } from './viewportWatch';
import { need, shellStartupSteps, type ShellParts, type ShellState } from './shellSteps';

import type { MarketData, Shell, ShellControls, ShellDeps, ShellPanels } from './shellContract';

export { MARKET_TICKER_MS } from './shellSteps';
export type {
  MarketData,
  Shell,
  ShellControls,
  ShellDeps,
  ShellPage,
  ShellPanels,
  ShellPlatform,
  ToolbarActions,
} from './shellContract';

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
