import { describe, expect, it } from 'vitest';
import { niceStep, valueTicks } from './valueTicks';

const texts = (from: number, to: number, precision: number, bigNumber = false, height = 300) =>
  valueTicks({ from, to }, { height, textHeight: 12, precision, bigNumber }).map((t) => t.text);

describe('value ticks', () => {
  it('steps by 1, 2 or 5 times a power of ten', () => {
    expect([0.7, 1, 1.2, 3, 4.9, 7, 0.013, 2400].map(niceStep)).toEqual([
      1, 1, 2, 5, 5, 10, 0.02, 5000,
    ]);
  });

  it.each([
    [
      'prices keep their decimals',
      10.02,
      10.61,
      2,
      false,
      '10.05 10.10 10.15 10.20 10.25 10.30 10.35 10.40 10.45 10.50 10.55',
    ],
    [
      'a flat price on a wide zoom gets the decimals the step needs',
      3.001,
      3.0052,
      3,
      false,
      '3.0015 3.0020 3.0025 3.0030 3.0035 3.0040 3.0045 3.0050',
    ],
    [
      'volumes are whole lots, never "8.000"',
      -500,
      9_000,
      0,
      false,
      '0 1,000 2,000 3,000 4,000 5,000 6,000 7,000 8,000',
    ],
    [
      'big numbers share one unit and enough decimals to differ',
      -1000,
      36_000,
      0,
      true,
      '0 0.5万 1.0万 1.5万 2.0万 2.5万 3.0万 3.5万',
    ],
    [
      '亿 when the largest reaches it',
      -1e7,
      2.6e8,
      0,
      true,
      '0 0.2亿 0.4亿 0.6亿 0.8亿 1.0亿 1.2亿 1.4亿 1.6亿 1.8亿 2.0亿 2.2亿 2.4亿',
    ],
    [
      'thousands are separated, below zero too',
      -2450,
      -1020,
      2,
      false,
      '-2,400.00 -2,300.00 -2,200.00 -2,100.00 -2,000.00 -1,900.00 -1,800.00 -1,700.00 -1,600.00 -1,500.00 -1,400.00 -1,300.00 -1,200.00 -1,100.00',
    ],
    [
      'negative values around zero',
      -0.3,
      0.25,
      2,
      false,
      '-0.25 -0.20 -0.15 -0.10 -0.05 0.00 0.05 0.10 0.15 0.20',
    ],
  ] as const)('%s', (_name, from, to, precision, big, expected) => {
    expect(texts(from, to, precision, big).join(' ')).toBe(expected);
  });

  it("writes big-number labels with the page's format when it gives one, and only those", () => {
    const formatBigNumber = (value: number) => `<${value}>`;
    const ticks = (bigNumber: boolean) =>
      valueTicks(
        { from: -1000, to: 16_000 },
        { height: 300, textHeight: 12, precision: 0, bigNumber, formatBigNumber },
      ).map((t) => t.text);
    expect(ticks(true).slice(0, 3)).toEqual(['<0>', '<2000>', '<4000>']);
    expect(ticks(false).slice(0, 3)).toEqual(['0', '2,000', '4,000']);
  });

  it.each([
    ['a price', 3102.5, 4080.2, 2, false],
    ['a volume', 0, 2.6e8, 0, true],
    ['an oscillator', -0.42, 0.37, 3, false],
  ] as const)(
    'gives %s pane of 80 to 160 px three to seven labels',
    (_, from, to, precision, big) => {
      for (const height of [80, 100, 120, 160]) {
        const options = { height, textHeight: 11, precision, bigNumber: big };
        const count = valueTicks({ from, to }, options).length;
        expect(count).toBeGreaterThanOrEqual(3);
        expect(count).toBeLessThanOrEqual(7);
      }
    },
  );

  it('keeps labels apart and inside the pane, and gives none for an empty range', () => {
    for (const height of [24, 60, 137, 400]) {
      const ticks = valueTicks({ from: 0, to: 97 }, { height, textHeight: 11, precision: 0 });
      for (const [i, tick] of ticks.entries()) {
        expect(tick.y).toBeGreaterThanOrEqual(5.5);
        expect(tick.y).toBeLessThanOrEqual(height - 5.5);
        if (i > 0) expect(ticks[i - 1]!.y - tick.y).toBeGreaterThanOrEqual(1.3 * 11);
      }
      expect(new Set(ticks.map((t) => t.text)).size).toBe(ticks.length);
    }
    expect(valueTicks({ from: 5, to: 5 }, { height: 100, textHeight: 11, precision: 2 })).toEqual(
      [],
    );
  });
});
