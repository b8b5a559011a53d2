import { describe, expect, it } from 'vitest';
import { createSecondTicker } from './secondTicker';

function fakeTimers(start: number) {
  let now = start;
  const queue: { at: number; callback: () => void; id: number }[] = [];
  let ids = 0;
  return {
    timers: {
      now: () => now,
      setTimeout(callback: () => void, ms: number) {
        queue.push({ at: now + ms, callback, id: ++ids });
        return ids;
      },
      clearTimeout(handle: unknown) {
        const index = queue.findIndex((t) => t.id === handle);
        if (index >= 0) queue.splice(index, 1);
      },
    },
    pending: () => queue.length,
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        queue.sort((a, b) => a.at - b.at);
        const next = queue[0];
        if (!next || next.at > end) break;
        queue.shift();
        now = next.at;
        next.callback();
      }
      now = end;
    },
  };
}

describe('second ticker', () => {
  it('runs every listener in one timer at each whole second, and sleeps without listeners', () => {
    const clock = fakeTimers(10_400);
    const ticker = createSecondTicker(clock.timers);
    const seen: [string, number][] = [];
    const stopClock = ticker.subscribe((now) => seen.push(['clock', now]));
    const stopCell = ticker.subscribe((now) => seen.push(['cell', now]));
    expect(clock.pending()).toBe(1);
    clock.advance(2000);
    expect(seen).toEqual([
      ['clock', 11_000],
      ['cell', 11_000],
      ['clock', 12_000],
      ['cell', 12_000],
    ]);
    stopCell();
    clock.advance(1000);
    expect(seen.at(-1)).toEqual(['clock', 13_000]);
    stopClock();
    expect(clock.pending()).toBe(0);
    ticker.subscribe(() => undefined);
    expect(clock.pending()).toBe(1);
  });

  it('keeps ticking for the others when one listener throws or leaves during a tick', () => {
    const clock = fakeTimers(0);
    const ticker = createSecondTicker(clock.timers);
    let calls = 0;
    const stop = ticker.subscribe(() => {
      stop();
      throw new Error('broken');
    });
    ticker.subscribe(() => (calls += 1));
    const error = console.error;
    console.error = () => undefined;
    try {
      clock.advance(3100);
    } finally {
      console.error = error;
    }
    expect(calls).toBe(3);
    expect(clock.pending()).toBe(1);
  });
});
