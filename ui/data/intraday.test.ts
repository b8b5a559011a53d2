import { describe, expect, it } from 'vitest';
import {
  mergeIntradayDays,
  minuteOfSlot,
  parseEastmoneyIntraday,
  parseTencentFiveDays,
  parseTencentIntraday,
  SESSION_SLOTS,
  slotOfMinute,
  type IntradayDay,
} from './intraday';

const hm = (text: string) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
const clock = (date: string, time: string) =>
  new Date(
    +date.slice(0, 4),
    +date.slice(4, 6) - 1,
    +date.slice(6, 8),
    hm(time) / 60,
    hm(time) % 60,
  ).getTime();

// Every session minute of a day, as "HH:MM".
function sessionMinutes(): string[] {
  return Array.from({ length: SESSION_SLOTS }, (_, slot) => {
    const m = minuteOfSlot(slot);
    return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
  });
}

const emLine = (date: string, time: string, price: number, lots: number, avg: number) =>
  `${date} ${time},${price.toFixed(2)},${price.toFixed(2)},${price.toFixed(2)},${price.toFixed(2)},${lots},${(lots * 100 * price).toFixed(2)},${avg.toFixed(3)}`;

describe('session axis', () => {
  it.each([
    ['09:29', -1],
    ['09:30', 0],
    ['09:31', 1],
    ['11:30', 120],
    ['11:31', -1],
    ['13:00', -1],
    ['13:01', 121],
    ['15:00', 240],
    ['15:01', -1],
  ])('%s is slot %i', (time, slot) => {
    expect(slotOfMinute(hm(time))).toBe(slot);
    if (slot >= 0) expect(minuteOfSlot(slot)).toBe(hm(time));
  });

  it('has 241 distinct minutes, lunch left out', () => {
    const minutes = sessionMinutes();
    expect(new Set(minutes).size).toBe(241);
    expect(minutes.slice(119, 123)).toEqual(['11:29', '11:30', '13:01', '13:02']);
  });
});

describe('Eastmoney trends2', () => {
  it('reads a whole day: the auction point, the lunch gap, a missing minute carried forward', () => {
    const times = sessionMinutes().filter((t) => t !== '10:00');
    const trends = times.map((t, i) =>
      emLine('2026-07-10', t, 1500 + (i % 7), t === '09:30' ? 310 : 10, 1501.5),
    );
    const [day] = parseEastmoneyIntraday({
      rc: 0,
      data: { decimal: 2, preClose: 1490.0, trendsTotal: 241, trends },
    });
    expect(day!.date).toBe('20260710');
    expect(day!.previousClose).toBe(1490);
    expect(day!.points).toHaveLength(241);
    const [auction, first] = day!.points;
    expect(auction).toEqual({
      timestamp: clock('20260710', '09:30'),
      price: 1500,
      average: 1501.5,
      volume: 310,
      amount: 310 * 100 * 1500,
    });
    expect(first!.timestamp).toBe(clock('20260710', '09:31'));
    expect(day!.points[121]!.timestamp).toBe(clock('20260710', '13:01'));
    // 10:00 is slot 30: the 09:59 price carried, nothing traded.
    const gap = day!.points[30]!;
    expect(gap).toMatchObject({ price: day!.points[29]!.price, volume: 0, amount: 0 });
    expect(gap.timestamp).toBe(clock('20260710', '10:00'));
  });

  it('splits five days by date, each against its own previous close', () => {
    const trends = [
      emLine('2026-07-08', '09:30', 10, 5, 10),
      emLine('2026-07-08', '15:00', 11, 5, 10.5),
      emLine('2026-07-09', '09:30', 11.5, 5, 11.5),
      emLine('2026-07-09', '15:00', 12, 5, 11.8),
      emLine('2026-07-10', '09:30', 12.5, 5, 12.5),
      emLine('2026-07-10', '09:31', 12.6, 5, 12.55),
    ];
    const days = parseEastmoneyIntraday({
      data: {
        preClose: 12.1,
        hisPrePrices: [{ date: 20260708, prePrice: 9.8 }],
        trends,
      },
    });
    expect(days.map((d) => [d.date, d.previousClose, d.points.length])).toEqual([
      ['20260708', 9.8, 241],
      // No entry for 07-09: the close of the day before.
      ['20260709', 11, 241],
      // The latest day takes preClose.
      ['20260710', 12.1, 2],
    ]);
  });

  it('answers without data, without trends or with odd lines give what they can', () => {
    expect(parseEastmoneyIntraday({ rc: 102, data: null })).toEqual([]);
    expect(parseEastmoneyIntraday({ data: {} })).toEqual([]);
    const days = parseEastmoneyIntraday({
      data: {
        trends: [
          'junk',
          42,
          '2026-07-10 09:30,-,-,-,-,1,1,1',
          emLine('2026-07-10', '09:31', 5, 1, 5),
        ],
      },
    });
    // Nothing before the first price: the leading slot takes it (no previous close known).
    expect(days[0]!.points.map((p) => [p.price, p.volume])).toEqual([
      [5, 0],
      [5, 1],
    ]);
    expect(days[0]!.previousClose).toBeNull();
  });
});

const tencentToday = (date: string, rows: string[], previousClose = '1500.00') => ({
  code: 0,
  msg: '',
  data: {
    sh600519: {
      data: { data: rows, date },
      qt: { sh600519: ['1', '贵州茅台', '600519', '1503.50', previousClose] },
    },
  },
});

describe('Tencent minute/query', () => {
  it('turns cumulative rows into minutes, folds a 13:00 print forward and drops fixed-price rows', () => {
    const [day] = parseTencentIntraday(
      tencentToday('20260710', [
        '0930 1502.00 310 46562000.00',
        '0931 1503.50 430 64592000.00',
        '1130 1504.00 500 75120000.00',
        '1300 1504.00 520 78128000.00',
        '1301 1505.00 560 84148000.00',
        '1500 1506.00 600 90172000.00',
        '1505 1506.00 650 97700000.00',
      ]),
      'sh600519',
    );
    expect(day!.date).toBe('20260710');
    expect(day!.previousClose).toBe(1500);
    expect(day!.points).toHaveLength(241);
    const at = (slot: number) => day!.points[slot]!;
    expect([at(0).volume, at(0).amount]).toEqual([310, 46562000]);
    expect([at(1).volume, at(1).amount]).toEqual([120, 18030000]);
    expect(at(1).average).toBeCloseTo(64592000 / 43000, 6);
    // 09:32 … 11:29 carry 09:31's price with nothing traded.
    expect(at(60)).toMatchObject({ price: 1503.5, volume: 0 });
    // 13:01 holds its own 40 lots and the 20 of the 13:00 print.
    expect(at(121).volume).toBe(60);
    expect(at(240).volume).toBe(40);
    const total = day!.points.reduce((sum, p) => sum + p.volume, 0);
    expect(total).toBe(600);
  });

  it('labels an answer that still holds the previous session with its own date', () => {
    const days = parseTencentIntraday(tencentToday('20260709', ['0930 10.00 1 1000']), 'sh600519');
    expect(days.map((d) => d.date)).toEqual(['20260709']);
  });

  it('an unknown code or a missing date is no day', () => {
    expect(
      parseTencentIntraday({ data: { sh999999: { qt: { sh999999: [] } } } }, 'sh999999'),
    ).toEqual([]);
    expect(parseTencentIntraday(tencentToday('', ['0930 1 1 1']), 'sh600519')).toEqual([]);
  });
});

describe('Tencent day/query', () => {
  it('reorders newest-first days and chains their previous closes from the oldest base', () => {
    const answer = {
      data: {
        sz000001: {
          data: [
            { date: '20260710', data: ['0930 12.50 10 12500', '0931 12.60 15 18800'] },
            { date: '20260709', data: ['0930 11.50 10 11500', '1500 12.00 30 35500'] },
            { date: '20260708', data: ['0930 10.00 10 10000', '1500 11.00 20 21000'] },
          ],
        },
      },
    };
    const asked: string[] = [];
    const days = parseTencentFiveDays(answer, 'sz000001', (date) => {
      asked.push(date);
      return 9.9;
    });
    expect(asked).toEqual(['20260708']);
    expect(days.map((d) => [d.date, d.previousClose])).toEqual([
      ['20260708', 9.9],
      ['20260709', 11],
      ['20260710', 12],
    ]);
    expect(days[2]!.points.map((p) => p.volume)).toEqual([10, 5]);
  });
});

describe('merging polls', () => {
  const day = (date: string, prices: number[]): IntradayDay => ({
    date,
    previousClose: 10,
    points: prices.map((price, i) => ({
      timestamp: i,
      price,
      average: price,
      volume: 1,
      amount: 1,
    })),
  });

  it('replaces minutes slot by slot, starts a new session on a new date, keeps the asked days', () => {
    const held = [day('20260709', [1, 2]), day('20260710', [3, 4, 5])];
    const merged = mergeIntradayDays(held, [day('20260710', [3, 6])], 5);
    expect(merged.map((d) => d.points.map((p) => p.price))).toEqual([
      [1, 2],
      [3, 6, 5],
    ]);
    const next = mergeIntradayDays(merged, [day('20260713', [7])], 1);
    expect(next.map((d) => d.date)).toEqual(['20260713']);
  });
});

describe('answers that contradict the assumed shape fail as data errors', () => {
  it.each([
    [
      'Tencent rows that are not cumulative',
      () =>
        parseTencentIntraday(
          tencentToday('20260710', ['0930 10.00 300 300000', '0931 10.01 20 20000']),
          'sh600519',
        ),
      '腾讯分时成交量不是累计值',
    ],
    [
      'Eastmoney previous closes under dates of another form',
      () =>
        parseEastmoneyIntraday({
          data: {
            hisPrePrices: [{ date: 1783612800, prePrice: 10 }],
            trends: [emLine('2026-07-10', '09:30', 10, 1, 10)],
          },
        }),
      '分时前收盘日期格式异常',
    ],
  ])('%s', (_name, parse, message) => {
    expect(parse).toThrow(expect.objectContaining({ message, isDataError: true }));
  });
});
