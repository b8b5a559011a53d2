// The automation hook outside tools read (benchmarks, the host's test probe): the version,
// the full diagnostics report and its text, the performance baseline and the frame-rate
// sampler's switches.

import { appVersion } from '../data/buildConfig';
import type { BaselineCancelled, BaselineResult } from './diagnostics/baseline';
import type { DiagnosticsReport } from './diagnostics/report';

export const AUTOMATION_HOOK = '__TAVRO_DIAGNOSTICS__';
export const APP_VERSION = appVersion;

export interface AutomationOperations {
  collect(): DiagnosticsReport;
  format(report: DiagnosticsReport | null | undefined): string;
  /** Resets the frame-rate statistics and samples for `durationMs` (default 60 s). */
  baseline(durationMs?: number): Promise<BaselineResult | BaselineCancelled>;
  startFpsSampler(): void;
  stopFpsSampler(): void;
}

export function registerAutomationHook(
  operations: AutomationOperations,
  scope: object = globalThis,
): void {
  Object.defineProperty(scope, AUTOMATION_HOOK, {
    value: Object.freeze({ version: APP_VERSION, ...operations }),
    configurable: true,
  });
}
