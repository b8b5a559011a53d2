// Frame rate as the page paints it: frames counted per second of frame time. It runs
// only while the diagnostics panel is open or a baseline samples, since asking for every
// frame keeps the page painting.

export const MAX_FPS_SAMPLES = 600;

export interface FrameSource {
  request(callback: (time: number) => void): unknown;
  cancel(handle: unknown): void;
}

export interface FpsSnapshot {
  running: boolean;
  current: number | null;
  min: number | null;
  max: number | null;
  samples: number;
  hidden: boolean;
}

export interface FpsSampler {
  start(): void;
  stop(): void;
  reset(): void;
  /** The latest one-second sample, 0 before the first. */
  current(): number;
  running(): boolean;
  snapshot(hidden: boolean): FpsSnapshot;
}

/** `frames` is null where the runtime has no frame callbacks; `onStart` runs on every start. */
export function createFpsSampler(
  frames: FrameSource | null,
  onStart: () => void = () => {},
): FpsSampler {
  let running = false;
  let pending: unknown = null;
  let count = 0;
  let lastSampleAt = 0;
  let current = 0;
  let min = Number.POSITIVE_INFINITY;
  let max = 0;
  let samples: number[] = [];

  function reset(): void {
    count = 0;
    lastSampleAt = 0;
    current = 0;
    min = Number.POSITIVE_INFINITY;
    max = 0;
    samples = [];
  }

  function onFrame(time: number): void {
    pending = null;
    if (!running || !frames) return;
    count += 1;
    if (lastSampleAt === 0) lastSampleAt = time;
    const span = time - lastSampleAt;
    if (span >= 1000) {
      const sample = Math.round((count * 1000) / span);
      current = sample;
      min = Math.min(min, sample);
      max = Math.max(max, sample);
      samples.push(sample);
      if (samples.length > MAX_FPS_SAMPLES) samples.shift();
      count = 0;
      lastSampleAt = time;
    }
    pending = frames.request(onFrame);
  }

  return {
    start() {
      if (running || !frames) return;
      reset();
      onStart();
      running = true;
      pending = frames.request(onFrame);
    },
    stop() {
      running = false;
      if (pending !== null) frames?.cancel(pending);
      pending = null;
    },
    reset,
    current: () => current,
    running: () => running,
    snapshot: (hidden) => ({
      running,
      current: current === 0 ? null : current,
      min: Number.isFinite(min) ? min : null,
      max: max === 0 ? null : max,
      samples: samples.length,
      hidden,
    }),
  };
}
