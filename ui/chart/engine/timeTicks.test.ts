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

/** Daily bars on weekdays from `start` on. */
function weekdays(start: Date, count: number): number[] {
  const times: number[] = [];
  for (let d = new Date(start); times.length < count; d.setDate(d.getDate() + 1))
    if (d.getDay() !== 0 && d.getDay() !== 6) times.push(d.getTime());
  return times;
}

const measure = (text: string) => text.length * 6.5;
// Centre to centre of two neighbouring labels: at least one label and gap (five characters
// and 12 px), and less than two of them and a bar, so there is no hole where a label fits.
const LEAST = 5 * 6.5 + 12;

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
  it.each([
    ['minute', 2, 600],
    ['minute', 4, 600],
    ['minute', 8, 600],
    ['minute', 14, 600],
    ['minute', 30, 600],
    ['day', 3, 380],
    ['day', 6, 600],
    ['day', 11, 900],
  ] as const)(
    'spread %s labels evenly without overlap or clipping at %i px a bar over %i px',
    (type, space, width) => {
      const times = type === 'minute' ? sessionBars(30) : weekdays(new Date(2025, 5, 2), 300);
      const ticks = ticksOf(times, space, { type, span: type === 'minute' ? 5 : 1 }, width);
      expect(ticks.length).toBeGreaterThan(1);
      const most = 2 * LEAST + space;
      expect(ticks[0]!.x).toBeLessThan(most);
      expect(width - ticks.at(-1)!.x).toBeLessThan(most);
      for (const [i, tick] of ticks.entries()) {
        const half = measure(tick.text) / 2;
        expect(tick.x - half).toBeGreaterThanOrEqual(0);
        expect(tick.x + half).toBeLessThanOrEqual(width);
        const prev = ticks[i - 1];
        if (prev) expect(tick.x - prev.x).toBeGreaterThanOrEqual(LEAST);
        if (prev) expect(tick.x - prev.x).toBeLessThan(most);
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
      '11:30',
      '14:00',
      '03-04',
      '11:00',
      '14:00',
      '15:00',
    ]);
  });

  it('keeps an even pace where month starts fall between weekly labels', () => {
    const times = weekdays(new Date(2025, 9, 1), 150);
    const ticks = ticksOf(times, 4, { type: 'day', span: 1 });
    const steps = ticks.slice(1).map((tick, i) => tick.x - ticks[i]!.x);
    expect(Math.max(...steps)).toBeLessThan(1.5 * LEAST);
  });

  it('labels daily bars by month and year starts first', () => {
    const times = weekdays(new Date(2025, 9, 1), 150);
    // Months two labels apart: each start has room of its own.
    const texts = ticksOf(times, 5, { type: 'day', span: 1 }, 750).map((t) => t.text);
    expect(texts).toContain('2026');
    // The first trading days of November to April, between weekly labels.
    for (const first of ['11-03', '12-01', '02-02', '03-02', '04-01'])
      expect(texts).toContain(first);
  });

  it.each([
    ['at the oldest bar', 0, '07-07'],
    ['mid-year', 40, '09-01'],
  ])('gives the leftmost daily label a date, not a year, %s', (_, from, first) => {
    const times = weekdays(new Date(2025, 6, 1), 120);
    const ticks = timeTicks({
      from,
      to: from + 60,
      timeAt: (i) => times[i],
      indexToX: (i) => (i - from + 0.5) * 8,
      width: 480,
      period: { type: 'day', span: 1 },
      measure,
    });
    expect(ticks[0]!.text).toBe(first);
  });

  it('writes the crosshair time with the date, and the time of day only intraday', () => {
    const time = new Date(2026, 2, 2, 9, 35).getTime();
    expect(crosshairTimeText(time, { type: 'minute', span: 5 })).toBe('2026-03-02 09:35');
    expect(crosshairTimeText(time, { type: 'week', span: 1 })).toBe('2026-03-02');
  });
});
