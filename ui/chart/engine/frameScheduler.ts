// One frame loop for the whole window. Charts say what of theirs is out of date; the next
// animation frame first advances every running motion (a glide, a timed scroll), then paints
// each chart with something out of date exactly once, with everything marked since its last
// paint. Nothing paints outside the frame, and a frame is only asked for when there is work.

/** What of a chart is out of date, as bits so a frame merges them cheaply. */
export const Dirty = {
  /** The bars or the indicators' results changed: everything is drawn again. */
  data: 1,
  /** The visible bars or a value range moved. */
  range: 2,
  size: 4,
  styles: 8,
  crosshair: 16,
  overlays: 32,
  /** Only the newest bar changed and the value range stayed. */
  lastBar: 64,
  /** The text under the last price changed (the countdown). */
  priceLabel: 128,
} as const;

export interface FrameTarget {
  paint(dirty: number, now: number): void;
}

/** Called every frame with the frame's time until it answers false. */
export type FrameStep = (now: number) => boolean;

export interface FrameScheduler {
  mark(target: FrameTarget, dirty: number): void;
  /** Runs `step` at each frame before painting, until it answers false or is cancelled. */
  animate(step: FrameStep): () => void;
  /** The target is gone: nothing of it is painted any more. */
  forget(target: FrameTarget): void;
}

export interface FrameClock {
  request(callback: (now: number) => void): void;
}

export function createFrameScheduler(clock: FrameClock): FrameScheduler {
  let pending = new Map<FrameTarget, number>();
  const steps = new Set<FrameStep>();
  let requested = false;

  const frame = (now: number) => {
    requested = false;
    for (const step of [...steps]) {
      if (!steps.has(step)) continue;
      let more = false;
      try {
        more = step(now);
      } finally {
        if (!more) steps.delete(step);
      }
    }
    const due = pending;
    pending = new Map();
    let failure: unknown;
    for (const [target, dirty] of due) {
      // One chart that fails to paint must not keep the others from painting.
      try {
        target.paint(dirty, now);
      } catch (error) {
        failure ??= error;
      }
    }
    if (steps.size > 0) request();
    if (failure !== undefined) throw failure;
  };

  const request = () => {
    if (requested) return;
    requested = true;
    clock.request(frame);
  };

  return {
    mark(target, dirty) {
      pending.set(target, (pending.get(target) ?? 0) | dirty);
      request();
    },
    animate(step) {
      steps.add(step);
      request();
      return () => void steps.delete(step);
    },
    forget(target) {
      pending.delete(target);
    },
  };
}

let windowScheduler: FrameScheduler | undefined;

/** The window's one scheduler, driven by its animation frames. */
export function windowFrames(): FrameScheduler {
  windowScheduler ??= createFrameScheduler({
    request: (callback) => void requestAnimationFrame(callback),
  });
  return windowScheduler;
}
