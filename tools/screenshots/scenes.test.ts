import { describe, expect, it } from 'vitest';
import { SCENES, missingPeriods, sceneDrawings, selectScenes, type DailyBar } from './scenes';
import { sceneStore } from './sceneStore';

const names = (list: string) => selectScenes(list).map((scene) => scene.name);

describe('scene list', () => {
  it('chooses scenes by exact name or by a beginning ending in *', () => {
    expect(names('')).toEqual(SCENES.map((scene) => scene.name));
    expect(names(' drawings-dark , grid-8-dark ')).toEqual(['drawings-dark', 'grid-8-dark']);
    expect(names('indicators-*')).toEqual(['indicators-dark', 'indicators-light']);
  });

  it('refuses a name that matches nothing rather than doing nothing', () => {
    expect(() => selectScenes('drawings-dark,candle-dark')).toThrow(/unknown scene candle-dark/);
  });

  it('names every scene once, each with at least one cell', () => {
    expect(new Set(SCENES.map((scene) => scene.name)).size).toBe(SCENES.length);
    expect(SCENES.every((scene) => scene.cells.length >= 1)).toBe(true);
  });

  it('finds the periods a tree does not offer, so the scene is skipped there', () => {
    const scene = { ...SCENES[0]!, cells: [{ secid: '1.000001', period: '分时' }] };
    expect(missingPeriods(scene, new Map([['日线', 'day']]))).toEqual(['分时']);
    expect(missingPeriods(scene, new Map([['分时', 'session1']]))).toEqual([]);
  });
});

describe('stored records of a scene', () => {
  const bars: DailyBar[] = Array.from({ length: 80 }, (_, i) => {
    const close = 3000 + 50 * Math.sin(i / 6);
    const timestamp = Date.parse('2026-08-03T00:00:00+08:00') + i * 86_400_000;
    return { timestamp, open: close - 5, high: close + 10, low: close - 10, close };
  });

  it('keeps the drawings under the first cell and the tree’s key of its period', () => {
    const scene = SCENES.find((s) => s.name === 'drawings-dark')!;
    const store = sceneStore(scene, new Map([['日线', 'day']]), bars);
    const drawings = JSON.parse(store['korvane.drawings.v1']!) as Record<
      string,
      { list: unknown[] }
    >;
    expect(Object.keys(drawings)).toEqual(['1.000001|day']);
    expect(drawings['1.000001|day']!.list).toHaveLength(5);
    expect(JSON.parse(store['korvane.chartTypes.v1']!)).toHaveLength(8);
  });

  it('places every drawing point on one of the last 60 bars, within their prices', () => {
    const recent = bars.slice(-60);
    const low = Math.min(...recent.map((bar) => bar.low));
    const high = Math.max(...recent.map((bar) => bar.high));
    for (const drawing of sceneDrawings(bars)) {
      for (const point of drawing.points) {
        expect(recent.some((bar) => bar.timestamp === point.timestamp)).toBe(true);
        expect(point.value).toBeGreaterThanOrEqual(low);
        expect(point.value).toBeLessThanOrEqual(high);
      }
    }
    expect(sceneDrawings(bars.slice(0, 59))).toEqual([]);
  });
});
