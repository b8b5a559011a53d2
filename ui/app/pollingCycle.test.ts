import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPollingCycle, nextCycleDelay } from './pollingCycle';
import { pageTimers } from '../base/timers';

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

/** A cycle whose one task takes `taskMs` and records when it started. */
function setup(settings: { live: boolean; pollMs: number }, taskMs: number) {
  const starts: number[] = [];
  const task = () => {
    starts.push(Date.now());
    return new Promise((resolve) => setTimeout(resolve, taskMs));
  };
  const failing = () => Promise.reject(new Error('行情快照 失败'));
  const throwing = () => {
    throw new Error('sync failure');
  };
  const cycle = createPollingCycle({
    timers: pageTimers,
    readLiveSettings: () => settings,
    tasks: () => [task, failing, throwing],
  });
  return { starts, cycle };
}

describe('polling cycle', () => {
  it.each([
    // live, pollMs, started, now → delay
    [true, 3000, 0, 1000, 2000],
    [true, 3000, 0, 5000, 250],
    [true, 100, 0, 0, 250],
    [true, 3000, 500, 0, 3000],
    [false, 3000, 0, 1000, 1000],
  ])('delay (live %s, pollMs %s, %s→%s) is %s', (live, pollMs, started, now, delay) => {
    expect(nextCycleDelay(live, pollMs, started, now)).toBe(delay);
  });

  it('first cycle after pollMs; a 1000 ms cycle is followed 2000 ms after it ended', async () => {
    const { starts, cycle } = setup({ live: true, pollMs: 3000 }, 1000);
    cycle.start();
    await vi.advanceTimersByTimeAsync(6100);
    expect(starts).toEqual([3000, 6000]);
    cycle.stop();
  });

  it('a cycle longer than pollMs is followed 250 ms after it ends', async () => {
    const { starts, cycle } = setup({ live: true, pollMs: 3000 }, 4000);
    cycle.start();
    await vi.advanceTimersByTimeAsync(7300);
    expect(starts).toEqual([3000, 7250]);
    cycle.stop();
  });

  it('with live off nothing is fetched; turning it on starts within a second', async () => {
    const settings = { live: false, pollMs: 3000 };
    const { starts, cycle } = setup(settings, 10);
    cycle.start();
    await vi.advanceTimersByTimeAsync(20_000);
    expect(starts).toEqual([]);
    settings.live = true;
    const onAt = Date.now();
    await vi.advanceTimersByTimeAsync(1000);
    expect(starts).toHaveLength(1);
    expect((starts[0] as number) - onAt).toBeLessThanOrEqual(1000);
    cycle.stop();
  });

  it('stop leaves no timer behind', async () => {
    const { cycle } = setup({ live: true, pollMs: 3000 }, 10);
    cycle.start();
    await vi.advanceTimersByTimeAsync(3500);
    cycle.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
