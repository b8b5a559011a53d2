import { describe, expect, it } from 'vitest';
import { menuLeft } from './menus';

describe('menu placement', () => {
  it.each([
    // toggle left, viewport width, menu width → left
    [300, 1600, 180, 300],
    [1500, 1600, 180, 1412],
    [1500, 1600, 0, 1442], // not yet measured: taken as 150 px
    [2, 1600, 180, 8],
    [100, 120, 180, 8],
  ])('toggle at %s in %s px with a %s px menu → %s', (left, viewport, width, expected) => {
    expect(menuLeft(left, viewport, width)).toBe(expected);
  });
});
