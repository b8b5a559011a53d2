// The frame of the user interface: it runs the start-up sequence, owns the shell's timers
// (clock, polling cycle), reacts to settings and viewport changes and to unloading.
// Everything it does to the page goes through `ShellPage`, and every feature plugs in by
// subscribing to its events (`ShellEvents`), so the whole frame runs on fakes too.

import type { Disposer } from '../base/listeners';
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

import type { InstallFeature, MarketData, Shell, ShellControls, ShellDeps } from './shellContract';
import { createServices, type Services } from './services';
import { createShellEvents, type ShellEvents } from './shellEvents';
import type { CycleTask } from './pollingCycle';

export type {
  InstallFeature,
  MarketData,
  Shell,
  ShellControls,
  ShellDeps,
  ShellPage,
  ShellPlatform,
  ToolbarActions,
} from './shellContract';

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
  events: ShellEvents,
): Shell['refreshActiveQuote'] {
  const pollMs = (): number => need(state.settings, 'settings').getSettings().pollMs;
  return createActiveQuote({
    activeSecid: () => state.grid?.activeCell()?.state.secid || null,
    getQuote: (secid, freshness, options) =>
      need(state.market, 'market data').getQuote(secid, freshness, options),
    freshnessMs: (force) => (force ? 0 : Math.max(1000, pollMs() - 250)),
    onConnection: (connection) => deps.page.setConnection(connection),
    onQuote: (quote) => events.publish({ type: 'quoteArrived', quote }),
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

/** The mobile side sheet and the sidebar's tabs, which open and close each other. */
function createShellSheets<M extends MarketData>(
  deps: ShellDeps<M>,
  state: ShellState<M>,
  services: Services,
) {
  const mobile = createMobileSheet({
    view: deps.page.mobileSheetView,
    closeSettingsPanel: () => services.use('settingsPanel')?.close(),
    openSettingsPanel: () => services.use('settingsPanel')?.open(),
    isSettingsPanelOpen: () => services.use('settingsPanel')?.isOpen() ?? false,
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
  'deps' | 'state' | 'events' | 'mobile' | 'refreshToolbar'
>;

function applyViewport<M extends MarketData>(
  frame: ShellFrame<M>,
  relay: boolean,
  forcedResize: boolean,
): void {
  const { deps, state } = frame;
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
  frame.events.publish({ type: 'viewportChanged', mobile: state.mobileMode });
  frame.mobile.viewportChanged(state.mobileMode);
}

function applySettings<M extends MarketData>(frame: ShellFrame<M>, next: Settings): void {
  const { grid, profile } = frame.state;
  frame.deps.page.applyAppearance(next);
  if (grid && grid.shownLayout() !== clampLayout(next.layout, profile)) grid.applyLayout();
  for (const slot of grid?.slots() ?? []) grid?.cellAt(slot)?.applySettings();
  frame.refreshToolbar();
  frame.events.publish({ type: 'settingsChanged', settings: next });
}

/** The polling cycle's work: the active quote first, then whatever the features hand in. */
function cycleTasks(events: ShellEvents, refreshActiveQuote: Shell['refreshActiveQuote']) {
  return (): CycleTask[] => {
    const activeQuote = refreshActiveQuote(false);
    const tasks: CycleTask[] = [() => activeQuote];
    events.publish({ type: 'cycle', wait: (work) => tasks.push(() => work) });
    return tasks;
  };
}

/**
 * What the shell itself does when the grid reports: the quote follows the active cell, and a
 * maximised cell closes the side sheet and the settings panel it opens and closes.
 */
function followGrid(
  events: ShellEvents,
  refreshActiveQuote: Shell['refreshActiveQuote'],
  sheets: { mobile: { closeMobileSheet(): void }; services: Services },
): void {
  events.on('cellsChanged', ({ active, change }) => {
    if (active && change !== 'period') void refreshActiveQuote(true).catch(() => undefined);
  });
  events.on('cellMaximized', () => {
    sheets.services.use('settingsPanel')?.close();
    sheets.mobile.closeMobileSheet();
  });
}

export function createShell<M extends MarketData>(deps: ShellDeps<M>): Shell {
  const { page, timers } = deps;
  const ticker = deps.ticker ?? createSecondTicker(timers);
  const events = createShellEvents();
  const services = createServices();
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

  const { mobile, contextTabs } = createShellSheets(deps, state, services);
  contextTabs.register('layout', { shown: () => refreshToolbar() });

  const refreshActiveQuote = createShellActiveQuote(deps, state, events);
  followGrid(events, refreshActiveQuote, { mobile, services });

  function refreshToolbar(): void {
    const { grid, profile } = state;
    if (!grid) return;
    const current = currentSettings();
    page.renderToolbar(
      toolbarModel(grid.activePeriod(), current, allowedLayouts(profile), grid.shownLayout()),
    );
    events.publish({ type: 'layoutChanged' });
  }

  const frame = { deps, state, events, mobile, refreshToolbar };
  const updateViewport = (relay = true, forcedResize = false): void =>
    applyViewport(frame, relay, forcedResize);

  const polling = createPollingCycle({
    timers,
    readLiveSettings: () => currentSettings(),
    tasks: cycleTasks(events, refreshActiveQuote),
  });

  const shell: Shell = {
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
    on: events.on,
    services,
    mobile: () => mobile,
    contextTabs: () => contextTabs,
    watchlist: () => need(state.watchlist, 'watchlist'),
    updateViewport,
    refreshToolbar,
    refreshActiveQuote,
  };

  const steps = shellStartupSteps({
    deps,
    state,
    events,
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
    installFeatures: () => installFeatures(shell, deps),
  });
  return shell;
}

/** Installs each feature in order; one that fails is reported and leaves the others be. */
function installFeatures(shell: Shell, deps: Pick<ShellDeps, 'features' | 'onFeatureError'>) {
  const disposers: Disposer[] = [];
  for (const [name, install] of Object.entries<InstallFeature>(deps.features ?? {})) {
    try {
      disposers.push(install(shell));
    } catch (error) {
      (deps.onFeatureError ?? reportFeatureError)(name, error);
    }
  }
  return disposers;
}

function reportFeatureError(feature: string, error: unknown): void {
  console.error(`[korvane] feature ${feature} failed to install`, error);
}
