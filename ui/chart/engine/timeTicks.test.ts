import { describe, expect, it } from 'vitest';
import { crosshairTimeText, timeTicks } from './timeTicks';
import type { PeriodRecord } from './types';

/** Five-minute bars of `days` trading days from 2 March 2026, stamped at each bar's end. */
function sessionBars(days: number): number[] {
  const times: number[] = [];
  for (let day = 0; day < days; day += 1)
    for (const [start, end] of [
      [9 * 60 + 35, 11 * 60 + 30],
      [13 * 60 + 5, 15 * 60],
    ] as const)
      for (let minute = start; minute <= end; minute += 5)
        times.push(new Date(2026, 2, 2 + day, 0, minute).getTime());
  return times;
}

const measure = (text: string) => text.length * 6.5;

function ticksOf(times: number[], barSpace: number, period: PeriodRecord, width = 600) {
  const visible = Math.floor(width / barSpace);
  const from = Math.max(0, times.length - visible);
  return timeTicks({
    from,
    to: times.length,
    timeAt: (i) => times[i],
    indexToX: (i) => Math.floor((i - from + 0.5) * barSpace),
    width,
    period,
    measure,
  });
}

describe('time ticks', () => {
  it.each([2, 4, 8, 14, 30])(
    'never overlap or clip and keep days in order at %i px a bar',
    (space) => {
      const times = sessionBars(30);
      const ticks = ticksOf(times, space, { type: 'minute', span: 5 });
      expect(ticks.length).toBeGreaterThan(1);
      for (const [i, tick] of ticks.entries()) {
        const half = measure(tick.text) / 2;
        expect(tick.x - half).toBeGreaterThanOrEqual(0);
        expect(tick.x + half).toBeLessThanOrEqual(600);
        const prev = ticks[i - 1];
        if (prev) expect(tick.x - prev.x).toBeGreaterThanOrEqual(half + measure(prev.text) / 2);
        // A time of day is only ever shown after a label of the same day.
        if (prev && /:/.test(tick.text)) {
          expect(new Date(times[tick.index]!).getDate()).toBe(
            new Date(times[prev.index]!).getDate(),
          );
          if (/:/.test(prev.text)) expect(tick.text > prev.text).toBe(true);
        }
      }
    },
  );

  it('shows the date on the first label of each new trading day', () => {
    const times = sessionBars(3);
    const ticks = ticksOf(times, 4, { type: 'minute', span: 5 });
    expect(ticks.map((t) => t.text)).toEqual([
      '03-02',
      '11:00',
      '14:00',
      '03-03',
      '11:00',
      '14:00',
      '03-04',
      '11:00',
      '14:00',
      '15:00',
    ]);
  });

  it('labels daily bars by month and year starts first', () => {
    const times: number[] = [];
    for (let d = new Date(2025, 9, 1); times.length < 150; d.setDate(d.getDate() + 1))
      if (d.getDay() !== 0 && d.getDay() !== 6) times.push(d.getTime());
    const texts = ticksOf(times, 4, { type: 'day', span: 1 }).map((t) => t.text);
    expect(texts).toContain('2026');
    // The first trading days of November to April, between weekly labels.
    for (const first of ['11-03', '12-01', '02-02', '03-02', '04-01'])
      expect(texts).toContain(first);
  });

  it('writes the crosshair time with the date, and the time of day only intraday', () => {
    const time = new Date(2026, 2, 2, 9, 35).getTime();
    expect(crosshairTimeText(time, { type: 'minute', span: 5 })).toBe('2026-03-02 09:35');
    expect(crosshairTimeText(time, { type: 'week', span: 1 })).toBe('2026-03-02');
  });
});
