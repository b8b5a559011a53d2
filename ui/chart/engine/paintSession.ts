// Paints what the session views draw in place of candles: the price line and the average
// line, yesterday's close as a dashed base line, thin lines between the days, and the percent
// axis left of the price pane with its labels in the up and down colours.
import { SESSION_SLOTS } from '../../data/intraday';
import type { PaneScene, Scene } from './scene';
import { percentText } from './sessionRange';
import { styleAt } from './styleSet';
import { fontOf } from './textMeasure';
import { CANDLE_PANE_ID, type ChartBar } from './types';
import { valueToY, type ValueRange } from './valueRange';
import { indexToX } from './viewport';

type Context = CanvasRenderingContext2D;

const candlePane = (scene: Scene) => scene.panes.find((p) => p.id === CANDLE_PANE_ID);

function strokeSeries(
  ctx: Context,
  scene: Scene,
  pane: PaneScene,
  range: ValueRange,
  span: { from: number; to: number },
  valueOf: (bar: ChartBar) => number | undefined,
): void {
  ctx.beginPath();
  let open = false;
  for (let i = span.from; i < span.to; i += 1) {
    const value = valueOf(scene.bars[i] as ChartBar);
    if (typeof value !== 'number' || !Number.isFinite(value)) {
      open = false;
      continue;
    }
    const x = scene.layout.left + indexToX(scene.view, i) + 0.5;
    const y = pane.top + valueToY(range, pane.height, value);
    if (open) ctx.lineTo(x, y);
    else ctx.moveTo(x, y);
    open = true;
  }
  ctx.stroke();
}

/** The price and average lines between bar indices `from` .. `to` (and the segment into `from`). */
export function paintSessionLines(
  ctx: Context,
  scene: Scene,
  pane: PaneScene,
  from: number,
  to: number,
): void {
  const { range } = pane;
  if (!range) return;
  const span = { from: Math.max(0, from - 1), to };
  const s = scene.styles;
  ctx.setLineDash([]);
  ctx.lineJoin = 'round';
  ctx.lineWidth = styleAt(s, 'candle.session.averageSize', 1);
  ctx.strokeStyle = styleAt(s, 'candle.session.averageColor', '#e0a94a');
  strokeSeries(ctx, scene, pane, range, span, (bar) => bar.average);
  ctx.lineWidth = styleAt(s, 'candle.session.lineSize', 1.2);
  ctx.strokeStyle = styleAt(s, 'candle.session.lineColor', '#4f9cf9');
  strokeSeries(ctx, scene, pane, range, span, (bar) => bar.close);
}

/** The dashed line at the baseline across the price pane and a line where each later day begins. */
export function paintSessionFrame(ctx: Context, scene: Scene): void {
  const { session, layout } = scene;
  if (!session) return;
  const pane = candlePane(scene);
  const s = scene.styles;
  ctx.fillStyle = styleAt(s, 'separator.color', '#333333');
  for (let day = 1; day < session.dates.length; day += 1) {
    const slot = day * SESSION_SLOTS;
    const x = (indexToX(scene.view, slot - 1) + indexToX(scene.view, slot)) / 2;
    ctx.fillRect(Math.round(layout.left + x), 0, 1, layout.timeAxisTop);
  }
  if (session.baseline === null || !pane?.range) return;
  const y = Math.round(pane.top + valueToY(pane.range, pane.height, session.baseline)) + 0.5;
  ctx.strokeStyle = styleAt(s, 'candle.session.baseLineColor', '#888888');
  ctx.lineWidth = 1;
  ctx.setLineDash(styleAt(s, 'candle.session.baseLineDash', [4, 3]));
  ctx.beginPath();
  ctx.moveTo(layout.left, y);
  ctx.lineTo(layout.left + layout.plotWidth, y);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** The percent axis left of the price pane: each price label again as percent of the baseline. */
export function paintPercentAxis(ctx: Context, scene: Scene): void {
  const baseline = scene.session?.baseline;
  const pane = candlePane(scene);
  const s = scene.styles;
  if (!baseline || !pane || scene.layout.left === 0 || !styleAt(s, 'yAxis.show', true)) return;
  const x = scene.layout.left;
  const lineColor = styleAt(s, 'yAxis.axisLine.color', '#333333');
  if (styleAt(s, 'yAxis.axisLine.show', true)) {
    ctx.fillStyle = lineColor;
    ctx.fillRect(x - 1, pane.top, 1, pane.height);
  }
  const tickLength = styleAt(s, 'yAxis.tickLine.show', true)
    ? styleAt(s, 'yAxis.tickLine.length', 3)
    : 0;
  ctx.fillStyle = styleAt(s, 'yAxis.tickLine.color', lineColor);
  for (const tick of pane.ticks)
    ctx.fillRect(x - 1 - tickLength, Math.round(pane.top + tick.y), tickLength, 1);
  if (!styleAt(s, 'yAxis.tickText.show', true)) return;
  ctx.font = fontOf(
    styleAt(s, 'yAxis.tickText.size', 11),
    styleAt(s, 'yAxis.tickText.family', 'sans-serif'),
    styleAt(s, 'yAxis.tickText.weight', '500'),
  );
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  const textX = x - 1 - tickLength - styleAt(s, 'yAxis.tickText.marginStart', 7) + 4;
  const colors = {
    up: styleAt(s, 'candle.bar.upColor', '#f92855'),
    down: styleAt(s, 'candle.bar.downColor', '#2dc08e'),
    flat: styleAt(s, 'candle.bar.noChangeColor', '#888888'),
  };
  for (const tick of pane.ticks) {
    const text = percentText(tick.value, baseline);
    ctx.fillStyle = text.startsWith('+')
      ? colors.up
      : text.startsWith('-')
        ? colors.down
        : colors.flat;
    ctx.fillText(text, textX, pane.top + tick.y);
  }
}
