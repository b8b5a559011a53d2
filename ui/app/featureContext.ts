// What a feature is handed when it is installed: the page and the program's services (the
// environment), and the shell with its events and the features' shared entries. A feature
// folder exports one `install(context)` of this shape; `main.ts` lists them in start-up order.

import type { Disposer } from '../base/listeners';
import type { Timers } from '../base/timers';
import type { HostInvoke } from '../data/hostBridge';
import type { Security } from '../data/types';
import type { MarketServices } from './marketServices';
import type { createMenus } from './page/menus';
import type { Services } from './services';
import type { InstallFeature, Shell } from './shellContract';
import type { EnumerableKeyValueStore } from './state/keyValueStore';
import type { RecentSymbols } from './state/recentSymbols';

/** The searches the security pickers share: the recent list first, then the directory. */
export interface SecurityFinder {
  recent: RecentSymbols;
  listRecentSymbols(limit: number): Security[];
  searchSecurities(text: string, limit: number): Promise<Security[]>;
}

export interface PageEnvironment {
  doc: Document;
  win: Window;
  kv: EnumerableKeyValueStore;
  /** Stops every later write to the store (between a reset and the reload). */
  sealStore(): void;
  timers: Timers;
  hostInvoke: HostInvoke | null;
  androidShell: boolean;
  gridElement: HTMLElement;
  /** The market services once start-up has created them. */
  market(): MarketServices;
  menus: ReturnType<typeof createMenus>;
  securities: SecurityFinder;
}

export interface FeatureContext extends PageEnvironment {
  shell: Shell;
  on: Shell['on'];
  services: Services;
}

export type Feature = (context: FeatureContext) => Disposer;

/** The features bound to the page, in the order given, as the shell installs them. */
export function bindFeatures(
  env: PageEnvironment,
  features: Readonly<Record<string, Feature>>,
): Record<string, InstallFeature> {
  return Object.fromEntries(
    Object.entries(features).map(([name, install]) => [
      name,
      (shell: Shell) => install({ ...env, shell, on: shell.on, services: shell.services }),
    ]),
  );
}

/** One disposer for several. */
export const disposeAll =
  (...disposers: Disposer[]): Disposer =>
  () => {
    for (const dispose of disposers) dispose();
  };

/** The grid once the workspace is read; null before. */
export function readyGrid(shell: Shell): ReturnType<Shell['grid']> | null {
  try {
    return shell.grid();
  } catch {
    return null;
  }
}

/** The sidebar views that stand as panels (objects, alerts, comparisons) give way to the list. */
export function closeContextPanels(shell: Shell): void {
  const tabs = shell.contextTabs();
  if (['objects', 'alerts', 'compare'].includes(tabs.current())) tabs.showContextTab('watchlist');
}
