// The automation hook outside tools read (benchmarks, the host's test probe): the version,
// the grid's state, the request and feed counters and the start-up marks. The diagnostics
// panel extends this same hook with its frame-rate and baseline operations.

import type { FeedStats } from '../data/barFeed';
import { appVersion } from '../data/buildConfig';
import type { RequestStatsSnapshot } from '../data/request';
import type { Grid } from './grid';
import { FIRST_QUOTE_MARK, READY_MARK, SPLASH_DISMISS_MARK, SPLASH_HIDDEN_MARK } from './marks';
import type { Layout } from './state/settings';

export const AUTOMATION_HOOK = '__TAVRO_DIAGNOSTICS__';
export const APP_VERSION = appVersion;

export interface AutomationSources {
  grid(): Grid;
  requestedLayout(): Layout;
  requestStats(): RequestStatsSnapshot;
  feedStats(): FeedStats;
}

function mark(scope: object, name: string): number | null {
  const value = (scope as Record<string, unknown>)[name];
  return typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : null;
}

export function collectReport(sources: AutomationSources, scope: object = globalThis) {
  const grid = sources.grid();
  const slots = grid.slots();
  return {
    schemaVersion: 1,
    collectedAt: new Date().toISOString(),
    version: APP_VERSION,
    requests: sources.requestStats(),
    marketData: sources.feedStats(),
    windows: {
      count: slots.length,
      layout: grid.shownLayout(),
      requestedLayout: sources.requestedLayout(),
      activeIndex: grid.activeSlot(),
      maximizedIndex: grid.maximizedSlot(),
      cells: slots.map((index) => {
        const cell = grid.cellAt(index);
        return { index, ticker: cell?.state.ticker ?? '', period: cell?.state.period ?? '' };
      }),
    },
    performance: {
      appReadyMs: mark(scope, READY_MARK),
      firstQuoteMs: mark(scope, FIRST_QUOTE_MARK),
      splashDismissMs: mark(scope, SPLASH_DISMISS_MARK),
      splashHiddenMs: mark(scope, SPLASH_HIDDEN_MARK),
    },
  };
}

export function registerAutomationHook(
  sources: AutomationSources,
  scope: object = globalThis,
): void {
  Object.defineProperty(scope, AUTOMATION_HOOK, {
    value: Object.freeze({ version: APP_VERSION, collect: () => collectReport(sources, scope) }),
    configurable: true,
  });
}
