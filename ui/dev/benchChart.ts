// The chart of the engine's benchmark pages: one chart on the page's #chart, on a frame
// scheduler of its own whose frames the page runs by hand, so a frame's script time is
// measured alone.
import { createCanvasChart } from '../chart/engine/canvasChart';
import { addIndicatorTemplate } from '../chart/engine/chartEngine';
import {
  createFrameScheduler,
  Dirty,
  type FrameScheduler,
  type FrameTarget,
} from '../chart/engine/frameScheduler';
import { catalogIndicatorTemplates } from '../chart/indicators/templates';
import { buildChartStyles } from '../chart/styles';

const EVERYTHING = Object.values(Dirty).reduce((all, bit) => all | bit, 0);

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

export function createBenchChart() {
  // The frame the chart asked for waits here until the page runs it.
  let pendingFrame: ((now: number) => void) | null = null;
  let chartTarget: FrameTarget | null = null;
  const scheduler = createFrameScheduler({ request: (callback) => (pendingFrame = callback) });
  const frames: FrameScheduler = {
    ...scheduler,
    mark(target, dirty) {
      chartTarget = target;
      scheduler.mark(target, dirty);
    },
  };

  /** Runs the frame asked for, if any; whether there was one. */
  function runFrame(): boolean {
    const frame = pendingFrame;
    pendingFrame = null;
    frame?.(performance.now());
    return frame !== null;
  }

  /**
   * `change` then the frame it caused, `warmup` unmeasured times and `samples` measured ones:
   * the median script time and how many measured changes did cause a frame. With `settle`, the
   * microtasks the change queued (an indicator calculation) run before the frame, within the
   * time.
   */
  async function sampleFrames(
    samples: number,
    warmup: number,
    change: (i: number) => void,
    { settle = false } = {},
  ) {
    const times: number[] = [];
    let painted = 0;
    for (let i = 0; i < warmup + samples; i += 1) {
      const start = performance.now();
      change(i);
      if (settle) await Promise.resolve();
      const ran = runFrame();
      const spent = performance.now() - start;
      if (i < warmup) continue;
      times.push(spent);
      if (ran) painted += 1;
    }
    return { medianMs: median(times), painted };
  }

  for (const template of catalogIndicatorTemplates()) addIndicatorTemplate(template);
  const handle = createCanvasChart(
    document.getElementById('chart'),
    { styles: buildChartStyles({ appearance: 'dark' }) },
    frames,
  );
  if (!handle) throw new Error('no chart');
  const { chart } = handle;

  /** Settles the first paint; whether the chart then holds `bars` bars and `indicators` indicators. */
  async function firstPaint(bars: number, indicators: number): Promise<boolean> {
    await Promise.resolve();
    runFrame();
    return chart.getDataList().length === bars && chart.getIndicators().length === indicators;
  }

  return {
    chart,
    runFrame,
    firstPaint,
    sampleFrames,
    /** Marks the whole chart out of date, as a full redraw would. */
    markEverything: () => frames.mark(chartTarget!, EVERYTHING),
  };
}
