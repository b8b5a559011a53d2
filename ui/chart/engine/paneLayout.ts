// Where each pane, the value axes and the time axis sit in the chart area. The candle pane
// takes what the sub-panes leave; when the area is too short for every sub-pane's asked
// height they shrink together (none below its minimum while room remains), so the candle
// pane always keeps a usable share.

export interface PaneRequest {
  id: string;
  /** Asked height in pixels; sub-panes only (the candle pane takes the rest). */
  height?: number;
  minHeight?: number;
}

export interface PaneBox {
  id: string;
  /** Top of the pane's drawing area in pixels from the top of the chart. */
  top: number;
  height: number;
}

export interface ChartLayout {
  width: number;
  height: number;
  /** The drawing area of every pane spans left .. left + plotWidth. */
  left: number;
  plotWidth: number;
  /** Value axes: the left one ends at `left`, the right one starts at left + plotWidth. */
  leftAxisWidth: number;
  rightAxisWidth: number;
  panes: PaneBox[];
  /** The time axis under the last pane. */
  timeAxisTop: number;
  timeAxisHeight: number;
}

export interface LayoutInput {
  width: number;
  height: number;
  /** The candle pane first, then the sub-panes top to bottom. */
  panes: readonly PaneRequest[];
  leftAxisWidth: number;
  rightAxisWidth: number;
  timeAxisHeight: number;
  /** Height of the line between two panes. */
  separator: number;
}

export const DEFAULT_SUB_PANE_HEIGHT = 100;
const DEFAULT_MIN_HEIGHT = 30;
// The candle pane keeps at least this share of the panes' height.
const CANDLE_SHARE = 0.4;

function subHeights(requests: readonly PaneRequest[], room: number): number[] {
  const asked = requests.map((pane) =>
    Math.max(pane.minHeight ?? DEFAULT_MIN_HEIGHT, pane.height ?? DEFAULT_SUB_PANE_HEIGHT),
  );
  const total = asked.reduce((sum, h) => sum + h, 0);
  if (total <= room) return asked;
  const scale = room / total;
  return asked.map((h) => Math.max(0, Math.floor(h * scale)));
}

export function layoutPanes(input: LayoutInput): ChartLayout {
  const width = Math.max(0, input.width);
  const height = Math.max(0, input.height);
  const leftAxisWidth = Math.min(input.leftAxisWidth, width);
  const rightAxisWidth = Math.min(input.rightAxisWidth, width - leftAxisWidth);
  const timeAxisHeight = Math.min(input.timeAxisHeight, height);
  const [candle, ...subs] = input.panes;
  const separators = input.separator * subs.length;
  const panesHeight = Math.max(0, height - timeAxisHeight - separators);
  const heights = subHeights(subs, Math.floor(panesHeight * (1 - CANDLE_SHARE)));
  const candleHeight = panesHeight - heights.reduce((sum, h) => sum + h, 0);
  const panes: PaneBox[] = [];
  let top = 0;
  if (candle) {
    panes.push({ id: candle.id, top, height: candleHeight });
    top += candleHeight;
  }
  for (const [i, pane] of subs.entries()) {
    top += input.separator;
    const h = heights[i] ?? 0;
    panes.push({ id: pane.id, top, height: h });
    top += h;
  }
  return {
    width,
    height,
    left: leftAxisWidth,
    plotWidth: Math.max(0, width - leftAxisWidth - rightAxisWidth),
    leftAxisWidth,
    rightAxisWidth,
    panes,
    timeAxisTop: top,
    timeAxisHeight,
  };
}

/** The pane whose drawing area holds the point, if any. */
export function paneAt(layout: ChartLayout, x: number, y: number): PaneBox | undefined {
  if (x < layout.left || x >= layout.left + layout.plotWidth) return undefined;
  return layout.panes.find((pane) => y >= pane.top && y < pane.top + pane.height);
}
