import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { pageTimers } from '../../base/timers';
import { startTickerRefresh } from './feature';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('market ticker refresh', () => {
  it('refreshes now and every 15 s, never twice at once', async () => {
    let running = 0;
    const started: number[] = [];
    startTickerRefresh(
      pageTimers,
      () => false,
      () => {
        running += 1;
        started.push(running);
        return new Promise((resolve) => setTimeout(() => resolve((running -= 1)), 20_000));
      },
    );
    await vi.advanceTimersByTimeAsync(46_000);
    // 0 s starts, 15 s skipped (still running), 30 s starts, 45 s skipped.
    expect(started).toEqual([1, 1]);
  });

  it('does nothing in the mobile presentation, and nothing after it is stopped', async () => {
    let mobile = true;
    let refreshes = 0;
    const stop = startTickerRefresh(
      pageTimers,
      () => mobile,
      async () => (refreshes += 1),
    );
    await vi.advanceTimersByTimeAsync(15_000);
    expect(refreshes).toBe(0);
    mobile = false;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(refreshes).toBe(1);
    stop();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(refreshes).toBe(1);
  });
});
