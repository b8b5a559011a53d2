import { describe, expect, it } from 'vitest';
import { hitFigure } from './figureHit';
import type { OverlayFigure } from './types';

const line: OverlayFigure = {
  type: 'line',
  attrs: {
    coordinates: [
      { x: 0, y: 0 },
      { x: 100, y: 100 },
    ],
  },
};
const figures: [string, OverlayFigure, [number, number][], [number, number][]][] = [
  [
    'a line, within a few pixels',
    line,
    [
      [50, 50],
      [52, 48],
      [0, 3],
    ],
    [
      [50, 60],
      [110, 110],
    ],
  ],
  [
    'a rectangle of negative size',
    { type: 'rect', attrs: { x: 50, y: 50, width: -40, height: -20 } },
    [
      [20, 40],
      [8, 30],
    ],
    [
      [60, 60],
      [20, 20],
    ],
  ],
  [
    'a triangle, inside or on an edge',
    {
      type: 'polygon',
      attrs: {
        coordinates: [
          { x: 0, y: 0 },
          { x: 100, y: 0 },
          { x: 0, y: 100 },
        ],
      },
    },
    [
      [20, 20],
      [51, 51],
    ],
    [[60, 60]],
  ],
  ['a circle', { type: 'circle', attrs: { x: 10, y: 10, r: 5 } }, [[10, 18]], [[10, 20]]],
  [
    'a centred text box',
    {
      type: 'text',
      attrs: { x: 100, y: 50, width: 40, height: 20, align: 'center', baseline: 'middle' },
    },
    [
      [81, 41],
      [119, 59],
    ],
    [
      [75, 50],
      [100, 62],
    ],
  ],
  [
    'one of several lines',
    {
      type: 'line',
      attrs: [
        {
          coordinates: [
            { x: 0, y: 0 },
            { x: 10, y: 0 },
          ],
        },
        {
          coordinates: [
            { x: 0, y: 50 },
            { x: 10, y: 50 },
          ],
        },
      ],
    },
    [[5, 50]],
    [[5, 25]],
  ],
];

describe('figure hit testing', () => {
  it.each(figures)('%s', (_name, figure, hits, misses) => {
    for (const [x, y] of hits) expect(hitFigure(figure, { x, y }), `${x},${y}`).toBe(true);
    for (const [x, y] of misses) expect(hitFigure(figure, { x, y }), `${x},${y}`).toBe(false);
  });

  it('ignores a figure that does not take events', () => {
    expect(hitFigure({ ...line, ignoreEvent: true }, { x: 50, y: 50 })).toBe(false);
  });
});
