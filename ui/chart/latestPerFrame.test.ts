import { describe, expect, it } from 'vitest';
import { latestPerFrame } from './latestPerFrame';

describe('latestPerFrame', () => {
  it('applies only the newest value of a frame, then asks for the next frame again', () => {
    const frames: (() => void)[] = [];
    const applied: number[] = [];
    const offer = latestPerFrame<number>(
      (value) => applied.push(value),
      (callback) => void frames.push(callback),
    );
    offer(1);
    offer(2);
    offer(3);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(applied).toEqual([3]);
    offer(4);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(applied).toEqual([3, 4]);
  });

  it('runs at once without animation frames', () => {
    const applied: string[] = [];
    const offer = latestPerFrame<string>((value) => applied.push(value));
    offer('a');
    offer('b');
    expect(applied).toEqual(['a', 'b']);
  });
});
