// Our data loader as the library's: every answer counts once, answers and live bars of an
// earlier load are dropped, a reset clears the old candles at once, and a live bar that
// changes nothing is not passed on.

import type {
  Chart as LibraryChart,
  DataLoader as LibraryDataLoader,
  KLineData,
} from 'klinecharts';
import type { DataLoader, PeriodRecord } from './types';

/** The chart's load state, shared with the chart that starts each generation. */
export interface LoadGeneration {
  /** Every reset starts a new generation; answers and live bars of older ones are dropped. */
  generation: number;
  /**
   * Set while an empty answer clears the old candles; the library's subscription that
   * follows it is not the loader's business.
   */
  clearing: boolean;
}

const BAR_FIELDS = ['timestamp', 'open', 'high', 'low', 'close', 'volume', 'turnover'];

/** Whether a live bar would change nothing the chart already holds. */
export function sameBar(held: object | undefined, bar: object): boolean {
  if (!held) return false;
  const a = held as Record<string, unknown>;
  const b = bar as Record<string, unknown>;
  return BAR_FIELDS.every((field) => a[field] === b[field]);
}

export function wrapLoader(
  library: LibraryChart,
  loader: DataLoader,
  load: LoadGeneration,
): LibraryDataLoader {
  return {
    getBars: ({ type, timestamp, symbol, period: askedPeriod, callback }) => {
      const asked = load.generation;
      let answered = false;
      if (type === 'init') {
        // The library keeps the old candles until the answer comes; a reset discards them now.
        load.clearing = true;
        callback([], false);
        load.clearing = false;
      }
      loader.getBars({
        type: type as 'init' | 'forward' | 'backward',
        timestamp,
        symbol,
        period: askedPeriod as PeriodRecord,
        callback: (bars, more) => {
          if (answered || asked !== load.generation) return;
          answered = true;
          callback(bars as KLineData[], more);
        },
      });
    },
    subscribeBar: ({ symbol, period: askedPeriod, callback }) => {
      if (load.clearing) return;
      const asked = load.generation;
      loader.subscribeBar({
        symbol,
        period: askedPeriod as PeriodRecord,
        callback: (bar) => {
          // A poll that changed nothing would recalculate every indicator and redraw
          // every pane for the same picture.
          if (asked !== load.generation || sameBar(library.getDataList().at(-1), bar)) return;
          callback(bar as KLineData);
        },
      });
    },
    unsubscribeBar: ({ symbol, period: askedPeriod }) =>
      loader.unsubscribeBar({ symbol, period: askedPeriod as PeriodRecord }),
  };
}
