import { describe, expect, it } from 'vitest';
import { inertia, linearScroll, releaseVelocity } from './scrollMotion';

describe('scroll motion', () => {
  it('measures the release speed over the last moments of the drag only', () => {
    const samples = [
      { time: 0, x: 0 },
      { time: 500, x: 0 },
      { time: 560, x: 30 },
      { time: 600, x: 50 },
    ];
    expect(releaseVelocity(samples)).toBeCloseTo(0.5);
    expect(releaseVelocity([{ time: 0, x: 10 }])).toBe(0);
    expect(releaseVelocity([])).toBe(0);
  });

  it('glides on after a throw, slowing down, and stops; a slow release does not glide', () => {
    expect(inertia(0.1)).toBeNull();
    expect(inertia(Number.NaN)).toBeNull();
    for (const velocity of [1.5, -2]) {
      const glide = inertia(velocity)!;
      const steps = [0, 16, 100, 300, 1000, 5000].map((t) => glide.at(t));
      expect(steps[0]!.distance + 0).toBe(0);
      const distances = steps.map((s) => Math.abs(s.distance));
      const gains = distances.slice(1).map((d, i) => d - distances[i]!);
      // Always further, each step gaining less per millisecond.
      expect(gains.every((g) => g >= 0)).toBe(true);
      expect(gains[0]! / 16).toBeGreaterThan(gains[1]! / 84);
      expect(steps.at(-1)!.done).toBe(true);
      expect(Math.sign(steps.at(-1)!.distance)).toBe(Math.sign(velocity));
      expect(Math.abs(steps.at(-1)!.distance)).toBeLessThan(Math.abs(velocity) * 325);
    }
  });

  it('covers a timed scroll evenly and an untimed one at once', () => {
    const timed = linearScroll(200, 100);
    expect([0, 25, 100, 150].map((t) => timed.at(t))).toEqual([
      { distance: 0, done: false },
      { distance: 50, done: false },
      { distance: 200, done: true },
      { distance: 200, done: true },
    ]);
    expect(linearScroll(-40, 0).at(0)).toEqual({ distance: -40, done: true });
  });
});
