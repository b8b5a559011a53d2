// What the shell offers and what it is given: the page it draws on, the features that plug
// into it, its market data and its other dependencies. Kept apart from the shell itself so
// the start-up steps can name these records without importing the shell.

import type { QuoteSnapshot } from '../data/types';
import type { SecondTicker } from '../data/secondTicker';
import type { Timers } from '../base/timers';
import type { ConnectionState } from './activeQuote';
import type { CellParams, GridCell } from './cellContract';
import type { ContextSidebarView, ContextTabs } from './contextTabs';
import type { Disposer } from '../base/listeners';
import type { CellView, Grid, GridSurface, OrientationLock } from './grid';
import type { RecordMark } from './marks';
import type { Services } from './services';
import type { ShellEvents } from './shellEvents';
import type { MobileSheet, MobileSheetView, MobileView } from './mobileSheet';
import type { SplashView } from './splash';
import type { StartupStepName } from './startup';
import type { KeyValueStore } from './state/keyValueStore';
import type { Layout, Settings, SyncFlags } from './state/settings';
import type { SettingsStore } from './state/settingsStore';
import type { WatchlistStore } from './state/watchlistStore';
import type { ShowToast, ToastView } from './toast';
import type { ToolbarModel } from './toolbar';
import type { ViewportMetrics } from './viewport';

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
 * A feature of the window (the watchlist, the alerts, the settings panel, …): installed once
 * at start-up, in the order listed, once the shell's controls are wired and the grid exists.
 * It subscribes to the shell's events, renders into its own part of the page, offers what
 * the others may use, and returns the function that drops its subscriptions.
 */
export type InstallFeature = (shell: Shell) => Disposer;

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
  /** The features by name, in start-up order. */
  features?: Readonly<Record<string, InstallFeature>>;
  onStepError?: (step: StartupStepName, error: unknown) => void;
  /** A feature whose installation failed; the others are installed all the same. */
  onFeatureError?: (feature: string, error: unknown) => void;
}

export interface Shell {
  start(): void;
  isReady(): boolean;
  grid(): Grid;
  settings(): SettingsStore;
  showToast: ShowToast;
  mobile(): MobileSheet;
  /** Subscribes to what the shell and the grid publish. */
  on: ShellEvents['on'];
  /** What the installed features offer one another. */
  services: Services;
  /** The sidebar's tabs; features plug their views in with `register`. */
  contextTabs(): ContextTabs;
  watchlist(): WatchlistStore;
  updateViewport(relay?: boolean, forcedResize?: boolean): void;
  refreshToolbar(): void;
  refreshActiveQuote(force?: boolean): Promise<void>;
}
