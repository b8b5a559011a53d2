// What the features of the window offer one another: each provides its own entry when it is
// installed, and the others look it up at the moment they need it, so the order in which
// features are installed never matters to these calls and a feature left out is simply
// absent (nothing to close, nothing to open).

import type { Disposer } from '../base/listeners';
import type { MountAdvancedSettings } from './settings/advancedSettings';
import type { UpdateController } from './update/updateController';

/** An overlay or panel that can be asked whether it is open and to close. */
export interface Closable {
  isOpen(): boolean;
  close(): void;
}

export interface Openable extends Closable {
  open(): void;
}

export interface ServiceMap {
  settingsPanel: Openable;
  diagnosticsPanel: Openable;
  indicatorPanel: Closable & { open(key?: string): void };
  palette: Closable & { toggle(): void };
  symbolSearch: Closable & { openTyped(text: string): void };
  /** Switches the active cell to a security and records it with the watchlist's views. */
  activeSymbol: { switchActiveSymbol(ticker: string, secid?: string): Promise<void> };
  exportChart: { exportActiveChart(kind: 'png' | 'csv'): Promise<void> };
  /** The refresh interval, data source, update and reset controls as one mountable view. */
  advancedSettings: { mount: MountAdvancedSettings };
  update: { controller: UpdateController; defaultAddress: string };
  alerts: { count(): number };
  drawings: {
    /** The property inspector, as Escape closes it: the selection goes with it. */
    inspector: Closable;
    /** The objects tab. */
    objects: Closable;
    /** True when a drawing was deleted. */
    deleteSelected(): boolean;
    undo(): void;
    redo(): void;
  };
}

export type ServiceName = keyof ServiceMap;

export interface Services {
  /** Offers the entry; the returned function withdraws it. */
  provide<K extends ServiceName>(name: K, service: ServiceMap[K]): Disposer;
  /** The entry as provided, or undefined while no installed feature offers it. */
  use<K extends ServiceName>(name: K): ServiceMap[K] | undefined;
}

export function createServices(): Services {
  const entries = new Map<ServiceName, unknown>();
  return {
    provide(name, service) {
      entries.set(name, service);
      return () => {
        if (entries.get(name) === service) entries.delete(name);
      };
    },
    use: <K extends ServiceName>(name: K) => entries.get(name) as ServiceMap[K] | undefined,
  };
}
