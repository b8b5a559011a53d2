// The shell's start-up steps, in the order `runStartup` takes them: each sets up one part
// of the shell's state or wires one source of events.

import type { ContextTabs } from './contextTabs';
import { createGrid, type Grid } from './grid';
import { READY_MARK } from './marks';
import type { MobileSheet } from './mobileSheet';
import { BURST_ANDROID_ORIENTATION } from './resizeBurst';
import type { Disposer } from '../base/listeners';
import type { MarketData, Shell, ShellControls, ShellDeps } from './shellContract';
import type { ShellEvents } from './shellEvents';
import { startSplash } from './splash';
import type { StartupSteps } from './startup';
import type { Settings } from './state/settings';
import {
  createSettingsStore,
  installSettingsStore,
  type SettingsStore,
} from './state/settingsStore';
import { createWatchlistStore, type WatchlistStore } from './state/watchlistStore';
import { readWorkspaceState, writeWorkspaceState, type WorkspaceRecord } from './state/workspace';
import type { ShowToast } from './toast';
import { computeViewportProfile, type ViewportProfile } from './viewport';
import type { SecondTicker } from '../data/secondTicker';

/** What the start-up steps set up, each null until its step has run, and the viewport's mode. */
export interface ShellState<M> {
  settings: SettingsStore | null;
  market: M | null;
  watchlist: WatchlistStore | null;
  grid: Grid | null;
  profile: ViewportProfile | null;
  mobileMode: boolean;
  ready: boolean;
}

export const need = <T>(value: T | null, what: string): T => {
  if (value === null) throw new Error(`${what} is not set up yet`);
  return value;
};

/** The shell's parts that its steps set up, wire or start. */
export interface ShellParts<M extends MarketData> {
  deps: ShellDeps<M>;
  state: ShellState<M>;
  events: ShellEvents;
  ticker: SecondTicker;
  mobile: MobileSheet;
  contextTabs: ContextTabs;
  controls: ShellControls;
  showToast: ShowToast;
  refreshActiveQuote: Shell['refreshActiveQuote'];
  refreshToolbar(): void;
  updateViewport(relay?: boolean): void;
  onSettingsChanged(next: Settings): void;
  showClock(): void;
  /** The debounced viewport change. */
  viewportChanged(): void;
  startPolling(): void;
  /** Installs the features in order; returns their disposers. */
  installFeatures(): Disposer[];
}

function createShellGrid<M extends MarketData>(
  parts: ShellParts<M>,
  workspace: WorkspaceRecord,
): Grid {
  const { deps, state, events } = parts;
  const store = need(state.settings, 'settings');
  return createGrid({
    surface: deps.gridSurface,
    buildView: deps.buildCellView,
    createCell: (params) => deps.createCell(params, need(state.market, 'market data')),
    workspace,
    saveWorkspace: (record) => writeWorkspaceState(deps.kv, record),
    getSettings: store.getSettings,
    updateSettings: store.updateSettings,
    getWatchlist: () => state.watchlist?.listWatchlist() ?? [],
    isMobile: () => state.mobileMode,
    timers: deps.timers,
    refreshToolbar: parts.refreshToolbar,
    publish: events.publish,
    orientationLock: deps.orientationLock ?? null,
    showToast: parts.showToast,
  });
}

/** Reading the stores, the splash and the grid: up to the first drawn frame. */
function setUpSteps<M extends MarketData>(parts: ShellParts<M>) {
  const { deps, state } = parts;
  const { page } = deps;

  return {
    readSettings() {
      state.settings = createSettingsStore(deps.kv);
      installSettingsStore(state.settings);
    },
    createMarketData() {
      state.market = deps.createMarketData(deps.kv);
    },
    registerChartExtensions: () => deps.registerChartExtensions(),
    readWatchlist() {
      state.watchlist = createWatchlistStore(deps.kv);
    },
    hostSpecificsAndSplash() {
      if (deps.platform.desktop && deps.platform.mac) page.setMacOverlay();
      startSplash({
        view: page.splashView(),
        reducedMotion: page.reducedMotion(),
        timers: deps.timers,
        recordMark: deps.recordMark,
        ...(deps.platform.desktop && deps.showTrafficLights
          ? { showTrafficLights: deps.showTrafficLights }
          : {}),
      });
    },
    readWorkspace() {
      const workspace = readWorkspaceState(deps.kv);
      state.profile = computeViewportProfile(page.readViewport().metrics);
      state.grid = createShellGrid(parts, workspace);
      state.grid.setProfile(state.profile);
    },
    wireControls() {
      page.wireControls(parts.controls);
      parts.contextTabs.restoreCollapsed();
    },
    installFeatures() {
      const disposers = parts.installFeatures();
      deps.page.onUnload(() => {
        for (const dispose of disposers) dispose();
      });
    },
    subscribeSettings() {
      need(state.settings, 'settings').onSettingsChange(parts.onSettingsChanged);
    },
    applyAppearance: () => page.applyAppearance(need(state.settings, 'settings').getSettings()),
    updateViewport: () => parts.updateViewport(false),
    layOutGrid: () => need(state.grid, 'grid').applyLayout(),
    refreshToolbar: parts.refreshToolbar,
    showClock: parts.showClock,
  } satisfies Partial<StartupSteps>;
}

/** From the first frame on: the later panels, the watchers, the clock and the refreshes. */
function runningSteps<M extends MarketData>(parts: ShellParts<M>) {
  const { deps, state, events } = parts;
  return {
    firstFrameShown: () => events.publish({ type: 'firstFrame' }),
    markReady() {
      state.ready = true;
      deps.recordMark(READY_MARK);
    },
    watchViewport() {
      deps.page.watchViewport(parts.viewportChanged);
    },
    watchAndroidOrientation() {
      if (!deps.platform.android) return;
      deps.page.watchAndroidOrientation(() => {
        parts.viewportChanged();
        state.grid?.resizeBurst(BURST_ANDROID_ORIENTATION);
      });
    },
    startClock() {
      parts.ticker.subscribe(parts.showClock);
    },
    refreshQuotes() {
      void parts.refreshActiveQuote(true).catch(() => undefined);
      events.publish({ type: 'quotesDue' });
    },
    schedulePolling: () => parts.startPolling(),
    startFeatures: () => events.publish({ type: 'running' }),
    registerShutdown() {
      deps.page.onUnload(() => state.grid?.destroy());
    },
  } satisfies Partial<StartupSteps>;
}

export function shellStartupSteps<M extends MarketData>(parts: ShellParts<M>): StartupSteps {
  return { ...setUpSteps(parts), ...runningSteps(parts) };
}
