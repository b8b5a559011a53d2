// Benchmark page for drawings: one chart of synthetic five-minute bars with every drawing
// template registered, a cell's drawings over an in-page store, and frame timing. The
// runner (bench/drawings) moves the pointer and reads the figures through `drawingsBench`.
import { createMemoryStore } from '../app/state/keyValueStore';
import { createCellDrawings } from '../chart/drawings/cellDrawings';
import type { DrawingRecord } from '../chart/drawings/records';
import { DRAWINGS_STORE_KEY } from '../chart/drawings/store';
import { registerDrawingTemplates } from '../chart/drawings/templates';
import { DRAWING_TOOLS } from '../chart/drawings/tools';
import { addOverlayTemplate, createChart } from '../chart/engine/chartEngine';
import { buildChartStyles } from '../chart/styles';

const KEY = '1.600000|5m';
const BARS = 320;
const STEP = 5 * 60_000;

// Every animation-frame callback is timed; a frame's cost is the sum of its callbacks.
const frameCosts = new Map<number, number>();
const nativeFrame = window.requestAnimationFrame.bind(window);
window.requestAnimationFrame = (callback) =>
  nativeFrame((time) => {
    const start = performance.now();
    callback(time);
    frameCosts.set(time, (frameCosts.get(time) ?? 0) + performance.now() - start);
  });
let moveStart = 0;
const moveCosts: number[] = [];
window.addEventListener('mousemove', () => (moveStart = performance.now()), { capture: true });
window.addEventListener('mousemove', () => moveCosts.push(performance.now() - moveStart));

registerDrawingTemplates(addOverlayTemplate);
const start = Date.UTC(2026, 0, 5, 1, 30);
const bars = Array.from({ length: BARS }, (_, i) => {
  const close = 10 + Math.sin(i / 9) + i / 80;
  return {
    timestamp: start + i * STEP,
    open: close - 0.05,
    high: close + 0.2,
    low: close - 0.2,
    close,
    volume: 1000,
  };
});
const handle = createChart(document.getElementById('chart'), {
  styles: buildChartStyles({ appearance: 'dark' }),
  layout: { barSpaceLimit: { min: 2, max: 120 } },
});
if (!handle) throw new Error('no chart');
const { chart } = handle;
chart.setPeriod({ type: 'minute', span: 5 });
chart.setDataLoader({
  getBars: ({ callback }) => callback(bars, false),
  subscribeBar: () => undefined,
  unsubscribeBar: () => undefined,
});
chart.setSymbol({ ticker: '1.600000', pricePrecision: 2, volumePrecision: 0 });

const templates = DRAWING_TOOLS.flatMap((tool) => (tool.template ? [tool] : []));

/** `count` drawings cycling through every template, spread over the visible bars. */
function records(count: number): DrawingRecord[] {
  return Array.from({ length: count }, (_, i) => {
    const tool = templates[i % templates.length]!;
    const at = 120 + ((i * 7) % 180);
    return {
      name: tool.template!,
      points: Array.from({ length: tool.points ?? 1 }, (_, p) => ({
        timestamp: bars[Math.min(BARS - 1, at + p * 12)]!.timestamp,
        value: bars[at]!.close + (p - 1) * 0.3 + (i % 5) * 0.05,
      })),
      visible: true,
      lock: false,
      ...(tool.template === 'textNote' ? { extendData: { text: `笔记 ${i}` } } : {}),
    };
  });
}

const kv = createMemoryStore();
const drawings = createCellDrawings({
  chart: () => chart,
  drawingKey: () => KEY,
  kv,
  timers: {
    setTimeout: (f, ms) => setTimeout(f, ms),
    clearTimeout: (h) => clearTimeout(h as number),
  },
  now: Date.now,
  editTextNote: async () => undefined,
  onObjectsChange: () => undefined,
  onDrawingSelect: () => undefined,
  onSaveFailed: () => undefined,
});

const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)] ?? NaN;
};

declare global {
  interface Window {
    drawingsBench: typeof bench;
  }
}

const bench = {
  ready: () => chart.getDataList().length === BARS,
  /** Puts `count` drawings straight on the chart (as drawn by hand); the time taken. */
  place(count: number): number {
    chart.removeOverlay();
    const t0 = performance.now();
    for (const record of records(count)) chart.createOverlay({ ...record, paneId: 'candle_pane' });
    return performance.now() - t0;
  },
  overlayCount: () => chart.getOverlays().length,
  /** Restores a stored key written with `count` drawings, `rounds` times; each round's time. */
  restore(count: number, rounds: number) {
    kv.setItem(DRAWINGS_STORE_KEY, JSON.stringify({ [KEY]: { at: 1, list: records(count) } }));
    const times: number[] = [];
    for (let i = 0; i < rounds; i += 1) {
      drawings.forgetKey();
      drawings.markForRestore();
      const t0 = performance.now();
      drawings.restore();
      times.push(performance.now() - t0);
    }
    return { median: median(times), restored: chart.getOverlays().length };
  },
  startTiming() {
    frameCosts.clear();
    moveCosts.length = 0;
  },
  nextFrame: () => new Promise<void>((resolve) => nativeFrame(() => setTimeout(resolve, 0))),
  /** Median per pointer move: its event handling plus the frame it caused. */
  timing() {
    const frames = [...frameCosts.values()];
    return {
      moves: moveCosts.length,
      eventMs: median(moveCosts),
      frameMs: median(frames),
      frames: frames.length,
    };
  },
};
window.drawingsBench = bench;
