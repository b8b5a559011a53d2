import { describe, expect, it } from 'vitest';
import {
  atRealTime,
  bodyWidth,
  createViewport,
  indexToX,
  scrolledFrom,
  visibleRange,
  withBarSpace,
  withCount,
  withIndexAtRight,
  withSize,
  withSlots,
  xToIndex,
  zoomAt,
} from './viewport';

const limits = { min: 2, max: 120 };
/** 100 px wide, 10 px per bar, no right offset, `count` bars. */
const view = (count: number, offset = 0) =>
  withCount(
    withSize(createViewport({ limits, barSpace: 10, offsetRightDistance: offset }), 100),
    count,
    true,
  );

describe('viewport', () => {
  it('shows the newest bars at the right offset and maps indices to pixel centres', () => {
    const v = view(50);
    expect(visibleRange(v)).toEqual({ from: 40, to: 50, realFrom: 40, realTo: 50 });
    expect(indexToX(v, 49)).toBe(95);
    expect(indexToX(v, 40)).toBe(5);
    for (const x of [0, 5, 9.9]) expect(xToIndex(v, x)).toBe(40);
    expect(xToIndex(v, 99)).toBe(49);
    const offset = view(50, 30);
    expect(indexToX(offset, 49)).toBe(65);
    expect(visibleRange(offset)).toMatchObject({ to: 50, realTo: 53, realFrom: 43 });
    expect(xToIndex(offset, 95)).toBe(52);
  });

  it('keeps a few bars in view at either end however far it is scrolled', () => {
    const v = view(50);
    const old = scrolledFrom(v, 10_000);
    expect(visibleRange(old)).toMatchObject({ from: 0, to: 2 });
    const future = scrolledFrom(v, -10_000);
    expect(visibleRange(future)).toMatchObject({ to: 50, realTo: 58 });
    expect(indexToX(future, 48)).toBe(5);
    expect(visibleRange(view(0))).toMatchObject({ from: 0, to: 0 });
  });

  it('applies a bar space only within the limits, keeping the newest bar as many bars from the edge', () => {
    const v = scrolledFrom(view(300), 50);
    expect(withBarSpace(v, 1)).toBe(v);
    expect(withBarSpace(v, 121)).toBe(v);
    expect(withBarSpace(v, 10)).toBe(v);
    const wider = withBarSpace(v, 20);
    expect(wider.rightGapBars).toBe(v.rightGapBars);
    expect(visibleRange(wider).to).toBe(visibleRange(v).to);
  });

  it('zooms around the pointer: the bar under it stays under it', () => {
    const v = view(300);
    for (const [scale, x] of [
      [1, 30],
      [-1, 70],
      [3, 99],
    ] as const) {
      const zoomed = zoomAt(v, scale, x);
      expect(zoomed.barSpace).not.toBe(v.barSpace);
      expect(xToIndex(zoomed, x)).toBe(xToIndex(v, x));
    }
    const tight = { ...v, barSpace: 120 };
    expect(zoomAt(tight, 1, 50)).toBe(tight);
  });

  it('keeps its place on older bars put before the list, follows appended ones, and jumps back to the newest', () => {
    const v = scrolledFrom(view(100), 200);
    const before = visibleRange(v);
    const grown = withCount(v, 150);
    // The same bars (now 50 places further on) stay in view.
    expect(visibleRange(grown).from).toBe(before.from + 50);
    expect(visibleRange(atRealTime(grown)).to).toBe(150);
    const right = withIndexAtRight(grown, 80);
    expect(visibleRange(right).to).toBe(81);
  });

  it('lays a fixed axis of slots across the whole width, moves it by nothing, and gives the free axis back', () => {
    const free = scrolledFrom(view(50), 30);
    const fixed = withSlots(free, 200);
    expect(fixed.barSpace).toBe(0.5);
    expect(visibleRange(fixed)).toMatchObject({ from: 0, to: 50, realFrom: 0, realTo: 200 });
    expect(indexToX(fixed, 0)).toBe(0);
    expect(xToIndex(fixed, 99.9)).toBe(199);
    for (const moved of [
      scrolledFrom(fixed, 40),
      zoomAt(fixed, 2, 50),
      withBarSpace(fixed, 20),
      withSlots(fixed, 200),
    ])
      expect(moved).toBe(fixed);
    // A new bar fills the next slot; a new width shares itself among the same slots.
    expect(visibleRange(withCount(fixed, 51))).toMatchObject({ from: 0, to: 51, realTo: 200 });
    expect(withSize(fixed, 400).barSpace).toBe(2);
    const back = withSlots(withCount(fixed, 60), null);
    expect(back.fixed).toBeUndefined();
    expect(back.barSpace).toBe(10);
    expect(visibleRange(back)).toMatchObject({ to: 60, realTo: 60 });
  });

  it('draws candle bodies narrower than the bar space and odd when close to it', () => {
    expect([2, 3, 6, 10, 40, 120].map(bodyWidth)).toEqual([1, 3, 5, 7, 31, 95]);
  });
});
