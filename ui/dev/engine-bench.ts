// Benchmark page for the chart engine: one 800×600 chart of 5,000 generated bars with MA over
// the candles and VOL, MACD, KDJ and RSI panes. The chart runs on a frame scheduler of its own
// whose frames the page runs by hand, so a frame's script time is measured alone. The runner
// (bench/engine) reads the figures through `engineBench`.
import { createCanvasChart } from '../chart/engine/canvasChart';
import { addIndicatorTemplate } from '../chart/engine/chartEngine';
import {
  createFrameScheduler,
  Dirty,
  type FrameScheduler,
  type FrameTarget,
} from '../chart/engine/frameScheduler';
import { defaultIndicatorConfig, indicatorLineStyles } from '../chart/indicators/catalog';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { periodOf } from '../chart/periods';
import { walkBars } from './walkBars';
import { buildChartStyles } from '../chart/styles';

const BARS = 5000;
const PANES = ['VOL', 'MACD', 'KDJ', 'RSI'];
const EVERYTHING = Object.values(Dirty).reduce((all, bit) => all | bit, 0);

// The frame the chart asked for waits here until the page runs it.
let pendingFrame: ((now: number) => void) | null = null;
const scheduler = createFrameScheduler({ request: (callback) => (pendingFrame = callback) });
let chartTarget: FrameTarget | null = null;
const frames: FrameScheduler = {
  ...scheduler,
  mark(target, dirty) {
    chartTarget = target;
    scheduler.mark(target, dirty);
  },
};

/** Runs the frame asked for, if any; whether there was one. */
function runFrame(): boolean {
  const frame = pendingFrame;
  pendingFrame = null;
  frame?.(performance.now());
  return frame !== null;
}

for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
const bars = walkBars(BARS, 20261217, Date.UTC(2026, 0, 5, 1, 30));
const handle = createCanvasChart(
  document.getElementById('chart'),
  { styles: buildChartStyles({ appearance: 'dark' }) },
  frames,
);
if (!handle) throw new Error('no chart');
const { chart } = handle;
chart.setPeriod(periodOf('5m').period);
chart.setDataLoader({
  getBars: ({ callback }) => callback(bars, false),
  subscribeBar: () => undefined,
  unsubscribeBar: () => undefined,
});
chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });
for (const [n, key] of ['MA', ...PANES].entries()) {
  const config = defaultIndicatorConfig(key)!;
  chart.createIndicator(
    {
      name: config.key,
      calcParams: config.params,
      paneId: n === 0 ? 'candle_pane' : `pane_indicator_${n - 1}`,
      styles: indicatorLineStyles(config),
    },
    n === 0,
  );
}

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

/**
 * `change` then the frame it caused, `warmup` unmeasured times and `samples` measured ones: the
 * median script time and how many measured changes did cause a frame.
 */
function sampleFrames(samples: number, warmup: number, change: (i: number) => void) {
  const times: number[] = [];
  let painted = 0;
  for (let i = 0; i < warmup + samples; i += 1) {
    const start = performance.now();
    change(i);
    const ran = runFrame();
    if (i < warmup) continue;
    times.push(performance.now() - start);
    if (ran) painted += 1;
  }
  return { medianMs: median(times), painted };
}

declare global {
  interface Window {
    engineBench: typeof bench;
  }
}

const bench = {
  /** Settles the first paint once the bars and the indicators' results are in. */
  async ready(): Promise<boolean> {
    await Promise.resolve();
    runFrame();
    return chart.getDataList().length === BARS && chart.getIndicators().length === 5;
  },
  shape() {
    const range = chart.getVisibleRange();
    return {
      bars: chart.getDataList().length,
      visibleBars: range.to - range.from,
      panes: chart.getIndicators().filter((i) => i.paneId !== 'candle_pane').length,
      candlePane: chart.getSize('candle_pane'),
    };
  },
  setBarSpace: (space: number) => {
    chart.setBarSpace(space);
    runFrame();
  },
  /** Median script time of a frame painting the whole chart again. */
  fullRedraw: (samples: number, warmup: number) =>
    sampleFrames(samples, warmup, () => frames.mark(chartTarget!, EVERYTHING)),
  /** Median script time of a scroll by `distance` px (back and forth) and its frame. */
  scroll: (samples: number, warmup: number, distance: number) =>
    sampleFrames(samples, warmup, (i) =>
      chart.scrollByDistance(i % 2 === 0 ? distance : -distance),
    ),
  /** Median script time of a zoom between two bar spaces and its frame. */
  zoom: (samples: number, warmup: number, spaces: readonly [number, number]) =>
    sampleFrames(samples, warmup, (i) => chart.setBarSpace(spaces[i % 2]!)),
};
window.engineBench = bench;
