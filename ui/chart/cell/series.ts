// What a cell shows: its security, period, price adjustment and chart type, and the global
// settings applied to them. Changing the series forgets the old bars and lets the chart
// load the new ones through the data loader.
import { isFqt } from '../../base/periods';
import { toSecid } from '../../data/eastmoney';
import type { ResolvedSecurity } from '../../data/source';
import type { Fqt } from '../../data/types';
import type { DataLoader } from '../engine/types';
import { viewPeriodOf } from '../periods';
import { chartTypeOf } from '../styles';
import { alive, finite, settingsOf, type CellCore } from './core';
import type { Display } from './display';
import { failureText, invalidTickerError } from './failures';
import type { LiveFeed } from './live';
import type { Loading } from './loading';
import type { Overlays } from './overlays';
import type { SessionPart } from './session';

const QUOTE_FRESH_MS = 4000;

export interface SeriesParts {
  display: Display;
  overlays: Overlays;
  loading: Loading;
  live: LiveFeed;
  session: SessionPart;
  loader: DataLoader;
}

interface Series extends SeriesParts {
  core: CellCore;
  symbolSet: boolean;
  /** Bumped by every change of security; older resolutions are dropped. */
  symbolRequest: number;
}

function forgetSeries(series: Series): void {
  const { drawings } = series.core;
  drawings.save();
  drawings.forgetKey();
  drawings.markForRestore();
  series.display.forgetFallbackBase();
  series.core.history.clear();
}

function setSymbol(series: Series, ticker: string, secid?: string | null): Promise<void> {
  const { core, display } = series;
  const { state, drawings } = core;
  const code = String(ticker ?? '').trim();
  if (!/^\d{6}$/.test(code)) return Promise.reject(invalidTickerError());
  if (!alive(core)) return Promise.resolve();
  if (series.symbolSet) drawings.save();
  series.symbolSet = true;
  drawings.forgetKey();
  drawings.markForRestore();
  state.ticker = code;
  state.secid = toSecid(code, secid);
  state.name = '';
  display.forgetSecurity();
  core.history.clear();
  display.renderHeader();
  const asked = ++series.symbolRequest;
  if (!series.session.active()) series.loading.loadFirstScreenEarly();
  return core.deps.resolveSecurity(code, secid).then(
    (security) => finishSymbol(series, asked, security),
    (error: unknown) => {
      if (core.destroyed || asked !== series.symbolRequest) return;
      core.view.setChartShown(true);
      display.setError(failureText(error, `找不到标的 ${code}`));
      finishSymbol(series, asked, null);
    },
  );
}

function finishSymbol(series: Series, asked: number, security: ResolvedSecurity | null): void {
  const { core, display } = series;
  const { state } = core;
  if (core.destroyed || asked !== series.symbolRequest) return;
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
    series.overlays.applyPrecision();
    core.drawings.scheduleRestore();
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

function setPeriod(series: Series, key: string): void {
  const { core } = series;
  if (!alive(core)) return;
  forgetSeries(series);
  const entry = viewPeriodOf(key);
  const previous = core.state.period;
  const wasSession = series.session.active();
  core.state.period = entry.key;
  series.session.periodChanged(previous);
  core.chart?.setPeriod(entry.period);
  if (wasSession !== series.session.active()) series.overlays.refreshIndicators();
  series.display.renderHeader();
  series.overlays.reloadComparisons();
  series.display.refreshQuote(QUOTE_FRESH_MS);
  core.drawings.scheduleRestore();
  core.params.onPeriodChange?.(entry.key);
}

function changeAdjust(series: Series, fqt: Fqt, withComparisons: boolean): void {
  const { core } = series;
  if (!core.chart) return;
  forgetSeries(series);
  core.state.fqt = fqt;
  series.display.setError('');
  series.loading.resetRetries();
  core.chart.setDataLoader(series.loader);
  if (withComparisons) series.overlays.reloadComparisons();
  core.drawings.scheduleRestore();
}

function setChartType(series: Series, key: string): boolean {
  const { core, display } = series;
  const { state } = core;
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
    core.chart?.setDataLoader(series.loader);
    series.overlays.reloadComparisons();
  }
  core.params.onChartTypeChange?.(next);
  return true;
}

function applySettings(series: Series): void {
  const { core } = series;
  if (!alive(core)) return;
  const s = settingsOf(core);
  if (isFqt(s.adjust) && s.adjust !== core.state.fqt) changeAdjust(series, s.adjust, false);
  series.live.applySettings();
  series.session.applySettings();
  series.overlays.updatePolling();
  series.display.recolor();
  series.overlays.refreshIndicators();
  core.chart?.resize();
}

export function createSeries(core: CellCore, parts: SeriesParts) {
  const series: Series = { ...parts, core, symbolSet: false, symbolRequest: 0 };
  return {
    setSymbol: (ticker: string, secid?: string | null) => setSymbol(series, ticker, secid),
    setPeriod: (key: string) => setPeriod(series, key),
    setChartType: (key: string) => setChartType(series, key),
    setAdjust(fqt: number): void {
      if (alive(core) && isFqt(fqt)) changeAdjust(series, fqt, true);
    },
    applySettings: () => applySettings(series),
  };
}
