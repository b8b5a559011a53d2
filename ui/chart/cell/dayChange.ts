// The day's change in the header and the colour of the last-price mark: both follow the
// quote's change when there is one, else the bars' change from the previous close.
import { dayChangePct, previousDayClose } from '../../data/clock';
import type { Bar } from '../../data/types';
import { sharedChartStyles, schemeOf } from '../styles';
import { finite, settingsOf, type CellCore } from './core';
import { dayChangeView } from './header';

export type DayChange = ReturnType<typeof createDayChange>;

export function createDayChange(core: CellCore) {
  const { view, state } = core;
  const own = {
    quoteChange: null as number | null,
    quotePreviousClose: null as number | null,
    /** The previous day's close found in the first screen of bars. */
    fallbackBase: null as number | null,
    lastPriceColor: null as string | null,
    dayChange: null as number | null,
  };

  const schemeColors = () => schemeOf(settingsOf(core).scheme);
  const fullStyles = () => {
    const { scheme, appearance } = settingsOf(core);
    const { up, down } = schemeOf(scheme);
    const { lastPriceColor } = own;
    return sharedChartStyles({ up, down, lastPriceColor, appearance, chartType: state.chartType });
  };
  const applyStyles = () => core.chart?.setStyles(fullStyles());

  // The last-price mark carries the day's direction, not the last bar's.
  function dayColor(pct: number | null): string | null {
    const colors = schemeColors();
    return !finite(pct) || pct === 0 ? null : pct > 0 ? colors.up : colors.down;
  }

  function show(pct: number | null): void {
    own.dayChange = pct;
    const shown = dayChangeView(pct);
    view.renderDayChange(shown.text, shown.changeClass);
    const color = dayColor(pct);
    if (color !== own.lastPriceColor) {
      own.lastPriceColor = color;
      applyStyles();
    }
  }

  const changeOf = (bars: readonly Bar[]): number | null =>
    dayChangePct({
      quoteChangePct: own.quoteChange,
      previousClose: own.quotePreviousClose,
      bars,
      periodKey: state.period,
      fallbackBase: own.fallbackBase,
    });

  return {
    schemeColors,
    fullStyles,
    applyStyles,
    refreshQuote(freshnessMs: number): void {
      const secid = state.secid;
      core.deps.getQuote(secid, freshnessMs, { priority: 'normal' }).then(
        (quote) => {
          if (core.destroyed || secid !== state.secid) return;
          own.quotePreviousClose =
            finite(quote?.lastClose) && quote.lastClose > 0 ? quote.lastClose : null;
          own.quoteChange = finite(quote?.changePct) ? quote.changePct : null;
          show(changeOf(core.history.bars()));
        },
        () => {},
      );
    },
    /** New bars arrived (the first screen carries the previous day's close). */
    followBars(bars: readonly Bar[], firstScreen: boolean): void {
      if (firstScreen) own.fallbackBase = previousDayClose(bars, state.period);
      show(changeOf(bars));
    },
    /** A new security: nothing known about its day yet. */
    forgetSecurity(): void {
      own.quoteChange = null;
      own.quotePreviousClose = null;
      own.fallbackBase = null;
      own.dayChange = null;
      view.renderDayChange('--', 'flat');
    },
    forgetFallbackBase(): void {
      own.fallbackBase = null;
    },
    /** The scheme may have changed: recolour the last-price mark. */
    recolor(): void {
      own.lastPriceColor = dayColor(own.dayChange);
      applyStyles();
    },
  };
}
