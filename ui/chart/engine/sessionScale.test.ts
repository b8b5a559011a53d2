import { describe, expect, it } from 'vitest';
import { sessionTimeScale, sessionTimeTicks } from './sessionScale';

const ONE = ['20261217'];
const FIVE = ['20261211', '20261214', '20261215', '20261216', '20261217'];
const at = (date: string, hhmm: string) =>
  new Date(
    Number(date.slice(0, 4)),
    Number(date.slice(4, 6)) - 1,
    Number(date.slice(6, 8)),
    Number(hhmm.slice(0, 2)),
    Number(hhmm.slice(3, 5)),
  ).getTime();

describe('session time scale', () => {
  it.each([
    ['the open', ONE, 0, '20261217', '09:30'],
    ['the morning close', ONE, 120, '20261217', '11:30'],
    ['the first afternoon minute', ONE, 121, '20261217', '13:01'],
    ['the close', ONE, 240, '20261217', '15:00'],
    ["the second day's open", FIVE, 241, '20261214', '09:30'],
    ["the last day's close", FIVE, 1204, '20261217', '15:00'],
  ])('places %s both ways', (_, dates, index, date, hhmm) => {
    const scale = sessionTimeScale(dates);
    expect(scale.timeAt(index)).toBe(at(date, hhmm));
    expect(scale.indexOf(at(date, hhmm))).toBe(index);
  });

  it('maps every slot of five days back to itself', () => {
    const scale = sessionTimeScale(FIVE);
    for (let i = 0; i < 5 * 241; i += 1) expect(scale.indexOf(scale.timeAt(i)!)).toBe(i);
  });

  it.each([
    ['before the open', at('20261215', '08:10'), 2 * 241],
    ['in the lunch break', at('20261215', '12:10'), 2 * 241 + 120],
    ['at 13:00', at('20261215', '13:00'), 2 * 241 + 120],
    ['after the close', at('20261215', '15:30'), 2 * 241 + 240],
    ['on a weekend between sessions', at('20261212', '10:00'), 241],
    ['before the first session', at('20261201', '10:00'), 0],
    ['after the last session', at('20261218', '10:00'), 5 * 241 - 1],
  ])('puts a time %s on the nearest slot', (_, time, index) => {
    expect(sessionTimeScale(FIVE).indexOf(time)).toBe(index);
  });

  it('has no time outside its slots', () => {
    const scale = sessionTimeScale(ONE);
    expect([-1, 241, 0.5].map(scale.timeAt)).toEqual([undefined, undefined, undefined]);
  });
});

describe('session time labels', () => {
  // 7 px per character; slot i's centre at (i + 0.5) × width / slots.
  const ticks = (dates: string[], width: number) =>
    sessionTimeTicks({
      dates,
      width,
      indexToX: (i) => ((i + 0.5) * width) / (dates.length * 241),
      measure: (text) => text.length * 7,
    });

  it.each([
    ['a wide day', ONE, 600, ['09:30', '10:30', '11:30/13:00', '14:00', '15:00']],
    ['a narrow day', ONE, 200, ['09:30', '11:30/13:00', '15:00']],
    ['a very narrow day', ONE, 120, ['09:30', '15:00']],
    ['five wide days', FIVE, 600, ['12-11', '12-14', '12-15', '12-16', '12-17']],
    ['five narrow days', FIVE, 150, ['12-11', '12-15', '12-17']],
  ])('labels %s without overlap or clipping', (_, dates, width, texts) => {
    const placed = ticks(dates, width);
    expect(placed.map((t) => t.text)).toEqual(texts);
    const spans = placed.map((t) => [
      t.textX! - t.text.length * 3.5,
      t.textX! + t.text.length * 3.5,
    ]);
    for (const [i, [left, right]] of spans.entries()) {
      expect(left).toBeGreaterThanOrEqual(0);
      expect(right).toBeLessThanOrEqual(width);
      if (i > 0) expect(left).toBeGreaterThan(spans[i - 1]![1]!);
    }
  });
});
