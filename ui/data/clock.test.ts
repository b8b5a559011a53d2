import { describe, expect, it } from 'vitest';
import {
  barCountdown,
  chinaTimeParts,
  dayChangePct,
  formatCountdown,
  isFuturesSessionOpen,
  isSessionOpen,
  marketSession,
  previousDayClose,
  type ChartPeriod,
} from './clock';
import type { Bar } from './types';

// Instants built from wall-clock times in fixed-offset zones, so the tests mean the same
// whatever the machine's zone (make test runs them under several).
const china = (date: string, time: string) => Date.parse(`${date}T${time}+08:00`);
const MONDAY = '2024-01-08';
const SATURDAY = '2024-01-13';

describe('China time', () => {
  it('gives the calendar fields in China time', () => {
    expect(chinaTimeParts(china('2024-03-01', '00:05:09'))).toEqual({
      year: 2024,
      month: 3,
      day: 1,
      hour: 0,
      minute: 5,
      second: 9,
      weekday: 5,
      minuteOfDay: 5,
      secondOfDay: 309,
    });
  });

  it('evaluates other zones by name', () => {
    const instant = Date.parse('2024-07-09T23:30:00Z');
    expect(chinaTimeParts(instant, 'America/New_York')).toMatchObject({
      day: 9,
      hour: 19,
      weekday: 2,
    });
    expect(chinaTimeParts(instant, 'Asia/Tokyo')).toMatchObject({ day: 10, hour: 8, weekday: 3 });
  });

  it.each([
    [MONDAY, '09:29:59', 'closed'],
    [MONDAY, '09:30:00', 'morning'],
    [MONDAY, '11:29:59', 'morning'],
    [MONDAY, '11:30:00', 'lunch'],
    [MONDAY, '12:59:59', 'lunch'],
    [MONDAY, '13:00:00', 'afternoon'],
    [MONDAY, '14:59:59', 'afternoon'],
    [MONDAY, '15:00:00', 'closed'],
    [MONDAY, '00:00:00', 'closed'],
    ['2024-01-12', '10:00:00', 'morning'],
    [SATURDAY, '10:00:00', 'closed'],
    ['2024-01-14', '14:00:00', 'closed'],
  ])('%s %s is %s', (date, time, session) => {
    expect(marketSession(china(date, time))).toBe(session);
  });

  it.each([
    ['2024-01-09T00:00:00Z', true],
    ['2024-01-09T02:30:00Z', false],
    ['2024-01-09T06:00:00Z', false],
    ['2024-01-13T01:00:00Z', false],
  ])('a Tokyo rule at %s is open: %s', (iso, open) => {
    const tokyo = {
      timeZone: 'Asia/Tokyo',
      weekdays: [1, 2, 3, 4, 5],
      ranges: [
        [540, 690],
        [750, 900],
      ] as const,
    };
    expect(isSessionOpen(Date.parse(iso), tokyo)).toBe(open);
  });

  it.each([
    ['Tuesday 17:30 (winter)', '2024-01-09T17:30:00-05:00', false],
    ['Tuesday 18:00 (winter)', '2024-01-09T18:00:00-05:00', true],
    ['Tuesday 16:59 (summer)', '2024-07-09T16:59:00-04:00', true],
    ['Tuesday 17:00 (summer)', '2024-07-09T17:00:00-04:00', false],
    ['Friday 16:59', '2024-01-12T16:59:00-05:00', true],
    ['Friday 17:00', '2024-01-12T17:00:00-05:00', false],
    ['Friday 18:30', '2024-01-12T18:30:00-05:00', false],
    ['Saturday 12:00', '2024-01-13T12:00:00-05:00', false],
    ['Sunday 17:59', '2024-01-14T17:59:00-05:00', false],
    ['Sunday 18:00', '2024-01-14T18:00:00-05:00', true],
    ['Monday 03:00', '2024-01-15T03:00:00-05:00', true],
  ])('futures at New York %s open: %s', (_name, iso, open) => {
    expect(isFuturesSessionOpen(Date.parse(iso))).toBe(open);
  });
});

describe('bar countdown', () => {
  const minutes = (span: number): ChartPeriod => ({ type: 'minute', span });
  const at = (time: string, date = MONDAY) => china(date, time);
  // Bars carry the service's China wall-clock time read as local time.
  const barAt = (time: string, date = MONDAY) => Date.parse(`${date}T${time}`);

  it.each([
    { time: '10:07:30', period: minutes(5), text: '02:30' },
    { time: '10:07:30', period: { type: 'hour', span: 1 }, text: '22:30' },
    { time: '10:07:30', period: { type: 'day' }, text: '01:22:30' },
    { time: '11:28:00', period: { type: 'hour', span: 1 }, text: '02:00' },
    { time: '13:05:00', period: minutes(30), text: '25:00' },
    { time: '14:59:59', period: { type: 'day' }, text: '00:01' },
    { time: '09:30:00', period: minutes(15), text: '15:00' },
    { time: '14:50:00', period: minutes(0), text: '01:00' },
    { time: '14:50:00', period: minutes(5), last: '14:45:00', text: '05:00' },
    { time: '10:07:30', period: { type: 'day' }, last: '00:00:00', text: '01:22:30' },
  ])('at $time with $period reads $text', ({ time, period, last = '09:35:00', text }) => {
    expect(barCountdown(period, at(time), barAt(last))).toBe(text);
  });

  it.each([
    { name: 'lunch break', instant: at('12:00:00'), period: minutes(5), last: barAt('11:30:00') },
    {
      name: 'weekend',
      instant: at('10:00:00', SATURDAY),
      period: minutes(5),
      last: barAt('09:35:00', SATURDAY),
    },
    {
      name: 'after the close',
      instant: at('15:00:00'),
      period: { type: 'day' },
      last: barAt('00:00:00'),
    },
    {
      name: 'weekly bars',
      instant: at('10:00:00'),
      period: { type: 'week' },
      last: barAt('00:00:00'),
    },
    {
      name: 'monthly bars',
      instant: at('10:00:00'),
      period: { type: 'month' },
      last: barAt('00:00:00'),
    },
    {
      name: 'a bar of an earlier date',
      instant: at('10:00:00'),
      period: minutes(5),
      last: barAt('14:55:00', '2024-01-05'),
    },
    { name: 'no last bar', instant: at('10:00:00'), period: minutes(5), last: undefined },
  ])('is empty for $name', ({ instant, period, last }) => {
    expect(barCountdown(period, instant, last)).toBe('');
  });

  it.each([
    [0, '00:00'],
    [59.9, '00:59'],
    [-5, '00:00'],
    [3599, '59:59'],
    [3600, '01:00:00'],
    [36000 + 61, '10:01:01'],
  ])('formatCountdown(%s) is %s', (seconds, text) => {
    expect(formatCountdown(seconds)).toBe(text);
  });
});

describe('day change', () => {
  const bar = (date: [number, number, number, number?, number?], close: number): Bar => {
    const [y, m, d, h = 0, mi = 0] = date;
    return {
      timestamp: new Date(y, m - 1, d, h, mi).getTime(),
      open: close,
      high: close,
      low: close,
      close,
      volume: 1,
    };
  };
  const sameDay = [
    bar([2024, 1, 8, 9, 35], 10),
    bar([2024, 1, 8, 9, 40], 10.5),
    bar([2024, 1, 8, 9, 45], 11),
  ];
  const twoDays = [bar([2024, 1, 5, 14, 55], 9.8), bar([2024, 1, 5, 15, 0], 10), ...sameDay];
  const daily = [bar([2024, 1, 5], 10), bar([2024, 1, 8], 11)];

  it.each([
    { name: 'one bar', bars: [bar([2024, 1, 8], 10)], key: 'day', base: null },
    { name: 'daily bars', bars: daily, key: 'day', base: 10 },
    {
      name: 'daily bars with a zero close before',
      bars: [bar([2024, 1, 5], 0), daily[1] as Bar],
      key: 'day',
      base: null,
    },
    { name: 'weekly bars', bars: daily, key: 'week', base: null },
    { name: 'monthly bars', bars: daily, key: 'month', base: null },
    { name: '5-minute bars of one day', bars: sameDay, key: '5m', base: null },
    { name: '5-minute bars across two days', bars: twoDays, key: '5m', base: 10 },
    { name: '60-minute bars across two days', bars: twoDays, key: '60m', base: 10 },
  ])('previousDayClose of $name is $base', ({ bars, key, base }) => {
    expect(previousDayClose(bars, key)).toBe(base);
  });

  it.each([
    {
      name: 'previous close wins',
      inputs: { previousClose: 10, quoteChangePct: 0.5, bars: daily },
      pct: 0.1,
    },
    {
      name: 'quote change without previous close',
      inputs: { quoteChangePct: 0.02, bars: daily },
      pct: 0.02,
    },
    { name: 'quote change without bars', inputs: { quoteChangePct: 0.03, bars: [] }, pct: 0.03 },
    { name: 'nothing without bars', inputs: { quoteChangePct: Number.NaN }, pct: null },
    {
      name: 'nothing for a broken last close',
      inputs: { previousClose: 10, bars: [bar([2024, 1, 8], Number.NaN)] },
      pct: null,
    },
    {
      name: 'fallback base',
      inputs: { previousClose: 0, fallbackBase: 8, bars: sameDay },
      pct: 0.375,
    },
    { name: 'previous day close of the bars', inputs: { bars: twoDays }, pct: 0.1 },
    { name: 'no base at all', inputs: { bars: sameDay, fallbackBase: -1 }, pct: null },
  ])('$name', ({ inputs, pct }) => {
    const result = dayChangePct({ periodKey: '5m', ...inputs });
    if (pct === null) expect(result).toBeNull();
    else expect(result).toBeCloseTo(pct, 12);
  });
});
