// The shell's dependencies on the real page: the page adapter, the platform facts, the chart
// extensions and the chart cells with their views.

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
import { windowTicker } from '../data/secondTicker';
import { SAVE_FAILED_TOAST } from './drawings/drawingPanels';
import { createTextNoteDialog } from './drawings/textNoteDialog';
import type { PageProgram } from './pageEnvironment';
import type { MarketServices } from './marketServices';
import { markRecorder } from './marks';
import { createCellViewBuilder, createGridSurface } from './page/gridView';
import { androidOrientationLock } from './page/orientationLock';
import { createShellPage } from './page/shellPage';
import type { Shell, ShellDeps } from './shellContract';
import { getSettings } from './state/settingsStore';

function registerChartExtensions(): void {
  addLocaleTexts('zh-CN', { change: '涨跌幅：' });
  for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
  addIndicatorTemplate(compareIndicatorTemplate);
  registerDrawingTemplates(addOverlayTemplate);
}

const isMac = (nav: Navigator): boolean => /Mac OS X|Macintosh/.test(nav.userAgent);

/** Everything the shell needs but its features; `shell` is read once the shell exists. */
export function pageShellDeps(
  program: PageProgram,
  shell: () => Shell,
): Omit<ShellDeps<MarketServices>, 'features'> {
  const { env } = program;
  const { doc, win, hostInvoke: invoke } = env;
  const root = doc.getElementById('app-shell') ?? doc.body;
  const editTextNote = createTextNoteDialog(doc);
  return {
    page: createShellPage(doc, win, root),
    timers: env.timers,
    ticker: windowTicker,
    kv: env.kv,
    platform: { desktop: invoke !== null, android: env.androidShell, mac: isMac(win.navigator) },
    recordMark: markRecorder(),
    showTrafficLights: () =>
      void invoke?.('set_traffic_lights', { visible: true }).catch(() => undefined),
    createMarketData: () => program.createMarketData(),
    registerChartExtensions,
    createCell: (params, { sources, series, intradayFeed }) =>
      createChartCellWithDrawings(
        params,
        {
          createChart,
          bars: series,
          getQuote: sources.getQuote,
          resolveSecurity: sources.resolveSecurity,
          getSettings,
          intraday: { fetchIntraday: sources.fetchIntraday, feed: intradayFeed },
        },
        {
          kv: env.kv,
          editTextNote,
          onSaveFailed: () => shell().showToast(SAVE_FAILED_TOAST),
        },
      ),
    buildCellView: createCellViewBuilder(doc, env.gridElement, () => {
      const grid = shell().grid();
      return {
        activate: grid.activateCell,
        toggleMaximize: grid.toggleMaximize,
        setRange: (slot, key) => void grid.cellAt(slot)?.setRange(key),
        goToLatest: (slot) => void grid.cellAt(slot)?.goToLatest(),
        cycleAdjust: grid.cycleAdjust,
      };
    }),
    gridSurface: createGridSurface(env.gridElement, root),
    orientationLock: androidOrientationLock(win),
  };
}
