// What the shell and the grid tell the features of the window. They publish on one listener
// list; a feature subscribes to the kinds it cares for when it is installed and drops its
// subscriptions with the disposer it returns.

import { createListenerList, type Disposer, type ListenerList } from '../base/listeners';
import type { QuoteSnapshot } from '../data/types';
import type { Settings } from './state/settings';

/** What changed in a cell: it was activated, or its security or its period changed. */
export type CellChange = 'activated' | 'symbol' | 'period';

export type ShellEvent =
  /** Another cell became the active one. */
  | { type: 'activeCellChanged'; slot: number }
  /** A cell was activated again or its security or period changed; `active` if it is the active one. */
  | { type: 'cellsChanged'; slot: number; active: boolean; change: CellChange }
  /** The active cell's crosshair moved to a bar (or left the chart). */
  | { type: 'crosshairMoved'; timestamp: number | null | undefined }
  | { type: 'objectsChanged'; slot: number }
  /** The active cell's selected drawing, null when the selection was cleared. */
  | { type: 'drawingSelected'; drawing: unknown }
  /** A maximised cell covers the window: nothing may stay open over it. */
  | { type: 'cellMaximized'; slot: number }
  | { type: 'settingsChanged'; settings: Settings }
  | { type: 'viewportChanged'; mobile: boolean }
  /** The top bar was drawn again: the period, layout or indicator set on show may differ. */
  | { type: 'layoutChanged' }
  /** The active cell's quote arrived. */
  | { type: 'quoteArrived'; quote: QuoteSnapshot }
  /**
   * One polling cycle: a listener hands its refresh to `wait`, and the next cycle is only
   * scheduled once every refresh handed in has settled.
   */
  | { type: 'cycle'; wait(work: unknown): void }
  /** Start-up drew the first frame: the time for work that may wait until then. */
  | { type: 'firstFrame' }
  /** Start-up refreshes the quotes on show. */
  | { type: 'quotesDue' }
  /** Start-up has scheduled the polling cycle: the time for the features' own timers. */
  | { type: 'running' };

export type ShellEventType = ShellEvent['type'];
export type ShellEventOf<K extends ShellEventType> = Extract<ShellEvent, { type: K }>;

export interface ShellEvents {
  on<K extends ShellEventType>(type: K, listener: (event: ShellEventOf<K>) => void): Disposer;
  publish(event: ShellEvent): void;
}

export function createShellEvents(
  list: ListenerList<ShellEvent> = createListenerList(),
): ShellEvents {
  return {
    on: (type, listener) =>
      list.add((event) => {
        if (event.type === type) listener(event as ShellEventOf<typeof type>);
      }),
    publish: (event) => list.fire(event),
  };
}
