// The fixed order in which the shell starts. Each step is a named function of the shell;
// a step that fails (a missing element, a broken panel) is reported and the later steps
// still run, so one broken feature never leaves the window without charts.

export const STARTUP_ORDER = [
  'readSettings',
  'createMarketData',
  'registerChartExtensions',
  'readWatchlist',
  'hostSpecificsAndSplash',
  'readWorkspace',
  'wireControls',
  'installFeatures',
  'subscribeSettings',
  'applyAppearance',
  'updateViewport',
  'layOutGrid',
  'refreshToolbar',
  'showClock',
  'firstFrameShown',
  'markReady',
  'watchViewport',
  'watchAndroidOrientation',
  'startClock',
  'refreshQuotes',
  'schedulePolling',
  'startFeatures',
  'registerShutdown',
] as const;

export type StartupStepName = (typeof STARTUP_ORDER)[number];

export type StartupSteps = Record<StartupStepName, () => void>;

export function runStartup(
  steps: StartupSteps,
  onStepError: (step: StartupStepName, error: unknown) => void,
): void {
  for (const name of STARTUP_ORDER) {
    try {
      steps[name]();
    } catch (error) {
      onStepError(name, error);
    }
  }
}
