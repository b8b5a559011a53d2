// Benchmark page for the chart engine's session view: one 800×600 分时 chart with VOL, its
// frames run by hand (see benchChart). The runner (bench/engine/session.run.ts) reads the
// figures through `sessionBench`.
import type { ChartBar } from '../chart/engine/types';
import { intradayBars } from '../chart/intradayBars';
import { SESSION_SLOTS, slotTimestamp, type IntradayPoint } from '../data/intraday';
import { createBenchChart } from './benchChart';

const DATE = '20261217';
const PREVIOUS_CLOSE = 10;

/** A whole day of minutes: a wave around the previous close and its running average. */
function dayPoints(): IntradayPoint[] {
  let lots = 0;
  let yuan = 0;
  return Array.from({ length: SESSION_SLOTS }, (_, slot) => {
    const price = PREVIOUS_CLOSE + 0.2 * Math.sin(slot / 19) + 0.05 * Math.sin(slot / 3.3);
    const volume = 800 + Math.round(400 * Math.abs(Math.sin(slot / 7)));
    lots += volume;
    yuan += volume * 100 * price;
    return {
      timestamp: slotTimestamp(DATE, slot),
      price,
      average: yuan / (lots * 100),
      volume,
      amount: volume * 100 * price,
    };
  });
}

const { chart, runFrame, firstPaint, sampleFrames } = createBenchChart();
const day = intradayBars([{ date: DATE, previousClose: PREVIOUS_CLOSE, points: dayPoints() }]);
let answer: ChartBar[] = day;
let live: ((bar: ChartBar) => void) | null = null;
chart.setSessionView({ dates: [DATE], baseline: PREVIOUS_CLOSE });
chart.setPeriod({ type: 'minute', span: 1 });
chart.setDataLoader({
  getBars: ({ callback }) => callback(answer, false),
  subscribeBar: ({ callback }) => (live = callback),
  unsubscribeBar: () => undefined,
});
chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });

declare global {
  interface Window {
    sessionBench: typeof bench;
  }
}

const bench = {
  /** Settles the first paint once the bars and the indicator's result are in. */
  ready: () => firstPaint(SESSION_SLOTS, 1),
  /** Median script time from a loader's answer of the whole day to its first drawn frame. */
  firstDraw: (samples: number, warmup: number) =>
    sampleFrames(
      samples,
      warmup,
      () => {
        answer = day;
        chart.resetData();
      },
      { settle: true },
    ),
  /**
   * Median script time of a live minute and its frame: the day is loaded up to `from`
   * minutes, then each sample brings the next minute (inside the day's value range).
   */
  async liveMinute(samples: number, warmup: number, from: number) {
    answer = day.slice(0, from);
    chart.resetData();
    await Promise.resolve();
    runFrame();
    return sampleFrames(samples, warmup, (i) => live?.(day[from + i] as ChartBar), {
      settle: true,
    });
  },
};
window.sessionBench = bench;
