// How long a periodic request waits after failures. Every poller of the terminal (bar feed
// groups, the quote cycle, the overview and the watchlist) backs off the same way, so a
// failing network gets fewer requests, not more: the delay doubles with each consecutive
// failure up to a cap, and a random share is taken off it so pollers that failed together
// do not retry in step. The cap bounds the wait, so a recovery is seen within one cap.

export interface BackoffPolicy {
  /** The delay while healthy, and the unit the failures double. */
  baseMs: number;
  /** The longest delay, jitter included. */
  capMs: number;
  /** Doublings stop after this many failures (the cap still applies). */
  maxDoublings?: number;
  /** The largest share (0…1) of a failure delay taken off at random. */
  jitter?: number;
}

export const DEFAULT_JITTER = 0.2;

/**
 * The delay after `failures` consecutive failures: `baseMs` with none, else
 * min(cap, base × 2^failures) less up to `jitter` of it. `random` returns [0, 1).
 */
export function backoffDelay(
  policy: BackoffPolicy,
  failures: number,
  random: () => number = Math.random,
): number {
  const base = Math.max(0, policy.baseMs);
  if (!(failures > 0)) return base;
  const doublings = Math.min(failures, policy.maxDoublings ?? Infinity);
  const full = Math.min(policy.capMs, base * 2 ** doublings);
  const share = Math.min(1, Math.max(0, policy.jitter ?? DEFAULT_JITTER));
  const draw = Math.min(1, Math.max(0, random()));
  return Math.round(full * (1 - share * draw));
}

export interface BackoffGateDeps {
  now: () => number;
  random?: () => number;
}

/**
 * For a path that runs on someone else's cadence (the quote cycle): it asks `due()` before
 * each attempt and reports the outcome; after failures attempts are skipped until the
 * back-off delay has passed.
 */
export interface BackoffGate {
  /** Whether an attempt may be made now. */
  due(): boolean;
  succeeded(): void;
  /** Records a failure; returns the delay until the next attempt is due. */
  failed(): number;
  readonly failures: number;
}

export function createBackoffGate(policy: () => BackoffPolicy, deps: BackoffGateDeps): BackoffGate {
  let failures = 0;
  let dueAt = -Infinity;
  return {
    due: () => deps.now() >= dueAt,
    succeeded() {
      failures = 0;
      dueAt = -Infinity;
    },
    failed() {
      failures += 1;
      const delay = backoffDelay(policy(), failures, deps.random);
      dueAt = deps.now() + delay;
      return delay;
    },
    get failures() {
      return failures;
    },
  };
}
