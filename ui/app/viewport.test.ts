import { describe, expect, it } from 'vitest';
import {
  allowedLayouts,
  arrangementOf,
  clampLayout,
  computeViewportProfile,
  isMobileMode,
  type ViewportMetrics,
} from './viewport';

const metrics = (over: Partial<ViewportMetrics>): ViewportMetrics => ({
  touch: false,
  width: 1600,
  height: 900,
  screenWidth: 1920,
  screenHeight: 1080,
  ...over,
});

describe('viewport profile', () => {
  it.each([
    {
      name: 'phone 390×844 at ratio 3 is folded',
      input: {
        touch: true,
        width: 390,
        height: 844,
        screenWidth: 390,
        screenHeight: 844,
        devicePixelRatio: 3,
      },
      expected: {
        folded: true,
        compact: true,
        maxLayout: 2,
        physicalShortSide: 1170,
        orientation: 'portrait',
      },
    },
    {
      name: 'tablet 1280×800 at ratio 2 allows eight',
      input: {
        touch: true,
        width: 1280,
        height: 800,
        screenWidth: 1280,
        screenHeight: 800,
        devicePixelRatio: 2,
      },
      expected: {
        folded: false,
        compact: false,
        maxLayout: 8,
        physicalShortSide: 1600,
        smallScreen: false,
      },
    },
    {
      name: 'small desktop window without touch is never compact',
      input: { width: 600, height: 400 },
      expected: { folded: false, compact: false, maxLayout: 8, orientation: 'landscape' },
    },
    {
      name: 'dual-screen device is never folded; compact only when narrow',
      input: {
        touch: true,
        width: 700,
        height: 900,
        screenWidth: 700,
        screenHeight: 900,
        horizontalSegments: 2,
      },
      expected: { segmented: true, folded: false, compact: false, maxLayout: 8 },
    },
    {
      name: 'narrow dual-screen device is compact',
      input: {
        touch: true,
        width: 600,
        height: 900,
        screenWidth: 600,
        screenHeight: 900,
        horizontalSegments: 2,
      },
      expected: { segmented: true, folded: false, compact: true, maxLayout: 2 },
    },
    {
      name: 'unknown sizes count as 0, unknown screen as small, ratio 1',
      input: {
        touch: true,
        width: Number.NaN,
        height: -1,
        screenWidth: 0,
        screenHeight: 0,
        devicePixelRatio: 0,
      },
      expected: {
        folded: false,
        smallScreen: true,
        dpr: 1,
        physicalShortSide: 0,
        orientation: 'unknown',
      },
    },
    {
      name: 'the reported orientation type wins over the sizes',
      input: { width: 1600, height: 900, orientationType: 'portrait-primary' },
      expected: { orientation: 'portrait', threshold: 1500 },
    },
  ])('$name', ({ input, expected }) => {
    expect(computeViewportProfile(metrics(input))).toMatchObject(expected);
  });

  it('rounds the physical sides but compares the exact values', () => {
    const p = computeViewportProfile(
      metrics({
        touch: true,
        width: 499.9,
        height: 900,
        screenWidth: 499.9,
        screenHeight: 900,
        devicePixelRatio: 3.0006,
      }),
    );
    expect(p.physicalShortSide).toBe(1500);
    expect(p.folded).toBe(true);
  });
});

describe('layouts', () => {
  const folded = computeViewportProfile(
    metrics({
      touch: true,
      width: 390,
      height: 844,
      screenWidth: 390,
      screenHeight: 844,
      devicePixelRatio: 3,
    }),
  );
  const desktop = computeViewportProfile(metrics({}));

  it.each([
    [8, folded, 2],
    [4, folded, 2],
    [1, folded, 1],
    [3, desktop, 1],
    ['8', desktop, 1],
    [6, desktop, 6],
    [8, null, 8],
  ] as const)('clampLayout(%s) → %s', (layout, profile, shown) => {
    expect(clampLayout(layout, profile)).toBe(shown);
  });

  it('offers the layouts up to the limit', () => {
    expect(allowedLayouts(folded)).toEqual([1, 2]);
    expect(allowedLayouts(desktop)).toEqual([1, 2, 4, 6, 8]);
  });

  it.each([
    { layout: 8, mobile: false, orientation: 'portrait', folded: false, expected: [4, 2] },
    { layout: 6, mobile: false, orientation: 'landscape', folded: false, expected: [3, 2] },
    { layout: 8, mobile: true, orientation: 'portrait', folded: false, expected: [2, 4] },
    { layout: 6, mobile: true, orientation: 'portrait', folded: false, expected: [2, 3] },
    { layout: 6, mobile: true, orientation: 'landscape', folded: false, expected: [3, 2] },
    { layout: 2, mobile: true, orientation: 'portrait', folded: true, expected: [1, 2] },
    { layout: 2, mobile: true, orientation: 'landscape', folded: true, expected: [2, 1] },
    { layout: 4, mobile: true, orientation: 'portrait', folded: false, expected: [2, 2] },
  ] as const)('arrangement of $layout (mobile $mobile, $orientation, folded $folded)', (c) => {
    const profile = { ...desktop, orientation: c.orientation, folded: c.folded };
    const { columns, rows } = arrangementOf(c.layout, profile, c.mobile);
    expect([columns, rows]).toEqual(c.expected);
  });

  it.each([
    [true, 1400, true],
    [true, 1401, false],
    [false, 900, true],
    [false, 901, false],
  ])('mobile mode: coarse %s, width %s → %s', (coarse, width, mobile) => {
    expect(isMobileMode(coarse, width)).toBe(mobile);
  });
});
