import { describe, expect, it } from 'vitest';
import { createFrameScheduler, Dirty, type FrameTarget } from './frameScheduler';

function manualClock() {
  const queue: ((now: number) => void)[] = [];
  return {
    clock: { request: (callback: (now: number) => void) => void queue.push(callback) },
    queued: () => queue.length,
    run(now: number) {
      const due = queue.splice(0);
      for (const callback of due) callback(now);
    },
  };
}

function recorder(log: string[], name: string): FrameTarget {
  return { paint: (dirty, now) => void log.push(`${name}:${dirty}@${now}`) };
}

describe('frame scheduler', () => {
  it('paints each marked chart once per frame with everything marked since, and asks for frames only when needed', () => {
    const frames = manualClock();
    const scheduler = createFrameScheduler(frames.clock);
    const log: string[] = [];
    const a = recorder(log, 'a');
    const b = recorder(log, 'b');
    expect(frames.queued()).toBe(0);
    scheduler.mark(a, Dirty.lastBar);
    scheduler.mark(b, Dirty.crosshair);
    scheduler.mark(a, Dirty.crosshair);
    expect(frames.queued()).toBe(1);
    frames.run(16);
    expect(log).toEqual([`a:${Dirty.lastBar | Dirty.crosshair}@16`, `b:${Dirty.crosshair}@16`]);
    expect(frames.queued()).toBe(0);
    scheduler.mark(b, Dirty.size);
    scheduler.forget(b);
    frames.run(32);
    expect(log).toHaveLength(2);
  });

  it('advances motions before painting, every frame until they finish or are cancelled', () => {
    const frames = manualClock();
    const scheduler = createFrameScheduler(frames.clock);
    const log: string[] = [];
    const chart = recorder(log, 'c');
    let left = 3;
    scheduler.animate((now) => {
      log.push(`step@${now}`);
      scheduler.mark(chart, Dirty.range);
      return --left > 0;
    });
    const cancel = scheduler.animate(() => {
      log.push('other');
      return true;
    });
    frames.run(1);
    cancel();
    frames.run(2);
    frames.run(3);
    frames.run(4);
    expect(log).toEqual([
      'step@1',
      'other',
      `c:${Dirty.range}@1`,
      'step@2',
      `c:${Dirty.range}@2`,
      'step@3',
      `c:${Dirty.range}@3`,
    ]);
    expect(frames.queued()).toBe(0);
  });

  it('paints the other charts when one fails, and paints again at the next mark', () => {
    const frames = manualClock();
    const scheduler = createFrameScheduler(frames.clock);
    const log: string[] = [];
    scheduler.mark(
      {
        paint: () => {
          throw new Error('broken');
        },
      },
      Dirty.data,
    );
    scheduler.mark(recorder(log, 'ok'), Dirty.data);
    expect(() => frames.run(5)).toThrow('broken');
    expect(log).toEqual([`ok:${Dirty.data}@5`]);
    scheduler.mark(recorder(log, 'next'), Dirty.styles);
    frames.run(6);
    expect(log).toHaveLength(2);
  });
});
