// The program's entry: the real page, store, market data and chart cells handed to the
// shell, which then runs its start-up sequence.

import { compareIndicatorTemplate } from '../chart/comparison';
import { createChartCellWithDrawings } from '../chart/drawings/cellWithDrawings';
import { registerDrawingTemplates } from '../chart/drawings/templates';
import {
  addIndicatorTemplate,
  addLocaleTexts,
  addOverlayTemplate,
  createChart,
} from '../chart/engine/chartEngine';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { isAndroidShell, shellPlatform } from '../data/androidShell';
import { createMarketDataStore, type BarFeed } from '../data/barFeed';
import { openBarStream } from '../data/barStream';
import { buildConfig } from '../data/buildConfig';
import { hostInvoke } from '../data/hostBridge';
import { createMarketGateway, type MarketGateway } from '../data/marketGateway';
import { getRequestStats, requestJson } from '../data/request';
import { configureSecuritySearch } from '../data/search';
import { windowTicker } from '../data/secondTicker';
import { configureSourceSelection, SOURCE_DOWN_MS, type SourceSelection } from '../data/source';
import { createAlertsFeature } from './alerts/alertsFeature';
import { createCompareFeature } from './compare/compareFeature';
import { createPageDiagnostics } from './diagnostics/pageDiagnostics';
import { storedUpdateSource } from './diagnostics/shellFacts';
import { createDrawingPanels, SAVE_FAILED_TOAST } from './drawings/drawingPanels';
import { createTextNoteDialog } from './drawings/textNoteDialog';
import { createChartExport, saveThroughDownload, type ExportCell } from './export/exportChart';
import { wireKeyboard } from './keyboard/keyboardWiring';
import type { Closable } from './keyboard/shortcuts';
import { wireExportMenu } from './export/exportMenu';
import { activeCellScope, createIndicatorPanel } from './indicators/indicatorPanel';
import { markRecorder } from './marks';
import { createCellViewBuilder, createGridSurface } from './page/gridView';
import { createMenus } from './page/menus';
import { androidOrientationLock } from './page/orientationLock';
import { createShellPage, readViewportMetrics } from './page/shellPage';
import { createCommandPalette } from './palette/commandPalette';
import { buildCommands, type CommandActions } from './palette/commands';
import { createResearchPanels } from './watchlist/feature';
import type { SettingsMounts } from './diagnostics/panel';
import type { MountedAdvancedSettings } from './settings/advancedSettings';
import { createSettingsFeature } from './settings/feature';
import { createSymbolSearchDialog } from './search/symbolSearchDialog';
import { updatePlatform } from './update/updateCheck';
import { createShell, type Shell } from './shell';
import type { Grid } from './grid';
import { createLocalStorageStore, createSealableStore, pageStorage } from './state/keyValueStore';
import { createRecentSymbols, listRecentSymbols } from './state/recentSymbols';
import { getSettings } from './state/settingsStore';
import { readWatchlist } from './state/watchlist';
import { pageTimers } from '../base/timers';
import { allowedLayouts, computeViewportProfile } from './viewport';

interface MarketServices {
  sources: SourceSelection;
  feed: BarFeed;
  getQuote: SourceSelection['getQuote'];
  gateway: MarketGateway;
}

function registerChartExtensions(): void {
  addLocaleTexts('zh-CN', { change: '涨跌幅：' });
  for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
  addIndicatorTemplate(compareIndicatorTemplate);
  registerDrawingTemplates(addOverlayTemplate);
}

function isMac(nav: Navigator): boolean {
  return /Mac OS X|Macintosh/.test(nav.userAgent);
}

/** The grid once the workspace is read; null before. */
function readyGrid(): Grid | null {
  try {
    return shell.grid();
  } catch {
    return null;
  }
}

const currentProfile = () => computeViewportProfile(readViewportMetrics(window).metrics);

const root = document.getElementById('app-shell') ?? document.body;
const gridEl = document.getElementById('grid') ?? document.createElement('div');
const invoke = hostInvoke();
const menus = createMenus(document);
let market: MarketServices | null = null;
const kv = createSealableStore(createLocalStorageStore(pageStorage()));
const editTextNote = createTextNoteDialog(document);
const research = createResearchPanels({
  doc: document,
  kv: kv.store,
  desktop: invoke !== null,
  shell: () => shell,
  sources: () => {
    if (!market) throw new Error('market data is not set up yet');
    return market.sources;
  },
});

// Its advanced view (`settings.mountAdvancedSettings`) and openers are for the diagnostics
// and indicator panels.
const settings = createSettingsFeature({
  doc: document,
  win: window,
  kv: kv.store,
  sealStore: kv.seal,
  timers: pageTimers,
  shell: () => shell,
  sources: () => {
    if (!market) throw new Error('market data is not set up yet');
    return market.sources;
  },
  requestJson,
  hostInvoke: invoke,
  androidShell: isAndroidShell(),
});

const alerts = createAlertsFeature({
  doc: document,
  kv: kv.store,
  getQuotes: (secids, freshnessMs, options) =>
    market
      ? market.sources.getQuotes(secids, freshnessMs, options)
      : Promise.reject(new Error('market data not ready')),
  pollMs: () => getSettings().pollMs,
  showToast: (text) => shell.showToast(text),
  activeSecurity: () => {
    const cell = shell.grid().activeCell();
    return cell
      ? { ticker: cell.state.ticker, secid: cell.state.secid, name: cell.state.name }
      : undefined;
  },
  closeOtherPanels() {
    shell.mobile().closeMobileSheet();
    diagnostics.panel.close();
  },
});

// The settings module's low-frequency view comes as one block; the connection controls stay
// at the top of the diagnostics panel and the update and local-data sections go to its end.
let advancedSettings: MountedAdvancedSettings | null = null;
function mountAdvancedView(mounts: SettingsMounts): MountedAdvancedSettings {
  const mounted = settings.mountAdvancedSettings(mounts.connection);
  const [connection, ...rest] = [...mounts.connection.children];
  connection?.querySelector('h3')?.remove();
  mounts.update.append(...rest);
  return mounted;
}

const diagnostics = createPageDiagnostics(window, invoke, pageTimers, {
  grid: readyGrid,
  gridElement: () => gridEl,
  profile: currentProfile,
  requestedLayout: () => getSettings().layout,
  feedStats: () =>
    market?.feed.getStats() ?? { groups: 0, consumers: 0, activeGroups: 0, pendingSnapshots: 0 },
  alertCount: () => alerts.store.listAlerts().length,
  requestStats: getRequestStats,
  updatePlatform: () => updatePlatform({ androidShell: isAndroidShell(), navigator }),
  updateSource: () => storedUpdateSource(kv.store),
  shellPlatform: shellPlatform(),
  showToast: (text) => shell.showToast(text),
  closeOtherPanels() {
    settings.panels.closeSettingsPanel?.();
    shell.mobile().closeMobileSheet();
    menus.closeAll();
  },
  renderSettings(mounts) {
    advancedSettings ??= mountAdvancedView(mounts);
    advancedSettings.render();
  },
  isMobile: () => document.getElementById('app-shell')?.classList.contains('touch-layout') ?? false,
  setMobileChart: () => shell.mobile().setMobileView('chart'),
});

// Inside the desktop host and the mobile shells the gateway is reached through the pipeline.
const inShell = () => invoke !== null || ['android', 'ios'].includes(shellPlatform() ?? '');
const gateway = createMarketGateway({
  baseUrl: buildConfig.marketGatewayBaseUrl,
  pageUrl: location.href,
  pipeline: () => (inShell() ? requestJson : null),
});

const recentSymbols = createRecentSymbols(kv.store);
const securitySearch = configureSecuritySearch({
  gatewaySearch: (text, limit) => gateway.searchFirst(text, limit),
});
const listRecentSecurities = (limit: number) =>
  listRecentSymbols(recentSymbols.list(), readWatchlist(kv.store), limit);
const searchSecurities = (text: string, limit: number) =>
  securitySearch.searchSecurities(text, limit);
const compare = createCompareFeature({
  doc: document,
  grid: () => shell.grid(),
  recent: recentSymbols,
  listRecentSymbols: listRecentSecurities,
  searchSecurities,
  showToast: (text) => shell.showToast(text),
});

/** The sidebar views that stand as panels (objects, alerts, comparisons) give way to the list. */
function closeContextPanels(): void {
  const tabs = shell.contextTabs();
  if (['objects', 'alerts', 'compare'].includes(tabs.current())) tabs.showContextTab('watchlist');
}

const symbolDialog = createSymbolSearchDialog({
  doc: document,
  timers: pageTimers,
  listRecentSymbols: listRecentSecurities,
  searchSecurities,
  closeOthers() {
    menus.closeAll();
    palette?.close();
    settings.panels.closeSettingsPanel?.();
    closeContextPanels();
  },
  choose(security) {
    recentSymbols.remember(security);
    void research.research.switchActiveSymbol(security.ticker, security.secid);
  },
});

function activeExportCell(): ExportCell | undefined {
  const cell = shell.grid().activeCell();
  if (!cell) return undefined;
  const el = gridEl.querySelector<HTMLElement>(':scope > .cell.active');
  return {
    ticker: cell.state.ticker,
    name: cell.state.name,
    period: cell.state.period,
    bars: () => cell.chart?.getDataList() ?? [],
    chartArea: () => el?.querySelector<HTMLElement>('.cell-chart') ?? null,
    sourceText: () => el?.querySelector('.chart-source')?.textContent ?? '',
  };
}

let exportMenuClose = (): void => undefined;
const exportActiveChart = createChartExport({
  doc: document,
  activeCell: activeExportCell,
  appearance: () => getSettings().appearance,
  devicePixelRatio: () => window.devicePixelRatio,
  save: (data, fileName) => saveThroughDownload(document, data, fileName),
  closeMenu: () => exportMenuClose(),
  showToast: (text) => shell.showToast(text),
  now: () => new Date(),
});

const indicatorPanel = createIndicatorPanel({
  doc: document,
  win: window,
  timers: pageTimers,
  getGlobalSet: () => getSettings().indicators,
  setGlobalSet: (indicators) => void shell.settings().updateSettings({ indicators }),
  closeOthers() {
    menus.closeAll();
    palette?.close();
    symbolDialog?.close();
    shell.mobile().closeMobileSheet();
  },
});

const commandActions: CommandActions = {
  setPeriod(key) {
    readyGrid()?.activeCell()?.setPeriod(key);
    shell.refreshToolbar();
  },
  openIndicators: () => indicatorPanel.open(),
  openSettings: () => settings.panels.openSettingsPanel?.(),
  openAlerts: () => void shell.contextTabs().showContextTab('alerts'),
  toggleMaximize() {
    const grid = readyGrid();
    if (grid?.activeCell()) grid.toggleMaximize(grid.activeSlot());
  },
  exportChart: (kind) => void exportActiveChart(kind),
  switchSymbol: (ticker, secid) => void research.research.switchActiveSymbol(ticker, secid),
  setLayout: (layout) => void shell.settings().updateSettings({ layout }),
};

const palette = createCommandPalette({
  doc: document,
  timers: pageTimers,
  commands: () =>
    buildCommands(
      {
        maximized: (readyGrid()?.maximizedSlot() ?? null) !== null,
        watchlist: readWatchlist(kv.store),
        layouts: allowedLayouts(currentProfile()),
      },
      commandActions,
    ),
  closeOthers() {
    menus.closeAll();
    symbolDialog?.close();
    settings.panels.closeSettingsPanel?.();
    shell.mobile().closeMobileSheet();
    diagnostics.panel.close();
    closeContextPanels();
  },
});

const shell: Shell = createShell<MarketServices>({
  page: createShellPage(document, window, root),
  timers: pageTimers,
  ticker: windowTicker,
  kv: kv.store,
  platform: { desktop: invoke !== null, android: isAndroidShell(), mac: isMac(navigator) },
  recordMark: markRecorder(),
  showTrafficLights: () =>
    void invoke?.('set_traffic_lights', { visible: true }).catch(() => undefined),
  createMarketData(kv) {
    const sources = configureSourceSelection({ store: kv, gateway, downSourceMs: SOURCE_DOWN_MS });
    const feed = createMarketDataStore({ fetchBars: sources.fetchBars });
    market = { sources, feed, getQuote: sources.getQuote, gateway };
    return market;
  },
  registerChartExtensions,
  createCell: (params, { sources, feed, gateway }) =>
    createChartCellWithDrawings(
      params,
      {
        createChart,
        feed,
        fetchBars: sources.fetchBars,
        getQuote: sources.getQuote,
        resolveSecurity: sources.resolveSecurity,
        getSettings,
        gateway: {
          streamUrl: (request) => gateway.gatewayStreamUrl(request),
          openBarStream: (url, handlers) => openBarStream(url, handlers),
        },
      },
      { kv: kv.store, editTextNote, onSaveFailed: () => shell.showToast(SAVE_FAILED_TOAST) },
    ),
  buildCellView: createCellViewBuilder(document, gridEl, () => {
    const grid = shell.grid();
    return {
      activate: grid.activateCell,
      toggleMaximize: grid.toggleMaximize,
      setRange: (slot, key) => void grid.cellAt(slot)?.setRange(key),
      goToLatest: (slot) => void grid.cellAt(slot)?.goToLatest(),
      cycleAdjust: grid.cycleAdjust,
    };
  }),
  gridSurface: createGridSurface(gridEl, root),
  orientationLock: androidOrientationLock(window),
  panels: {
    ...research.panels,
    ...settings.panels,
    closeChromePanels() {
      menus.closeAll();
      settings.panels.closeSettingsPanel?.();
      shell.mobile().closeMobileSheet();
      diagnostics.panel.close();
    },
    wirePanels() {
      research.panels.wirePanels?.();
      settings.panels.wirePanels?.();
      alerts.mount(shell.contextTabs());
      compare.mount(shell.contextTabs());
      drawingPanels.wire();
    },
    evaluateAlerts: () => alerts.evaluateAlerts(),
    objectsChanged: () => drawingPanels.objectsChanged(),
    drawingSelected: (drawing) => drawingPanels.drawingSelected(drawing),
    activeCellChanged: (slot) => {
      research.panels.activeCellChanged?.(slot);
      compare.refresh();
      drawingPanels.activeCellChanged();
      indicatorPanel.refresh();
    },
    initIndicatorPanel: (grid) => indicatorPanel.setWindowScope(activeCellScope(grid)),
    refreshIndicatorPanel: () => indicatorPanel.refresh(),
    refreshActivePanels: () => {
      drawingPanels.refreshObjects();
      indicatorPanel.refresh();
    },
    wireExportMenu: () => {
      const menu = wireExportMenu(document, menus.closeAll, exportActiveChart);
      if (menu) exportMenuClose = menu.close;
    },
    wireDiagnostics: diagnostics.wire,
    wireNetworkDiagnosis: diagnostics.wireNetworkButton,
  },
});

const drawingPanels = createDrawingPanels({
  doc: document,
  grid: () => shell.grid(),
  contextTabs: () => shell.contextTabs(),
  showToast: (text) => shell.showToast(text),
  registerMenu: menus.registerMenu,
  closeSettingsPanel: () => settings.panels.closeSettingsPanel?.(),
  confirm: (text) => window.confirm(text),
});

settings.setDiagnosticsPanel(diagnostics.panel);
settings.setIndicatorPanelOpener(() => indicatorPanel.open());

const nothingOpen: Closable = { isOpen: () => false, close: () => undefined };
wireKeyboard({
  doc: document,
  togglePalette: () => palette?.toggle(),
  closeMenus: menus.closeAll,
  escapeTargets: () => ({
    palette: palette ?? nothingOpen,
    symbolSearch: symbolDialog ?? nothingOpen,
    drawingInspector: drawingPanels.inspector,
    indicatorPanel,
    diagnostics: diagnostics.panel,
    settings: {
      isOpen: () => settings.panels.isSettingsPanelOpen?.() ?? false,
      close: () => settings.panels.closeSettingsPanel?.(),
    },
    objects: drawingPanels.objects,
    alerts: {
      isOpen: () => shell.contextTabs().current() === 'alerts',
      close: () => void shell.contextTabs().showContextTab('watchlist'),
    },
    maximizedCell: {
      isOpen: () => (readyGrid()?.maximizedSlot() ?? null) !== null,
      close() {
        const slot = readyGrid()?.maximizedSlot() ?? null;
        if (slot !== null) readyGrid()?.toggleMaximize(slot);
      },
    },
  }),
  deleteDrawing: () => drawingPanels.deleteSelected(),
  undoDrawing: drawingPanels.undo,
  redoDrawing: drawingPanels.redo,
  openIndicators: () => indicatorPanel.open(),
  openSearch: (text) => symbolDialog?.openTyped(text),
});

document.documentElement.dataset.host = invoke ? 'desktop' : 'browser';
shell.start();
