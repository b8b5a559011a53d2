// The pause a periodic path takes after failures: the first failure waits `baseMs`, each
// further one doubles the wait up to `maxMs`, and every wait is stretched by up to a quarter
// at random so that many clients (or many instruments) do not come back in step. A success
// ends the pause. Kept behind this small surface so a shared back-off schedule can take
// its place.

export interface RetryGateOptions {
  baseMs: number;
  maxMs: number;
  random?: () => number;
}

export interface RetryGate {
  /** Whether the path may ask now. */
  allowed(now: number): boolean;
  failed(now: number): void;
  succeeded(): void;
  failures(): number;
}

export function retryDelay(failures: number, options: RetryGateOptions, draw: number): number {
  if (failures <= 0) return 0;
  const plain = Math.min(options.maxMs, options.baseMs * 2 ** Math.min(30, failures - 1));
  return Math.round(plain * (1 + 0.25 * Math.min(1, Math.max(0, draw))));
}

export function createRetryGate(options: RetryGateOptions): RetryGate {
  const random = options.random ?? Math.random;
  let count = 0;
  let until = 0;
  return {
    allowed: (now) => count === 0 || now >= until,
    failed(now) {
      count += 1;
      until = now + retryDelay(count, options, random());
    },
    succeeded() {
      count = 0;
      until = 0;
    },
    failures: () => count,
  };
}
