// What the cell's header and marks show: the security, the bar under the cursor, the day's
// change (which also colours the last-price mark), the data quality badge, the session and
// the error line.
import { dayChangePct, marketSession, previousDayClose } from '../../data/clock';
import type { Bar } from '../../data/types';
import { buildChartStyles, schemeOf } from '../styles';
import { finite, settingsOf, type CellCore } from './core';
import { barFieldsView, dayChangeView, headerView } from './header';
import { badgeView, initialQuality, mergeQuality, sessionView } from './quality';
import type { CellQuality, QualityInput, StreamMode } from './types';

const SESSION_TICK_MS = 30_000;

export interface DisplayHooks {
  /** New bars were shown (the legend and comparisons follow them). */
  afterBars(): void;
}

export type Display = ReturnType<typeof createDisplay>;

function markFirstQuoteGlobal(at: number): void {
  const scope = globalThis as { __TAVRO_FIRST_QUOTE_AT__?: number };
  scope.__TAVRO_FIRST_QUOTE_AT__ ??= at;
}

export function createDisplay(core: CellCore, hooks: DisplayHooks) {
  const { view, state, now } = core;
  const markFirstQuote = core.deps.markFirstQuote ?? markFirstQuoteGlobal;
  const own = {
    quoteChange: null as number | null,
    quotePreviousClose: null as number | null,
    /** The previous day's close found in the first screen of bars. */
    fallbackBase: null as number | null,
    lastPriceColor: null as string | null,
    dayChange: null as number | null,
    newestBarTime: null as number | null,
    quality: initialQuality(),
    cursorIndex: null as number | null,
    menuOpen: false,
    sessionTimer: null as unknown,
  };

  const schemeColors = () => schemeOf(settingsOf(core).scheme);
  const fullStyles = () => {
    const { scheme, appearance } = settingsOf(core);
    const { up, down } = schemeOf(scheme);
    const { lastPriceColor } = own;
    return buildChartStyles({ up, down, lastPriceColor, appearance, chartType: state.chartType });
  };

  function renderBadge(): void {
    view.renderBadge(badgeView(own.quality, marketSession(now())));
  }

  function setQuality(input: QualityInput): void {
    own.quality = mergeQuality(own.quality, input, now());
    renderBadge();
  }

  function renderSession(): void {
    view.renderSession(sessionView(marketSession(now())));
    renderBadge();
  }

  function renderBarFields(): void {
    const bars = core.history;
    let at: number | null = null;
    if (own.cursorIndex !== null) {
      const time = core.chart?.getDataList()[own.cursorIndex]?.timestamp;
      const found = bars.findIndex((bar) => bar.timestamp === time);
      at = found >= 0 ? found : null;
    }
    view.renderBarFields(barFieldsView(bars, at, state.decimal));
  }

  function renderHeader(): void {
    view.renderHeader(headerView(state));
    view.renderChartTypeMenu(state.chartType, own.menuOpen);
    renderBarFields();
  }

  function applyStyles(): void {
    core.chart?.setStyles(fullStyles());
  }

  // The last-price mark carries the day's direction, not the last bar's.
  function dayColor(pct: number | null): string | null {
    const colors = schemeColors();
    return !finite(pct) || pct === 0 ? null : pct > 0 ? colors.up : colors.down;
  }

  function showDayChange(pct: number | null): void {
    own.dayChange = pct;
    const shown = dayChangeView(pct);
    view.renderDayChange(shown.text, shown.changeClass);
    const color = dayColor(pct);
    if (color !== own.lastPriceColor) {
      own.lastPriceColor = color;
      applyStyles();
    }
  }

  function dayChangeOf(bars: readonly Bar[]): number | null {
    return dayChangePct({
      quoteChangePct: own.quoteChange,
      previousClose: own.quotePreviousClose,
      bars,
      periodKey: state.period,
      fallbackBase: own.fallbackBase,
    });
  }

  function refreshQuote(freshnessMs: number): void {
    const secid = state.secid;
    core.deps.getQuote(secid, freshnessMs, { priority: 'normal' }).then(
      (quote) => {
        if (core.destroyed || secid !== state.secid) return;
        own.quotePreviousClose =
          finite(quote?.lastClose) && quote.lastClose > 0 ? quote.lastClose : null;
        own.quoteChange = finite(quote?.changePct) ? quote.changePct : null;
        showDayChange(dayChangeOf(core.history));
      },
      () => {},
    );
  }

  function processBars(bars: readonly Bar[], firstScreen: boolean): void {
    if (bars.length === 0) return;
    markFirstQuote(typeof performance !== 'undefined' ? performance.now() : now());
    if (firstScreen) own.fallbackBase = previousDayClose(bars, state.period);
    own.newestBarTime = (bars[bars.length - 1] as Bar).timestamp;
    showDayChange(dayChangeOf(bars));
    if (own.cursorIndex === null) view.renderBarFields(barFieldsView(bars, null, state.decimal));
    hooks.afterBars();
  }

  /** A new security: nothing known about its day yet. */
  function forgetSecurity(): void {
    own.quoteChange = null;
    own.quotePreviousClose = null;
    own.fallbackBase = null;
    own.cursorIndex = null;
    own.dayChange = null;
    view.renderDayChange('--', 'flat');
  }

  /** The crosshair moved onto the bar with this time, or left the bars. */
  function setCursor(time: number | null | undefined): void {
    const bars = core.chart?.getDataList() ?? [];
    if (!finite(time) || bars.length === 0) own.cursorIndex = null;
    else {
      const found = bars.findIndex((bar) => bar.timestamp === time);
      own.cursorIndex = found >= 0 ? found : null;
    }
    renderBarFields();
  }

  function showMenu(open: boolean): void {
    own.menuOpen = open;
    view.renderChartTypeMenu(state.chartType, own.menuOpen);
  }

  return {
    fullStyles,
    schemeColors,
    applyStyles,
    renderHeader,
    setQuality,
    setError: (text: string) => view.setError(text),
    setStreamMode: (mode: StreamMode) => view.setStreamMode(mode),
    refreshQuote,
    processBars,
    forgetSecurity,
    forgetFallbackBase: () => {
      own.fallbackBase = null;
    },
    setCursor,
    showMenu,
    menuOpen: () => own.menuOpen,
    cursorIndex: () => own.cursorIndex,
    newestBarTime: () => own.newestBarTime,
    quality: (): CellQuality => ({ ...own.quality }),
    /** The scheme may have changed: recolour the last-price mark. */
    recolor(): void {
      own.lastPriceColor = dayColor(own.dayChange);
      applyStyles();
    },
    renderSession,
    startSessionTicks(): void {
      own.sessionTimer = core.timers.setInterval(renderSession, SESSION_TICK_MS);
    },
    stop(): void {
      if (own.sessionTimer !== null) core.timers.clearInterval(own.sessionTimer);
      own.sessionTimer = null;
    },
  };
}
