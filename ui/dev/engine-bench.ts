// Benchmark page for the chart engine: one 800×600 chart of 5,000 generated bars with MA over
// the candles and VOL, MACD, KDJ and RSI panes, its frames run by hand (see benchChart). The
// runner (bench/engine) reads the figures through `engineBench`.
import { defaultIndicatorConfig, indicatorLineStyles } from '../chart/indicators/catalog';
import { periodOf } from '../chart/periods';
import { createBenchChart } from './benchChart';
import { walkBars } from './walkBars';

const BARS = 5000;
const PANES = ['VOL', 'MACD', 'KDJ', 'RSI'];

const { chart, runFrame, firstPaint, sampleFrames, markEverything } = createBenchChart();
const bars = walkBars(BARS, 20261217, Date.UTC(2026, 0, 5, 1, 30));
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

declare global {
  interface Window {
    engineBench: typeof bench;
  }
}

const bench = {
  /** Settles the first paint once the bars and the indicators' results are in. */
  ready: () => firstPaint(BARS, 5),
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
  fullRedraw: (samples: number, warmup: number) => sampleFrames(samples, warmup, markEverything),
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
