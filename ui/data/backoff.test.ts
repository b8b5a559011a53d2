import { describe, expect, it } from 'vitest';
import { backoffDelay, createBackoffGate } from './backoff';

describe('backoffDelay', () => {
  const policy = { baseMs: 3000, capMs: 15_000, maxDoublings: 3 };

  it.each([
    [0, 3000],
    [1, 6000],
    [2, 12_000],
    [3, 15_000],
    [9, 15_000],
  ])('after %i failures waits %i ms without jitter', (failures, expected) => {
    expect(backoffDelay(policy, failures, () => 0)).toBe(expected);
  });

  it('stops doubling after maxDoublings and never exceeds the cap', () => {
    expect(backoffDelay({ baseMs: 1000, capMs: 15_000, maxDoublings: 3 }, 6, () => 0)).toBe(8000);
    expect(backoffDelay({ baseMs: 10_000, capMs: 15_000 }, 1, () => 0)).toBe(15_000);
  });

  it('takes at most the jitter share off a failure delay, never off the healthy one', () => {
    const jittered = { ...policy, jitter: 0.2 };
    expect(backoffDelay(jittered, 3, () => 0.999999)).toBe(12_000);
    expect(backoffDelay(jittered, 3, () => 0.5)).toBe(13_500);
    expect(backoffDelay(jittered, 0, () => 0.999999)).toBe(3000);
    // A broken random source cannot push it outside [cap × (1 − jitter), cap].
    expect(backoffDelay(jittered, 3, () => 7)).toBe(12_000);
    expect(backoffDelay(jittered, 3, () => -1)).toBe(15_000);
  });
});

describe('createBackoffGate', () => {
  it('skips attempts until the delay has passed and opens at once after a success', () => {
    let now = 0;
    const gate = createBackoffGate(() => ({ baseMs: 3000, capMs: 15_000 }), {
      now: () => now,
      random: () => 0,
    });
    expect(gate.due()).toBe(true);
    expect(gate.failed()).toBe(6000);
    now = 5999;
    expect(gate.due()).toBe(false);
    now = 6000;
    expect(gate.due()).toBe(true);
    expect(gate.failed()).toBe(12_000);
    expect(gate.failed()).toBe(15_000);
    expect(gate.failures).toBe(3);
    gate.succeeded();
    expect(gate.failures).toBe(0);
    expect(gate.due()).toBe(true);
  });
});
