// The bars of the series a cell shows, oldest first, as loaded and received: the one place
// they are kept. The chart may draw them transformed (Heikin-Ashi), which is always worked
// out from the whole history, never kept.
import { mergeBars } from '../../data/barMerge';
import type { Bar } from '../../data/types';
import { heikinAshi } from '../heikinAshi';
import type { ChartTypeKey } from '../styles';

export type History = ReturnType<typeof createHistory>;

export function createHistory() {
  let bars: Bar[] = [];
  const drawn = (chartType: ChartTypeKey): Bar[] =>
    chartType === 'heikin' ? heikinAshi(bars) : bars;
  return {
    bars: (): Bar[] => bars,
    /** The bars as the chart draws them. */
    drawn,
    /** A first screen: the history starts again from it. */
    replace(screen: readonly Bar[]): void {
      bars = mergeBars([], screen);
    },
    /** Older bars joined in; what the chart takes of them, all older than `before`. */
    addOlder(older: readonly Bar[], before: number, chartType: ChartTypeKey): Bar[] {
      bars = mergeBars(bars, older);
      if (chartType !== 'heikin') return [...older];
      return drawn(chartType).filter((bar) => bar.timestamp < before);
    },
    /**
     * Live bars joined in; the one bar the chart takes (it appends it or replaces its newest),
     * while any others of the update reach the history alone.
     */
    addLive(update: readonly Bar[], chartType: ChartTypeKey): Bar | undefined {
      bars = mergeBars(bars, update);
      return chartType === 'heikin' ? drawn(chartType).at(-1) : update.at(-1);
    },
    clear(): void {
      bars = [];
    },
  };
}
