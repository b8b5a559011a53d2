// Benchmark page for the chart engine's session view: one 800×600 分时 chart with VOL, on a
// frame scheduler of its own whose frames the page runs by hand, so a frame's script time is
// measured alone. The runner (bench/engine/session.run.ts) reads the figures through
// `sessionBench`.
import { createCanvasChart } from '../chart/engine/canvasChart';
import { addIndicatorTemplate } from '../chart/engine/chartEngine';
import { createFrameScheduler } from '../chart/engine/frameScheduler';
import type { ChartBar } from '../chart/engine/types';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { intradayBars } from '../chart/intradayBars';
import { buildChartStyles } from '../chart/styles';
import { SESSION_SLOTS, slotTimestamp, type IntradayPoint } from '../data/intraday';

const DATE = '20261217';
const PREVIOUS_CLOSE = 10;

let pendingFrame: ((now: number) => void) | null = null;
const frames = createFrameScheduler({ request: (callback) => (pendingFrame = callback) });

/** Runs the frame asked for, if any; whether there was one. */
function runFrame(): boolean {
  const frame = pendingFrame;
  pendingFrame = null;
  frame?.(performance.now());
  return frame !== null;
}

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

for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
const day = intradayBars([{ date: DATE, previousClose: PREVIOUS_CLOSE, points: dayPoints() }]);
let answer: ChartBar[] = day;
let live: ((bar: ChartBar) => void) | null = null;
const handle = createCanvasChart(
  document.getElementById('chart'),
  { styles: buildChartStyles({ appearance: 'dark' }) },
  frames,
);
if (!handle) throw new Error('no chart');
const { chart } = handle;
chart.setSessionView({ dates: [DATE], baseline: PREVIOUS_CLOSE });
chart.setPeriod({ type: 'minute', span: 1 });
chart.setDataLoader({
  getBars: ({ callback }) => callback(answer, false),
  subscribeBar: ({ callback }) => (live = callback),
  unsubscribeBar: () => undefined,
});
chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
chart.createIndicator({ name: 'VOL', paneId: 'pane_indicator_0' });

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

/**
 * `change`, the indicator calculation it queued and the frame it caused; `warmup` unmeasured
 * times and `samples` measured ones: the median script time and how many measured changes
 * did cause a frame.
 */
async function sampleFrames(samples: number, warmup: number, change: (i: number) => void) {
  const times: number[] = [];
  let painted = 0;
  for (let i = 0; i < warmup + samples; i += 1) {
    const start = performance.now();
    change(i);
    await Promise.resolve();
    const ran = runFrame();
    const spent = performance.now() - start;
    if (i < warmup) continue;
    times.push(spent);
    if (ran) painted += 1;
  }
  return { medianMs: median(times), painted };
}

declare global {
  interface Window {
    sessionBench: typeof bench;
  }
}

const bench = {
  /** Settles the first paint once the bars and the indicator's result are in. */
  async ready(): Promise<boolean> {
    await Promise.resolve();
    runFrame();
    return chart.getDataList().length === SESSION_SLOTS && chart.getIndicators().length === 1;
  },
  /** Median script time from a loader's answer of the whole day to its first drawn frame. */
  firstDraw: (samples: number, warmup: number) =>
    sampleFrames(samples, warmup, () => {
      answer = day;
      chart.resetData();
    }),
  /**
   * Median script time of a live minute and its frame: the day is loaded up to `from`
   * minutes, then each sample brings the next minute (inside the day's value range).
   */
  async liveMinute(samples: number, warmup: number, from: number) {
    answer = day.slice(0, from);
    chart.resetData();
    await Promise.resolve();
    runFrame();
    return sampleFrames(samples, warmup, (i) => live?.(day[from + i] as ChartBar));
  },
};
window.sessionBench = bench;
