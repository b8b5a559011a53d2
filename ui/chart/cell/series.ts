// What a cell shows: its security, period, price adjustment and chart type, and the global
// settings applied to them. Changing the series forgets the old bars and lets the chart
// load the new ones through the data loader.
import { toSecid } from '../../data/eastmoney';
import type { ResolvedSecurity } from '../../data/source';
import type { Fqt } from '../../data/types';
import type { DataLoader } from '../engine/types';
import { periodOf } from '../periods';
import { chartTypeOf } from '../styles';
import { alive, finite, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, invalidTickerError } from './failures';
import type { LiveFeed } from './live';
import type { Loading } from './loading';
import type { Overlays } from './overlays';

const QUOTE_FRESH_MS = 4000;

export const isFqt = (value: unknown): value is Fqt => value === 0 || value === 1 || value === 2;

export interface SeriesParts {
  display: Display;
  overlays: Overlays;
  loading: Loading;
  live: LiveFeed;
  loader: DataLoader;
}

export function createSeries(core: CellCore, parts: SeriesParts) {
  const { state, drawings } = core;
  const { display, overlays, loading, live, loader } = parts;
  const own = { symbolSet: false, symbolRequest: 0 };

  function forgetSeries(): void {
    drawings.save();
    drawings.forgetKey();
    drawings.markForRestore();
    display.forgetFallbackBase();
    core.history = [];
  }

  function setSymbol(ticker: string, secid?: string | null): Promise<void> {
    const code = String(ticker ?? '').trim();
    if (!/^\d{6}$/.test(code)) return Promise.reject(invalidTickerError());
    if (!alive(core)) return Promise.resolve();
    if (own.symbolSet) drawings.save();
    own.symbolSet = true;
    drawings.forgetKey();
    drawings.markForRestore();
    state.ticker = code;
    state.secid = toSecid(code, secid);
    state.name = '';
    display.forgetSecurity();
    core.history = [];
    display.renderHeader();
    const asked = ++own.symbolRequest;
    return core.deps.resolveSecurity(code, secid).then(
      (security) => finishSymbol(asked, security),
      (error: unknown) => {
        if (core.destroyed || asked !== own.symbolRequest) return;
        display.setError(failureText(error, `找不到标的 ${code}`));
        finishSymbol(asked, null);
      },
    );
  }

  function finishSymbol(asked: number, security: ResolvedSecurity | null): void {
    if (core.destroyed || asked !== own.symbolRequest) return;
    if (security && core.chart) {
      state.secid = security.secid;
      state.name = security.name;
      state.decimal = finite(security.decimal) ? security.decimal : 3;
      display.renderHeader();
      core.chart.setSymbol({
        ticker: state.secid,
        pricePrecision: state.decimal,
        volumePrecision: 0,
      });
      overlays.refreshIndicators();
      drawings.scheduleRestore();
      display.setError('');
      display.refreshQuote(QUOTE_FRESH_MS);
    }
    core.params.onSymbolChange?.({
      ticker: state.ticker,
      secid: state.secid,
      name: state.name,
      decimal: state.decimal,
    });
  }

  function setPeriod(key: string): void {
    if (!alive(core)) return;
    forgetSeries();
    const entry = periodOf(key);
    state.period = entry.key;
    core.chart?.setPeriod(entry.period);
    display.renderHeader();
    overlays.reloadComparisons();
    display.refreshQuote(QUOTE_FRESH_MS);
    drawings.scheduleRestore();
    core.params.onPeriodChange?.(entry.key);
  }

  function changeAdjust(fqt: Fqt, withComparisons: boolean): void {
    if (!core.chart) return;
    forgetSeries();
    state.fqt = fqt;
    display.setError('');
    loading.resetRetries();
    core.chart.setDataLoader(loader);
    if (withComparisons) overlays.reloadComparisons();
    drawings.scheduleRestore();
  }

  function setChartType(key: string): boolean {
    if (!alive(core)) return false;
    const next = chartTypeOf(key).key;
    if (next === state.chartType) {
      display.showMenu(display.menuOpen());
      return false;
    }
    const previous = state.chartType;
    state.chartType = next;
    display.applyStyles();
    display.renderHeader();
    // Heikin-Ashi bars are computed from the whole history: the chart loads them again.
    if (previous === 'heikin' || next === 'heikin') {
      core.chart?.setDataLoader(loader);
      overlays.reloadComparisons();
    }
    core.params.onChartTypeChange?.(next);
    return true;
  }

  return {
    setSymbol,
    setPeriod,
    setChartType,
    setAdjust(fqt: number): void {
      if (!alive(core) || !isFqt(fqt)) return;
      changeAdjust(fqt, true);
    },
    applySettings(): void {
      if (!alive(core)) return;
      const s = settingsOf(core);
      if (isFqt(s.adjust) && s.adjust !== state.fqt) changeAdjust(s.adjust, false);
      live.applySettings();
      overlays.updatePolling();
      display.recolor();
      overlays.refreshIndicators();
      core.chart?.resize();
    },
  };
}
