// Paints the bars and the indicator figures of one pane between two bar indices. The whole
// visible range on a full paint; only the newest bar's column (and the line tails reaching
// into it) when nothing but the newest bar changed.
import { styleAt } from './styleSet';
import type { PaneScene, Scene } from './scene';
import type {
  ChartBar,
  ChangeColors,
  FigureStyle,
  IndicatorInstance,
  IndicatorRow,
  LineStyle,
} from './types';
import { valueToY, type ValueRange } from './valueRange';
import { bodyWidth, indexToX, ohlcLineWidth } from './viewport';
import { paintSessionLines } from './paintSession';

type Context = CanvasRenderingContext2D;

interface ColumnPainter {
  ctx: Context;
  scene: Scene;
  pane: PaneScene;
  range: ValueRange;
  /** Bar index range to paint, from .. to (exclusive). */
  from: number;
  to: number;
}

const yOf = (p: ColumnPainter, value: number) =>
  p.pane.top + valueToY(p.range, p.pane.height, value);
const xOf = (p: ColumnPainter, index: number) =>
  p.scene.layout.left + indexToX(p.scene.view, index);

/** 1 up, -1 down, 0 flat: the close against the previous close (the first bar is flat). */
export function direction(bars: readonly ChartBar[], index: number): number {
  const bar = bars[index] as ChartBar;
  const before = index > 0 ? (bars[index - 1] as ChartBar).close : bar.close;
  return bar.close > before ? 1 : bar.close < before ? -1 : 0;
}

const colorOf = (colors: ChangeColors, dir: number) =>
  dir > 0 ? colors.upColor : dir < 0 ? colors.downColor : colors.noChangeColor;

function candleColors(
  scene: Scene,
  path: string,
  kind: 'Color' | 'BorderColor' | 'WickColor',
): ChangeColors {
  const at = (name: string) =>
    styleAt(scene.styles, `${path}.${name}${kind === 'Color' ? 'Color' : kind}`, '#888888');
  return { upColor: at('up'), downColor: at('down'), noChangeColor: at('noChange') };
}

/** Rectangles grouped by colour, filled or outlined with one call per colour. */
function paintGroups(ctx: Context, groups: Map<string, number[]>, mode: 'fill' | 'stroke'): void {
  for (const [color, rects] of groups) {
    if (mode === 'fill') ctx.fillStyle = color;
    else ctx.strokeStyle = color;
    ctx.beginPath();
    for (let i = 0; i < rects.length; i += 4)
      ctx.rect(
        rects[i] as number,
        rects[i + 1] as number,
        rects[i + 2] as number,
        rects[i + 3] as number,
      );
    if (mode === 'fill') ctx.fill();
    else ctx.stroke();
  }
}

function push(
  groups: Map<string, number[]>,
  color: string,
  x: number,
  y: number,
  w: number,
  h: number,
) {
  let list = groups.get(color);
  if (!list) groups.set(color, (list = []));
  list.push(x, y, w, h);
}

function paintCandles(p: ColumnPainter, type: Scene['candleType'] | 'ohlc_sub'): void {
  const { scene, ctx } = p;
  const bars = scene.bars;
  const width = bodyWidth(scene.view.barSpace);
  const half = (width - 1) / 2;
  const sub = type === 'ohlc_sub';
  // The line is centred on the bar's pixel and the ticks beside it keep within the body width.
  const line = ohlcLineWidth(scene.view.barSpace);
  const lift = Math.floor((line - 1) / 2);
  const tick = Math.floor((width - line) / 2);
  const bodies = sub ? null : candleColors(scene, 'candle.bar', 'Color');
  const borders = sub ? null : candleColors(scene, 'candle.bar', 'BorderColor');
  const wicks = sub
    ? candleColors(scene, 'indicator.ohlc', 'Color')
    : candleColors(scene, 'candle.bar', 'WickColor');
  const fills = new Map<string, number[]>();
  const strokes = new Map<string, number[]>();
  for (let i = p.from; i < p.to; i += 1) {
    const bar = bars[i] as ChartBar;
    const dir = direction(bars, i);
    const x = xOf(p, i);
    const high = Math.round(yOf(p, bar.high));
    const low = Math.round(yOf(p, bar.low));
    const open = Math.round(yOf(p, bar.open));
    const close = Math.round(yOf(p, bar.close));
    const wick = colorOf(wicks, dir);
    if (type === 'ohlc' || sub) {
      push(fills, wick, x - lift, high, line, Math.max(1, low - high));
      if (tick >= 1) {
        push(fills, wick, x - lift - tick, open - lift, tick, line);
        push(fills, wick, x - lift + line, close - lift, tick, line);
      }
      continue;
    }
    const top = Math.min(open, close);
    const bottom = Math.max(open, close);
    const body = colorOf(bodies as ChangeColors, dir);
    const border = colorOf(borders as ChangeColors, dir);
    if (type === 'candle_stroke') {
      push(fills, wick, x, high, 1, Math.max(0, top - high));
      push(fills, wick, x, bottom, 1, Math.max(0, low - bottom));
      push(
        strokes,
        border,
        x - half + 0.5,
        top + 0.5,
        Math.max(0, width - 1),
        Math.max(0, bottom - top),
      );
    } else {
      push(fills, wick, x, high, 1, Math.max(1, low - high));
      push(fills, body, x - half, top, width, Math.max(1, bottom - top));
    }
  }
  paintGroups(ctx, fills, 'fill');
  ctx.lineWidth = 1;
  paintGroups(ctx, strokes, 'stroke');
}

function paintArea(p: ColumnPainter): void {
  const { scene, ctx } = p;
  const from = Math.max(0, p.from - 1);
  if (p.to - from < 1) return;
  const traceCloses = () => {
    ctx.beginPath();
    for (let i = from; i < p.to; i += 1) {
      const x = xOf(p, i) + 0.5;
      const y = yOf(p, (scene.bars[i] as ChartBar).close);
      if (i === from) ctx.moveTo(x, y);
      else ctx.lineTo(x, y);
    }
  };
  traceCloses();
  const background = styleAt(scene.styles, 'candle.area.backgroundColor', 'transparent');
  if (background !== 'transparent') {
    ctx.save();
    ctx.lineTo(xOf(p, p.to - 1) + 0.5, p.pane.top + p.pane.height);
    ctx.lineTo(xOf(p, from) + 0.5, p.pane.top + p.pane.height);
    ctx.closePath();
    ctx.fillStyle = background;
    ctx.fill();
    ctx.restore();
    // The fill closed the path along the bottom; the line is traced again on its own.
    traceCloses();
  }
  ctx.strokeStyle = styleAt(scene.styles, 'candle.area.lineColor', '#4f9cf9');
  ctx.lineWidth = styleAt(scene.styles, 'candle.area.lineSize', 1.4);
  ctx.setLineDash([]);
  ctx.stroke();
}

function lineStyleOf(scene: Scene, indicator: IndicatorInstance, position: number): LineStyle {
  const own = indicator.styles?.lines;
  const defaults = styleAt(scene.styles, 'indicator.lines', [] as LineStyle[]);
  const base = defaults.length ? (defaults[position % defaults.length] as LineStyle) : undefined;
  const given = own?.length ? own[position % own.length] : undefined;
  return { color: '#888888', size: 1, style: 'solid', ...base, ...given } as LineStyle;
}

const finite = (value: unknown): value is number =>
  typeof value === 'number' && Number.isFinite(value);

function paintLine(
  p: ColumnPainter,
  rows: readonly IndicatorRow[],
  key: string,
  style: LineStyle,
): void {
  const { ctx } = p;
  // One bar before the range: the segment into the first painted bar starts there.
  const from = Math.max(0, p.from - 1);
  ctx.beginPath();
  let open = false;
  for (let i = from; i < p.to; i += 1) {
    const value = rows[i]?.[key];
    if (!finite(value)) {
      open = false;
      continue;
    }
    const x = xOf(p, i) + 0.5;
    const y = yOf(p, value);
    if (open) ctx.lineTo(x, y);
    else ctx.moveTo(x, y);
    open = true;
  }
  ctx.strokeStyle = style.color;
  ctx.lineWidth = style.size;
  ctx.setLineDash(style.style === 'dashed' ? (style.dashedValue ?? [2, 2]) : []);
  ctx.stroke();
  ctx.setLineDash([]);
}

function figureStyle(
  p: ColumnPainter,
  indicator: IndicatorInstance,
  figure: IndicatorInstance['figures'][number],
  index: number,
  fallback: string,
): FigureStyle {
  if (!figure.styles) return { color: fallback, style: 'fill' };
  const rows = indicator.result;
  try {
    const style = figure.styles({
      data: {
        prev: rows[index - 1] ?? null,
        current: rows[index] ?? null,
        next: rows[index + 1] ?? null,
      },
      indicator,
      defaultStyles: {
        bars: styleAt(p.scene.styles, 'indicator.bars', [] as ChangeColors[]),
        circles: styleAt(p.scene.styles, 'indicator.circles', [] as ChangeColors[]),
      },
    });
    return { color: fallback, style: 'fill', ...style };
  } catch {
    return { color: fallback, style: 'fill' };
  }
}

function paintCircle(ctx: Context, x: number, y: number, width: number, stroke: boolean): void {
  ctx.beginPath();
  ctx.arc(x + 0.5, y, Math.max(1, width / 2), 0, Math.PI * 2);
  if (stroke) ctx.stroke();
  else ctx.fill();
}

/** A column from the base to `y`, one bar wide and centred on `x`. */
function paintColumn(
  ctx: Context,
  c: { x: number; y: number; base: number; width: number; stroke: boolean; atBase: boolean },
): void {
  const top = Math.round(Math.min(c.y, c.base));
  let height = Math.round(Math.max(c.y, c.base)) - top;
  if (height < 1 && !c.atBase) height = 1;
  const left = c.x - (c.width - 1) / 2;
  if (c.stroke)
    ctx.strokeRect(left + 0.5, top + 0.5, Math.max(0, c.width - 1), Math.max(0, height - 1));
  else ctx.fillRect(left, top, c.width, height);
}

function paintBarsOrCircles(
  p: ColumnPainter,
  indicator: IndicatorInstance,
  figure: IndicatorInstance['figures'][number],
): void {
  const { ctx, scene } = p;
  const width = bodyWidth(scene.view.barSpace);
  const circle = figure.type === 'circle';
  const flat = styleAt(
    scene.styles,
    `indicator.${circle ? 'circles' : 'bars'}.0.noChangeColor`,
    '#888888',
  );
  const base = finite(figure.baseValue) ? yOf(p, figure.baseValue) : p.pane.top + p.pane.height;
  for (let i = p.from; i < p.to; i += 1) {
    const value = indicator.result[i]?.[figure.key];
    if (!finite(value)) continue;
    const style = figureStyle(p, indicator, figure, i, flat);
    const x = xOf(p, i);
    const y = yOf(p, value);
    const stroke = style.style === 'stroke';
    ctx.fillStyle = style.color ?? flat;
    ctx.strokeStyle = style.borderColor ?? style.color ?? flat;
    if (circle) paintCircle(ctx, x, y, width, stroke);
    // A value off the base keeps at least one pixel, so it does not read as the base.
    else paintColumn(ctx, { x, y, base, width, stroke, atBase: value === figure.baseValue });
  }
}

function paintIndicator(p: ColumnPainter, indicator: IndicatorInstance): void {
  let line = 0;
  for (const figure of indicator.figures) {
    if (figure.type === 'bar' || figure.type === 'circle') paintBarsOrCircles(p, indicator, figure);
    else paintLine(p, indicator.result, figure.key, lineStyleOf(p.scene, indicator, line++));
  }
}

/** Paints one pane's series between bar indices `from` .. `to`, clipped to the pane. */
export function paintPaneSeries(
  ctx: Context,
  scene: Scene,
  pane: PaneScene,
  from: number,
  to: number,
): void {
  const range = pane.range;
  if (!range || to <= from) return;
  const p: ColumnPainter = { ctx, scene, pane, range, from, to };
  ctx.save();
  ctx.beginPath();
  ctx.rect(scene.layout.left, pane.top, scene.layout.plotWidth, pane.height);
  ctx.clip();
  if (pane.bars === 'candles') {
    if (scene.session) paintSessionLines(ctx, scene, pane, from, to);
    else if (scene.candleType === 'area') paintArea(p);
    else paintCandles(p, scene.candleType);
  } else if (pane.bars === 'ohlc') paintCandles(p, 'ohlc_sub');
  for (const indicator of pane.indicators) if (indicator.visible) paintIndicator(p, indicator);
  ctx.restore();
}
