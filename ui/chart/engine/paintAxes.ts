// Paints what frames the series: grid lines, separators between panes, both axes with their
// labels, and the last-price line with its label and the extra text under it.
import type { PaneScene, Scene } from './scene';
import { styleAt } from './styleSet';
import { fontOf, measureText } from './textMeasure';
import { direction } from './paintSeries';
import { valueToY } from './valueRange';
import { groupThousands } from './valueTicks';
import { CANDLE_PANE_ID } from './types';

type Context = CanvasRenderingContext2D;

const FAMILY_FALLBACK = 'sans-serif';

/** Starts the path of one direction's grid lines in their colour and dash; false when hidden. */
function beginGridLines(ctx: Context, scene: Scene, direction: 'horizontal' | 'vertical'): boolean {
  const s = scene.styles;
  if (!styleAt(s, `grid.${direction}.show`, true)) return false;
  ctx.strokeStyle = styleAt(s, `grid.${direction}.color`, '#222222');
  const dash = styleAt(s, `grid.${direction}.style`, 'dashed') === 'dashed';
  ctx.setLineDash(dash ? styleAt(s, `grid.${direction}.dashedValue`, [2, 4]) : []);
  ctx.beginPath();
  return true;
}

export function paintGrid(ctx: Context, scene: Scene): void {
  if (!styleAt(scene.styles, 'grid.show', true)) return;
  const { left, plotWidth } = scene.layout;
  ctx.lineWidth = 1;
  if (beginGridLines(ctx, scene, 'horizontal')) {
    for (const pane of scene.panes)
      for (const tick of pane.ticks) {
        const y = Math.round(pane.top + tick.y) + 0.5;
        ctx.moveTo(left, y);
        ctx.lineTo(left + plotWidth, y);
      }
    ctx.stroke();
  }
  if (beginGridLines(ctx, scene, 'vertical')) {
    for (const pane of scene.panes)
      for (const tick of scene.timeTicks) {
        const x = left + tick.x + 0.5;
        ctx.moveTo(x, pane.top);
        ctx.lineTo(x, pane.top + pane.height);
      }
    ctx.stroke();
  }
  ctx.setLineDash([]);
}

export function paintSeparators(ctx: Context, scene: Scene): void {
  const size = styleAt(scene.styles, 'separator.size', 1);
  ctx.fillStyle = styleAt(scene.styles, 'separator.color', '#333333');
  for (const pane of scene.panes.slice(1))
    ctx.fillRect(0, pane.top - size, scene.layout.width, size);
}

type Axis = 'xAxis' | 'yAxis';

/** The axis line (its colour, and whether it is drawn) and the tick marks (0 long when hidden). */
function axisMarks(scene: Scene, axis: Axis) {
  const s = scene.styles;
  const lineColor = styleAt(s, `${axis}.axisLine.color`, '#333333');
  return {
    lineColor,
    showLine: styleAt(s, `${axis}.axisLine.show`, true),
    tickColor: styleAt(s, `${axis}.tickLine.color`, lineColor),
    tickLength: styleAt(s, `${axis}.tickLine.show`, true)
      ? styleAt(s, `${axis}.tickLine.length`, 3)
      : 0,
  };
}

/** Sets the font and colour of the axis' labels; false when the labels are hidden. */
function useTickText(ctx: Context, scene: Scene, axis: Axis): boolean {
  const s = scene.styles;
  if (!styleAt(s, `${axis}.tickText.show`, true)) return false;
  ctx.font = fontOf(
    styleAt(s, `${axis}.tickText.size`, 11),
    styleAt(s, `${axis}.tickText.family`, FAMILY_FALLBACK),
    styleAt(s, `${axis}.tickText.weight`, '500'),
  );
  ctx.fillStyle = styleAt(s, `${axis}.tickText.color`, '#888888');
  return true;
}

/** The value axis of one pane: its line, tick marks and labels. */
export function paintValueAxis(ctx: Context, scene: Scene, pane: PaneScene): void {
  const s = scene.styles;
  if (!styleAt(s, 'yAxis.show', true)) return;
  const x = scene.layout.left + scene.layout.plotWidth;
  const marks = axisMarks(scene, 'yAxis');
  if (marks.showLine) {
    ctx.fillStyle = marks.lineColor;
    ctx.fillRect(x, pane.top, 1, pane.height);
  }
  ctx.fillStyle = marks.tickColor;
  for (const tick of pane.ticks)
    ctx.fillRect(x, Math.round(pane.top + tick.y), marks.tickLength, 1);
  if (!useTickText(ctx, scene, 'yAxis')) return;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  const textX = x + marks.tickLength + styleAt(s, 'yAxis.tickText.marginStart', 7) - 4;
  for (const tick of pane.ticks) ctx.fillText(tick.text, textX, pane.top + tick.y);
}

export function paintTimeAxis(ctx: Context, scene: Scene): void {
  const s = scene.styles;
  if (!styleAt(s, 'xAxis.show', true)) return;
  const { left, plotWidth, timeAxisTop, width } = scene.layout;
  const marks = axisMarks(scene, 'xAxis');
  if (marks.showLine) {
    ctx.fillStyle = marks.lineColor;
    ctx.fillRect(0, timeAxisTop, width, 1);
  }
  ctx.fillStyle = marks.tickColor;
  for (const tick of scene.timeTicks) ctx.fillRect(left + tick.x, timeAxisTop, 1, marks.tickLength);
  if (!useTickText(ctx, scene, 'xAxis')) return;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  const y = timeAxisTop + marks.tickLength + styleAt(s, 'xAxis.tickText.marginStart', 7) - 2;
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, timeAxisTop, plotWidth, scene.layout.timeAxisHeight);
  ctx.clip();
  for (const tick of scene.timeTicks)
    ctx.fillText(tick.text, left + (tick.textX ?? tick.x) + 0.5, y);
  ctx.restore();
}

export interface LabelBox {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A filled label with rounded corners; answers the box it covers. */
export function paintLabel(
  ctx: Context,
  text: string,
  at: { x: number; y: number },
  style: {
    size: number;
    family: string;
    weight: string;
    color: string;
    backgroundColor: string;
    paddingLeft: number;
    paddingRight: number;
    paddingTop: number;
    paddingBottom: number;
    borderRadius: number;
  },
): LabelBox {
  const font = fontOf(style.size, style.family, style.weight);
  const width = Math.round(measureText(text, font) + style.paddingLeft + style.paddingRight);
  const height = Math.round(style.size + style.paddingTop + style.paddingBottom);
  const box = { x: Math.round(at.x), y: Math.round(at.y - height / 2), width, height };
  if (style.backgroundColor && style.backgroundColor !== 'transparent') {
    ctx.fillStyle = style.backgroundColor;
    ctx.beginPath();
    ctx.roundRect(box.x, box.y, box.width, box.height, style.borderRadius);
    ctx.fill();
  }
  ctx.font = font;
  ctx.fillStyle = style.color;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, box.x + style.paddingLeft, box.y + style.paddingTop + style.size / 2 + 0.5);
  return box;
}

function textStyle(scene: Scene, path: string, background: string) {
  const s = scene.styles;
  return {
    size: styleAt(s, `${path}.size`, 11),
    family: styleAt(s, `${path}.family`, FAMILY_FALLBACK),
    weight: String(styleAt(s, `${path}.weight`, '600')),
    color: styleAt(s, `${path}.color`, '#ffffff'),
    backgroundColor: background,
    paddingLeft: styleAt(s, `${path}.paddingLeft`, 5),
    paddingRight: styleAt(s, `${path}.paddingRight`, 5),
    paddingTop: styleAt(s, `${path}.paddingTop`, 3),
    paddingBottom: styleAt(s, `${path}.paddingBottom`, 3),
    borderRadius: styleAt(s, `${path}.borderRadius`, 3),
  };
}

/** The colour of the last-price mark: the fixed colour when set, else the newest candle's direction. */
export function lastPriceColor(scene: Scene): string {
  const s = scene.styles;
  const fixed = styleAt(s, 'candle.priceMark.last.line.color', '');
  if (fixed) return fixed;
  const dir = direction(scene.bars, scene.bars.length - 1);
  const key = dir > 0 ? 'upColor' : dir < 0 ? 'downColor' : 'noChangeColor';
  return styleAt(s, `candle.priceMark.last.${key}`, '#888888');
}

/** The rows the last-price mark covers (line and labels), for clipped repaints. */
export function lastPriceRows(scene: Scene, close: number): { top: number; bottom: number } | null {
  const pane = scene.panes.find((p) => p.id === CANDLE_PANE_ID);
  if (!pane?.range) return null;
  const y = pane.top + valueToY(pane.range, pane.height, close);
  return { top: Math.floor(y - 12), bottom: Math.ceil(y + 32) };
}

/** Where the last-price mark sits: its row and colour, or null when it is not shown. */
function lastPriceMark(scene: Scene): { y: number; color: string; close: number } | null {
  const s = scene.styles;
  const pane = scene.panes.find((p) => p.id === CANDLE_PANE_ID);
  const last = scene.bars.at(-1);
  if (!pane?.range || !last || !styleAt(s, 'candle.priceMark.show', true)) return null;
  if (!styleAt(s, 'candle.priceMark.last.show', true)) return null;
  const y = Math.round(pane.top + valueToY(pane.range, pane.height, last.close));
  if (y < pane.top || y > pane.top + pane.height) return null;
  return { y, color: lastPriceColor(scene), close: last.close };
}

/** The dashed line at the newest close across the drawing area. */
export function paintLastPriceLine(ctx: Context, scene: Scene): void {
  const s = scene.styles;
  const mark = lastPriceMark(scene);
  if (!mark || !styleAt(s, 'candle.priceMark.last.line.show', true)) return;
  ctx.strokeStyle = mark.color;
  ctx.lineWidth = styleAt(s, 'candle.priceMark.last.line.size', 1);
  ctx.setLineDash(styleAt(s, 'candle.priceMark.last.line.dashedValue', [4, 4]));
  ctx.beginPath();
  ctx.moveTo(scene.layout.left, mark.y + 0.5);
  ctx.lineTo(scene.layout.left + scene.layout.plotWidth, mark.y + 0.5);
  ctx.stroke();
  ctx.setLineDash([]);
}

/** The newest close's label on the value axis and the extra text under it. */
export function paintLastPriceLabel(ctx: Context, scene: Scene, extendText: string): void {
  const mark = lastPriceMark(scene);
  if (!mark || !styleAt(scene.styles, 'candle.priceMark.last.text.show', true)) return;
  const axisX = scene.layout.left + scene.layout.plotWidth;
  const text = groupThousands(mark.close.toFixed(scene.pricePrecision));
  const box = paintLabel(
    ctx,
    text,
    { x: axisX + 1, y: mark.y },
    textStyle(scene, 'candle.priceMark.last.text', mark.color),
  );
  if (extendText)
    paintLabel(
      ctx,
      extendText,
      { x: axisX + 1, y: box.y + box.height + 8 },
      textStyle(scene, 'candle.priceMark.last.extendTexts.0', mark.color),
    );
}
