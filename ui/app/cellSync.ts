// Carrying one cell's action over to the other cells of the grid. The receiving cells report
// the change back like one of their own; a flag held while an action is carried over keeps
// those reports from spreading again.

import type { GridCell } from './cellContract';
import type { Timers } from '../base/timers';

export interface CellSync {
  /** Runs `action` on every cell, unless an action is being carried over already. */
  broadcast(action: (cell: GridCell, slot: number) => void): void;
  /** Loads the security in the other cells; the flag holds until they have all loaded. */
  symbol(from: number, ticker: string, secid: string): void;
  period(from: number, period: string): void;
  /** Holds the flag until `work` has finished, failed or not. */
  hold(work: () => Promise<unknown>): Promise<void>;
}

export function createCellSync(
  timers: Pick<Timers, 'setTimeout'>,
  cells: ReadonlyMap<number, { cell: GridCell }>,
): CellSync {
  let syncing = false;

  // "After the current event": the receiving cells' own notifications, fired while the
  // action runs or from the chart's next tick, must find the guard still set.
  const afterEvent = (callback: () => void): void => {
    timers.setTimeout(callback, 0);
  };

  function broadcast(action: (cell: GridCell, slot: number) => void): void {
    if (syncing) return;
    syncing = true;
    try {
      for (const [slot, { cell }] of cells) action(cell, slot);
    } finally {
      afterEvent(() => {
        syncing = false;
      });
    }
  }

  return {
    broadcast,
    symbol(from, ticker, secid) {
      if (syncing) return;
      syncing = true;
      const others = [...cells].filter(([slot]) => slot !== from);
      const loads = others.map(([, { cell }]) =>
        Promise.resolve()
          .then(() => cell.setSymbol(ticker, secid))
          .catch(() => undefined),
      );
      void Promise.all(loads).then(() => {
        syncing = false;
      });
    },
    period(from, period) {
      broadcast((cell, slot) => {
        if (slot !== from) cell.setPeriod(period);
      });
    },
    async hold(work) {
      syncing = true;
      try {
        await work();
      } finally {
        syncing = false;
      }
    },
  };
}
