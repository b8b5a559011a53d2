import { describe, expect, it } from 'vitest';
import { barTimeScale } from './timeScale';

const at = (text: string) => new Date(text).getTime();
const MIN5 = 5 * 60_000;

describe('bar time scale', () => {
  const minuteBars = [0, 1, 2, 5].map((i) => ({ timestamp: at('2026-03-02T09:35') + i * MIN5 }));
  const scale = barTimeScale(minuteBars, { type: 'minute', span: 5 });

  it('gives a bar its own time and extrapolates whole periods beyond either end', () => {
    expect(scale.timeAt(3)).toBe(minuteBars[3]!.timestamp);
    expect(scale.timeAt(5)).toBe(minuteBars[3]!.timestamp + 2 * MIN5);
    expect(scale.timeAt(-2)).toBe(minuteBars[0]!.timestamp - 2 * MIN5);
    expect(barTimeScale([], { type: 'day', span: 1 }).timeAt(0)).toBeUndefined();
    expect(barTimeScale(minuteBars, null).timeAt(9)).toBeUndefined();
  });

  it('places a time at the nearest bar inside the list and counts periods outside it', () => {
    const first = minuteBars[0]!.timestamp;
    expect(
      [
        first,
        first + MIN5 + 1000,
        first + 3 * MIN5,
        first + 4 * MIN5,
        first + 7 * MIN5,
        first - 3 * MIN5,
      ].map(scale.indexOf),
    ).toEqual([0, 1, 2, 3, 5, -3]);
  });

  it('counts months by the calendar and keeps the day within short months', () => {
    const months = barTimeScale(
      [{ timestamp: at('2025-11-28T00:00') }, { timestamp: at('2026-01-30T00:00') }],
      { type: 'month', span: 1 },
    );
    expect(new Date(months.timeAt(2)!).toDateString()).toBe(new Date(2026, 1, 28).toDateString());
    expect(new Date(months.timeAt(-1)!).toDateString()).toBe(new Date(2025, 9, 28).toDateString());
    expect(months.indexOf(at('2026-05-01T00:00'))).toBe(5);
    const weeks = barTimeScale([{ timestamp: at('2026-03-02T00:00') }], { type: 'week', span: 1 });
    expect(weeks.timeAt(2)! - weeks.timeAt(0)!).toBe(14 * 86_400_000);
  });
});
