// How a scroll moves over time once the pointer lets go (inertia) or when a scroll is asked
// for with a duration. Functions of elapsed milliseconds: the caller's frame clock drives
// them, so they are checked without a page.

export interface PointerSample {
  /** Milliseconds, any clock. */
  time: number;
  x: number;
}

export interface Motion {
  /** Pixels moved after `elapsed` ms since the start, and whether the motion is over. */
  at(elapsed: number): { distance: number; done: boolean };
}

// Samples older than this before the release say nothing about the throw.
const VELOCITY_WINDOW_MS = 100;
// A throw slower than this (px/ms) stops where it is let go.
const MIN_THROW_VELOCITY = 0.25;
// Time constant of the decay: the view glides about this long times the release speed.
const DECAY_MS = 325;
// Below this speed (px/ms) the glide counts as stopped.
const STOP_VELOCITY = 0.02;

/** Pointer speed at the release, in px/ms, from the samples of the last moments of a drag. */
export function releaseVelocity(samples: readonly PointerSample[]): number {
  const last = samples.at(-1);
  if (!last) return 0;
  const first = samples.find((sample) => last.time - sample.time <= VELOCITY_WINDOW_MS) ?? last;
  const span = last.time - first.time;
  return span > 0 ? (last.x - first.x) / span : 0;
}

/** A glide that starts at `velocity` px/ms and slows down exponentially; none for a slow release. */
export function inertia(velocity: number): Motion | null {
  if (!(Math.abs(velocity) >= MIN_THROW_VELOCITY)) return null;
  const stopAt = DECAY_MS * Math.log(Math.abs(velocity) / STOP_VELOCITY);
  return {
    at(elapsed) {
      const t = Math.min(Math.max(0, elapsed), stopAt);
      return {
        distance: velocity * DECAY_MS * (1 - Math.exp(-t / DECAY_MS)),
        done: t >= stopAt,
      };
    },
  };
}

/** `distance` pixels covered evenly over `duration` ms (at once when the duration is 0). */
export function linearScroll(distance: number, duration: number): Motion {
  return {
    at(elapsed) {
      if (!(duration > 0) || elapsed >= duration) return { distance, done: true };
      return { distance: (distance * Math.max(0, elapsed)) / duration, done: false };
    },
  };
}
