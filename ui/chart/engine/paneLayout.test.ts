import { describe, expect, it } from 'vitest';
import { layoutPanes, paneAt, type PaneRequest } from './paneLayout';

const layout = (height: number, panes: PaneRequest[]) =>
  layoutPanes({
    width: 600,
    height,
    panes,
    leftAxisWidth: 0,
    rightAxisWidth: 60,
    timeAxisHeight: 24,
    separator: 1,
  });

describe('pane layout', () => {
  it('gives sub-panes their asked heights (never below their minimum) and the candle pane the rest', () => {
    const l = layout(600, [
      { id: 'candle_pane' },
      { id: 'pane_indicator_0', height: 80 },
      { id: 'pane_indicator_1', height: 20, minHeight: 50 },
      { id: 'pane_indicator_2' },
    ]);
    expect(l.panes.map((p) => [p.id, p.top, p.height])).toEqual([
      ['candle_pane', 0, 343],
      ['pane_indicator_0', 344, 80],
      ['pane_indicator_1', 425, 50],
      ['pane_indicator_2', 476, 100],
    ]);
    expect(l.timeAxisTop).toBe(576);
    expect(l.timeAxisTop + l.timeAxisHeight).toBe(600);
    expect(l.plotWidth).toBe(540);
  });

  it('shrinks the sub-panes together when the area is short, keeping the candle pane a share', () => {
    const l = layout(300, [
      { id: 'candle_pane' },
      { id: 'a', height: 100 },
      { id: 'b', height: 100 },
      { id: 'c', height: 100 },
    ]);
    const [candle, ...subs] = l.panes;
    expect(candle!.height).toBeGreaterThanOrEqual(0.4 * (300 - 24 - 3));
    expect(new Set(subs.map((p) => p.height)).size).toBe(1);
    expect(l.timeAxisTop).toBe(276);
  });

  it('finds the pane under a point, none on the axes or separators', () => {
    const l = layout(400, [{ id: 'candle_pane' }, { id: 'sub', height: 100 }]);
    expect(paneAt(l, 10, 10)?.id).toBe('candle_pane');
    expect(paneAt(l, 10, l.panes[1]!.top + 5)?.id).toBe('sub');
    expect(paneAt(l, 10, l.panes[1]!.top - 1)).toBeUndefined();
    expect(paneAt(l, 590, 10)).toBeUndefined();
    expect(paneAt(l, 10, 390)).toBeUndefined();
  });
});
