import { describe, expect, it } from 'vitest';
import type { OverlayFigure } from '../engine/types';
import {
  arrowHead,
  durationText,
  fibonacciLevels,
  figureBuilders,
  measureParts,
  plannerFigures,
  priceText,
  type FigureInput,
} from './geometry';
import { drawingTemplates } from './templates';
import { DRAWING_TOOLS } from './tools';

const builders = figureBuilders({ up: '#f23645', down: '#089981' });
const pane = { width: 400, height: 200 };
const MIN = 60_000;

function figures(name: string, input: Partial<FigureInput>): OverlayFigure[] {
  const build = builders[name];
  if (!build) throw new Error(`no builder ${name}`);
  return build({ coordinates: [], points: [], bounding: pane, precision: 2, ...input });
}

const linesOf = (list: OverlayFigure[]) =>
  list.flatMap((f) =>
    f.type === 'line' ? [(f.attrs as { coordinates: { x: number; y: number }[] }).coordinates] : [],
  );
const textsOf = (list: OverlayFigure[]) =>
  list.flatMap((f) => {
    if (f.type !== 'text') return [];
    const attrs = Array.isArray(f.attrs) ? f.attrs : [f.attrs];
    return (attrs as { text: string }[]).map((a) => a.text);
  });

describe('line geometry', () => {
  it.each([
    [
      'straightLine',
      [
        { x: 100, y: 100 },
        { x: 200, y: 50 },
      ],
      [
        [
          { x: 0, y: 150 },
          { x: 400, y: -50 },
        ],
      ],
    ],
    [
      'straightLine',
      [
        { x: 100, y: 100 },
        { x: 100, y: 50 },
      ],
      [
        [
          { x: 100, y: 0 },
          { x: 100, y: 200 },
        ],
      ],
    ],
    [
      'rayLine',
      [
        { x: 100, y: 100 },
        { x: 200, y: 50 },
      ],
      [
        [
          { x: 100, y: 100 },
          { x: 400, y: -50 },
        ],
      ],
    ],
    [
      'rayLine',
      [
        { x: 100, y: 100 },
        { x: 50, y: 125 },
      ],
      [
        [
          { x: 100, y: 100 },
          { x: 0, y: 150 },
        ],
      ],
    ],
    [
      'rayLine',
      [
        { x: 100, y: 100 },
        { x: 100, y: 150 },
      ],
      [
        [
          { x: 100, y: 100 },
          { x: 100, y: 200 },
        ],
      ],
    ],
    [
      'rayLine',
      [
        { x: 100, y: 100 },
        { x: 100, y: 20 },
      ],
      [
        [
          { x: 100, y: 100 },
          { x: 100, y: 0 },
        ],
      ],
    ],
    [
      'segment',
      [
        { x: 10, y: 20 },
        { x: 30, y: 40 },
      ],
      [
        [
          { x: 10, y: 20 },
          { x: 30, y: 40 },
        ],
      ],
    ],
    ['segment', [{ x: 10, y: 20 }], []],
    [
      'horizontalStraightLine',
      [{ x: 10, y: 20 }],
      [
        [
          { x: 0, y: 20 },
          { x: 400, y: 20 },
        ],
      ],
    ],
    [
      'verticalStraightLine',
      [{ x: 10, y: 20 }],
      [
        [
          { x: 10, y: 0 },
          { x: 10, y: 200 },
        ],
      ],
    ],
    [
      'horizontalRayLine',
      [{ x: 50, y: 20 }],
      [
        [
          { x: 50, y: 20 },
          { x: 0, y: 20 },
        ],
      ],
    ],
    [
      'horizontalRayLine',
      [
        { x: 50, y: 20 },
        { x: 90, y: 20 },
      ],
      [
        [
          { x: 50, y: 20 },
          { x: 400, y: 20 },
        ],
      ],
    ],
    [
      'horizontalSegment',
      [
        { x: 50, y: 20 },
        { x: 90, y: 20 },
      ],
      [
        [
          { x: 50, y: 20 },
          { x: 90, y: 20 },
        ],
      ],
    ],
    // The channel's third point lies 20 px below the base line; the price channel mirrors it.
    [
      'parallelStraightLine',
      [
        { x: 0, y: 100 },
        { x: 100, y: 50 },
        { x: 200, y: 20 },
      ],
      [
        [
          { x: 0, y: 100 },
          { x: 400, y: -100 },
        ],
        [
          { x: 0, y: 120 },
          { x: 400, y: -80 },
        ],
      ],
    ],
    [
      'priceChannelLine',
      [
        { x: 0, y: 100 },
        { x: 100, y: 50 },
        { x: 200, y: 20 },
      ],
      [
        [
          { x: 0, y: 100 },
          { x: 400, y: -100 },
        ],
        [
          { x: 0, y: 120 },
          { x: 400, y: -80 },
        ],
        [
          { x: 0, y: 80 },
          { x: 400, y: -120 },
        ],
      ],
    ],
    [
      'priceChannelLine',
      [
        { x: 50, y: 100 },
        { x: 50, y: 50 },
        { x: 80, y: 20 },
      ],
      [
        [
          { x: 50, y: 0 },
          { x: 50, y: 200 },
        ],
        [
          { x: 80, y: 0 },
          { x: 80, y: 200 },
        ],
        [
          { x: 20, y: 0 },
          { x: 20, y: 200 },
        ],
      ],
    ],
  ])('%s through %j', (name, coordinates, expected) => {
    expect(linesOf(figures(name, { coordinates }))).toEqual(expected);
  });

  it('labels a price line with the price to the decimals, thousands separated', () => {
    const list = figures('priceLine', {
      coordinates: [{ x: 40, y: 60 }],
      points: [{ value: 12345.678 }],
    });
    expect(linesOf(list)).toEqual([
      [
        { x: 40, y: 60 },
        { x: 400, y: 60 },
      ],
    ]);
    expect(textsOf(list)).toEqual(['12,345.68']);
    expect(priceText(-1234567.5, 0)).toBe('-1,234,568');
  });
});

describe('Fibonacci retracement', () => {
  it('puts level 1 at the first point and 0 at the second, labelled with price and percent', () => {
    const levels = fibonacciLevels(100, 0, 10, 20, 2);
    expect(levels.map((l) => [l.level, l.y, l.text])).toEqual([
      [1, 100, '10.00 (100.0%)'],
      [0.786, 78.60000000000001, '12.14 (78.6%)'],
      [0.618, 61.8, '13.82 (61.8%)'],
      [0.5, 50, '15.00 (50.0%)'],
      [0.382, 38.2, '16.18 (38.2%)'],
      [0.236, 23.599999999999998, '17.64 (23.6%)'],
      [0, 0, '20.00 (0.0%)'],
    ]);
    const list = figures('fibonacciLine', {
      coordinates: [
        { x: 10, y: 100 },
        { x: 60, y: 0 },
      ],
      points: [{ value: 10 }, { value: 20 }],
    });
    expect(textsOf(list)).toHaveLength(7);
    expect(
      figures('fibonacciLine', {
        coordinates: [
          { x: 0, y: 0 },
          { x: 1, y: 1 },
        ],
        points: [{ value: 1 }, {}],
      }),
    ).toEqual([]);
  });
});

describe('shapes', () => {
  it('fills a rectangle in the drawing colour, falling back for a colour that is not hex', () => {
    const [rect] = figures('rectangleShape', {
      coordinates: [
        { x: 90, y: 10 },
        { x: 30, y: 70 },
      ],
      styles: { line: { color: '#102030' } },
    });
    expect(rect?.attrs).toEqual({ x: 30, y: 10, width: 60, height: 60 });
    expect(rect?.styles).toMatchObject({
      color: 'rgba(16, 32, 48, 0.09)',
      borderColor: 'rgba(16, 32, 48, 0.9)',
      borderRadius: 2,
    });
    const [fallback] = figures('rectangleShape', {
      coordinates: [
        { x: 0, y: 0 },
        { x: 1, y: 1 },
      ],
      styles: { line: { color: 'url(javascript:1)' } },
    });
    expect(fallback?.styles).toMatchObject({ borderColor: 'rgba(79, 156, 249, 0.9)' });
  });

  it('gives an arrow a head of length 10 + 2 × size at the second point', () => {
    const [left, right] = arrowHead({ x: 0, y: 0 }, { x: 100, y: 0 }, 2);
    const length = 14;
    expect(left.x).toBeCloseTo(100 - length * Math.cos(Math.PI / 7));
    expect(left.y).toBeCloseTo(length * Math.sin(Math.PI / 7));
    expect(right.y).toBeCloseTo(-length * Math.sin(Math.PI / 7));
    const list = figures('arrowLine', {
      coordinates: [
        { x: 0, y: 0 },
        { x: 100, y: 0 },
      ],
    });
    expect(list.map((f) => f.type)).toEqual(['line', 'polygon']);
    expect(list[0]?.styles).toMatchObject({ color: '#f5b74e', size: 1.6 });
  });

  it('writes a note 8 px right of and above its point; an empty note draws nothing', () => {
    const [text] = figures('textNote', {
      coordinates: [{ x: 50, y: 50 }],
      extendData: { text: '  <img src=x onerror=alert(1)>  ' },
    });
    expect(text?.attrs).toMatchObject({
      x: 58,
      y: 42,
      text: '<img src=x onerror=alert(1)>',
      align: 'left',
      baseline: 'bottom',
    });
    expect(text?.styles).toMatchObject({
      color: '#e6edf8',
      size: 12,
      weight: '500',
      backgroundColor: 'rgba(9, 12, 18, 0.82)',
    });
    expect(
      figures('textNote', { coordinates: [{ x: 1, y: 1 }], extendData: { text: '  ' } }),
    ).toEqual([]);
  });
});

describe('measuring box', () => {
  it.each([
    [10, 10.5, 90 * MIN, ['+0.50', '+5.00%', '1小时30分']],
    [5, 4.5, 45_000, ['-0.500', '-10.00%', '45秒']],
    [0, 1, 200, ['+1.000', '1秒']],
    [10, 10, 3 * 1440 * MIN, ['+0.00', '+0.00%', '3天']],
    [10, 11, 36 * 60 * MIN, ['+1.00', '+10.00%', '1.5天']],
    [10, 11, 120 * MIN, ['+1.00', '+10.00%', '2小时']],
  ])('from %d to %d over %d ms', (va, vb, ms, expected) => {
    expect(measureParts({ value: va, timestamp: 0 }, { value: vb, timestamp: ms })).toEqual(
      expected,
    );
  });

  it('joins the parts above the box; only the handles react to the pointer', () => {
    const list = figures('measureTool', {
      coordinates: [
        { x: 10, y: 80 },
        { x: 70, y: 30 },
      ],
      points: [
        { value: 10, timestamp: 0 },
        { value: 10.5, timestamp: 90 * MIN },
      ],
    });
    expect(textsOf(list)).toEqual(['+0.50  ·  +5.00%  ·  1小时30分']);
    expect(list.find((f) => f.type === 'text')?.attrs).toMatchObject({ x: 40, y: 20 });
    expect(list.every((f) => f.ignoreEvent)).toBe(true);
    expect(durationText(59 * MIN + 50_000)).toBe('1小时');
  });
});

describe('position planners', () => {
  it.each([
    [true, 10, 11, 9.5, ['目标 11.00  +10.00%', '止损 9.50  -5.00%', '多头 · 盈亏比 1 : 2.00'], 2],
    [
      true,
      10,
      9,
      9.5,
      ['目标 9.00  方向与多头相反', '止损 9.50  -5.00%', '多头 · 盈亏比 --'],
      null,
    ],
    [false, 10, 9, 10.5, ['目标 9.00  +10.00%', '止损 10.50  -5.00%', '空头 · 盈亏比 1 : 2.00'], 2],
    [
      false,
      10,
      9,
      9.8,
      ['目标 9.00  +10.00%', '止损 9.80  方向与空头相反', '空头 · 盈亏比 --'],
      null,
    ],
    [true, 5, 6, null, ['目标 6.000  +20.00%', null, '多头 · 盈亏比 --'], null],
    [true, 0, 1, -1, ['目标 1.000  +0.00%', '止损 -1.000  +0.00%', '多头 · 盈亏比 1 : 1.00'], 1],
  ])('long %s: entry %d, target %d, stop %s', (long, entry, target, stop, texts, ratio) => {
    const plan = plannerFigures(long, entry, target, stop);
    expect([plan.targetText, plan.stopText, plan.headline]).toEqual(texts);
    expect(plan.ratio).toBe(ratio);
  });

  it('draws profit and loss zones, the entry line and three labels from three points', () => {
    const list = figures('positionLong', {
      coordinates: [
        { x: 100, y: 100 },
        { x: 160, y: 50 },
        { x: 130, y: 125 },
      ],
      points: [{ value: 10 }, { value: 11 }, { value: 9.5 }],
    });
    expect(list.map((f) => f.type)).toEqual(['rect', 'line', 'rect', 'text', 'text', 'text']);
    expect(list[0]?.attrs).toEqual({ x: 100, y: 50, width: 60, height: 50 });
    expect(list[0]?.styles).toMatchObject({ color: 'rgba(242, 54, 69, 0.16)' });
    expect(list[2]?.styles).toMatchObject({ color: 'rgba(8, 153, 129, 0.16)' });
    expect(list[5]?.attrs).toMatchObject({ x: 130, y: 40, align: 'center' });
    // Drawn from two points on, the stop still to come.
    const two = figures('positionShort', {
      coordinates: [
        { x: 100, y: 100 },
        { x: 100, y: 120 },
      ],
      points: [{ value: 10 }, { value: 9 }],
    });
    expect(two.find((f) => f.type === 'rect')?.attrs).toMatchObject({ width: 1 });
    expect(textsOf(two)).toEqual(['目标 9.00  +10.00%', '空头 · 盈亏比 --']);
  });
});

describe('templates', () => {
  it('registers every tool template with its step count and axis labels', () => {
    const templates = drawingTemplates({ up: '#f23645', down: '#089981' });
    const tools = DRAWING_TOOLS.filter((tool) => tool.template);
    expect(templates.map((t) => [t.name, t.totalStep])).toEqual(
      tools.map((tool) => [tool.template, (tool.points ?? 0) + 1]),
    );
    const axes = Object.fromEntries(
      templates.map((t) => [t.name, [t.needDefaultXAxisFigure, t.needDefaultYAxisFigure]]),
    );
    expect(axes.straightLine).toEqual([true, true]);
    expect(axes.textNote).toEqual([false, false]);
    expect(axes.measureTool).toEqual([false, true]);
    expect(axes.positionShort).toEqual([false, true]);
    const ray = templates.find((t) => t.name === 'horizontalRayLine');
    const points = [{ value: 1 }, { value: 2 }];
    ray?.performEventPressedMove?.({
      currentStep: -1,
      points,
      performPointIndex: 1,
      performPoint: { value: 7 },
    });
    expect(points).toEqual([{ value: 7 }, { value: 7 }]);
  });
});
