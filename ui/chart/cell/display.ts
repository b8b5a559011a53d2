// What the cell's header shows: the security, the bar under the cursor, the day's change,
// the data quality badge, the session, the chart-type menu and the error line.
import { marketSession } from '../../data/clock';
import type { Bar } from '../../data/types';
import { type CellCore } from './core';
import { createDayChange } from './dayChange';
import { barFieldsView, headerView } from './header';
import { badgeView, dataTime, initialQuality, mergeQuality, sessionView } from './quality';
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
  const day = createDayChange(core);
  const own = {
    newestBarTime: null as number | null,
    quality: initialQuality(),
    /** When the last price shown arrived (null before any). */
    dataAt: null as number | null,
    cursorIndex: null as number | null,
    menuOpen: false,
    sessionTimer: null as unknown,
  };

  const renderBadge = () => {
    const at = now();
    view.renderBadge(badgeView(own.quality, marketSession(at), { at: own.dataAt, now: at }));
  };
  function renderSession(): void {
    view.renderSession(sessionView(marketSession(now())));
    renderBadge();
  }

  function renderBarFields(): void {
    const bars = core.history.bars();
    let at: number | null = null;
    if (own.cursorIndex !== null) {
      const time = core.chart?.getDataList()[own.cursorIndex]?.timestamp;
      const found = bars.findIndex((bar) => bar.timestamp === time);
      at = found >= 0 ? found : null;
    }
    view.renderBarFields(barFieldsView(bars, at, state.decimal));
  }

  function showMenu(open: boolean): void {
    own.menuOpen = open;
    view.renderChartTypeMenu(state.chartType, own.menuOpen);
  }

  return {
    ...day,
    renderSession,
    renderHeader(): void {
      view.renderHeader(headerView(state));
      showMenu(own.menuOpen);
      renderBarFields();
    },
    setQuality(input: QualityInput): void {
      own.quality = mergeQuality(own.quality, input, now());
      own.dataAt = dataTime(own.quality, own.dataAt, now());
      renderBadge();
    },
    setError: (text: string) => view.setError(text),
    setStreamMode: (mode: StreamMode) => view.setStreamMode(mode),
    processBars(bars: readonly Bar[], firstScreen: boolean): void {
      if (bars.length === 0) return;
      markFirstQuote(typeof performance !== 'undefined' ? performance.now() : now());
      own.newestBarTime = (bars[bars.length - 1] as Bar).timestamp;
      day.followBars(bars, firstScreen);
      if (own.cursorIndex === null) view.renderBarFields(barFieldsView(bars, null, state.decimal));
      hooks.afterBars();
    },
    forgetSecurity(): void {
      day.forgetSecurity();
      own.cursorIndex = null;
    },
    /** The crosshair moved onto the bar with this time, or left the bars. */
    setCursor(time: number | null | undefined): void {
      const bars = core.chart?.getDataList() ?? [];
      const found = bars.findIndex((bar) => bar.timestamp === time);
      own.cursorIndex = time === null || time === undefined || found < 0 ? null : found;
      renderBarFields();
    },
    showMenu,
    menuOpen: () => own.menuOpen,
    cursorIndex: () => own.cursorIndex,
    newestBarTime: () => own.newestBarTime,
    quality: (): CellQuality => ({ ...own.quality }),
    startSessionTicks(): void {
      own.sessionTimer = core.timers.setInterval(renderSession, SESSION_TICK_MS);
    },
    stop(): void {
      if (own.sessionTimer !== null) core.timers.clearInterval(own.sessionTimer);
      own.sessionTimer = null;
    },
  };
}
