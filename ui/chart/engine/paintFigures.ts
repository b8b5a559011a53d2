// Paints the figures drawings are made of (lines, rectangles, texts, polygons, circles),
// their point handles, and the crosshair. Styles of a figure merge, later winning: the style
// set's overlay entry for its type, the drawing's own entry, the figure's own styles.
import { textBox } from './figureHit';
import { paintLabel } from './paintAxes';
import type { Scene } from './scene';
import { styleAt, type StyleTree } from './styleSet';
import { fontOf, measureText } from './textMeasure';
import type { Coordinate, OverlayFigure } from './types';

type Context = CanvasRenderingContext2D;
type Style = Record<string, unknown>;

const num = (style: Style, key: string, fallback: number) =>
  typeof style[key] === 'number' ? (style[key] as number) : fallback;
const str = (style: Style, key: string, fallback: string) =>
  typeof style[key] === 'string' ? (style[key] as string) : fallback;

export function figureStyles(
  styles: StyleTree,
  figure: OverlayFigure,
  own: Record<string, unknown> | null,
): Style {
  const base = styleAt(styles, `overlay.${figure.type}`, {} as Style);
  const mine = (own?.[figure.type] as Style | undefined) ?? {};
  return { ...base, ...mine, ...(figure.styles ?? {}) };
}

function strokeLine(ctx: Context, style: Style): void {
  ctx.strokeStyle = str(style, 'color', '#4f9cf9');
  ctx.lineWidth = num(style, 'size', 1);
  ctx.setLineDash(style.style === 'dashed' ? ((style.dashedValue as number[]) ?? [2, 2]) : []);
  ctx.stroke();
  ctx.setLineDash([]);
}

function fillOrStroke(ctx: Context, style: Style): void {
  const mode = str(style, 'style', 'fill');
  if (mode === 'fill' || mode === 'stroke_fill') {
    ctx.fillStyle = str(style, 'color', 'rgba(79, 156, 249, 0.12)');
    ctx.fill();
  }
  const border = num(style, 'borderSize', 1);
  if ((mode === 'stroke' || mode === 'stroke_fill' || mode === 'fill') && border > 0) {
    ctx.strokeStyle = str(style, 'borderColor', str(style, 'color', '#4f9cf9'));
    ctx.lineWidth = border;
    ctx.setLineDash(
      style.borderStyle === 'dashed' ? ((style.borderDashedValue as number[]) ?? [2, 2]) : [],
    );
    ctx.stroke();
    ctx.setLineDash([]);
  }
}

function paintText(ctx: Context, attrs: Record<string, unknown>, style: Style): void {
  const text = String(attrs.text ?? '');
  if (!text) return;
  const size = num(style, 'size', 12);
  const font = fontOf(size, str(style, 'family', 'sans-serif'), str(style, 'weight', 'normal'));
  const padL = num(style, 'paddingLeft', 0);
  const padR = num(style, 'paddingRight', 0);
  const padT = num(style, 'paddingTop', 0);
  const padB = num(style, 'paddingBottom', 0);
  const width =
    typeof attrs.width === 'number' ? attrs.width : padL + measureText(text, font) + padR;
  const height = typeof attrs.height === 'number' ? attrs.height : padT + size + padB;
  const box = textBox({
    x: Number(attrs.x),
    y: Number(attrs.y),
    width,
    height,
    align: attrs.align as string,
    baseline: attrs.baseline as string,
  });
  const background = str(style, 'backgroundColor', 'transparent');
  if (background !== 'transparent') {
    ctx.fillStyle = background;
    ctx.beginPath();
    ctx.roundRect(box.x, box.y, box.width, box.height, num(style, 'borderRadius', 2));
    ctx.fill();
  }
  ctx.font = font;
  ctx.fillStyle = str(style, 'color', '#ffffff');
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, box.x + padL, box.y + padT + size / 2 + 0.5);
}

function paintOne(ctx: Context, type: string, attrs: Record<string, unknown>, style: Style): void {
  switch (type) {
    case 'line': {
      const points = (attrs.coordinates as Coordinate[] | undefined) ?? [];
      if (points.length < 2) return;
      ctx.beginPath();
      points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
      strokeLine(ctx, style);
      return;
    }
    case 'polygon': {
      const points = (attrs.coordinates as Coordinate[] | undefined) ?? [];
      if (points.length < 2) return;
      ctx.beginPath();
      points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
      ctx.closePath();
      fillOrStroke(ctx, style);
      return;
    }
    case 'rect':
      ctx.beginPath();
      ctx.rect(Number(attrs.x), Number(attrs.y), Number(attrs.width), Number(attrs.height));
      fillOrStroke(ctx, style);
      return;
    case 'circle':
      ctx.beginPath();
      ctx.arc(Number(attrs.x), Number(attrs.y), Math.max(0, Number(attrs.r)), 0, Math.PI * 2);
      fillOrStroke(ctx, style);
      return;
    case 'text':
      paintText(ctx, attrs, style);
      return;
    default:
  }
}

export function paintFigures(
  ctx: Context,
  styles: StyleTree,
  figures: readonly OverlayFigure[],
  own: Record<string, unknown> | null,
): void {
  for (const figure of figures) {
    const style = figureStyles(styles, figure, own);
    const list = Array.isArray(figure.attrs) ? figure.attrs : [figure.attrs];
    for (const attrs of list)
      if (typeof attrs === 'object' && attrs !== null)
        paintOne(ctx, figure.type, attrs as Record<string, unknown>, style);
  }
}

/** Circles at a drawing's points; the larger, active look while it is hovered or selected. */
export function paintHandles(
  ctx: Context,
  styles: StyleTree,
  points: readonly Coordinate[],
  active: boolean,
): void {
  const prefix = active ? 'active' : '';
  const key = (name: string) =>
    active ? `${prefix}${name[0]!.toUpperCase()}${name.slice(1)}` : name;
  const radius = styleAt(styles, `overlay.point.${key('radius')}`, 4);
  const color = styleAt(styles, `overlay.point.${key('color')}`, '#e0a94a');
  const border = styleAt(styles, `overlay.point.${key('borderColor')}`, color);
  const borderSize = styleAt(styles, `overlay.point.${key('borderSize')}`, 1);
  for (const p of points) {
    ctx.beginPath();
    ctx.arc(p.x, p.y, radius, 0, Math.PI * 2);
    ctx.fillStyle = color;
    ctx.fill();
    if (borderSize > 0) {
      ctx.strokeStyle = border;
      ctx.lineWidth = borderSize;
      ctx.stroke();
    }
  }
}

export interface CrosshairScene {
  /** Centre column of the bar under the crosshair, in chart pixels. */
  x: number;
  /** Pointer row and its pane, when the horizontal line is shown. */
  y?: number;
  paneId?: string;
  valueText?: string;
  timeText?: string;
}

function crosshairTextStyle(styles: StyleTree, dir: 'horizontal' | 'vertical') {
  const at = (name: string, fallback: number | string) =>
    styleAt(styles, `crosshair.${dir}.text.${name}`, fallback);
  return {
    size: at('size', 10.5) as number,
    family: at('family', 'sans-serif') as string,
    weight: String(at('weight', '600')),
    color: at('color', '#ffffff') as string,
    backgroundColor: at('backgroundColor', '#64748b') as string,
    paddingLeft: at('paddingLeft', 5) as number,
    paddingRight: at('paddingRight', 5) as number,
    paddingTop: at('paddingTop', 3) as number,
    paddingBottom: at('paddingBottom', 3) as number,
    borderRadius: at('borderRadius', 3) as number,
  };
}

function crosshairLine(ctx: Context, styles: StyleTree, dir: 'horizontal' | 'vertical'): boolean {
  if (
    !styleAt(styles, `crosshair.${dir}.show`, true) ||
    !styleAt(styles, `crosshair.${dir}.line.show`, true)
  )
    return false;
  ctx.strokeStyle = styleAt(styles, `crosshair.${dir}.line.color`, '#5b6579');
  ctx.lineWidth = styleAt(styles, `crosshair.${dir}.line.size`, 1);
  ctx.setLineDash(
    styleAt(styles, `crosshair.${dir}.line.style`, 'dashed') === 'dashed'
      ? styleAt(styles, `crosshair.${dir}.line.dashedValue`, [4, 4])
      : [],
  );
  return true;
}

export function paintCrosshair(ctx: Context, scene: Scene, crosshair: CrosshairScene): void {
  const { styles, layout } = scene;
  if (!styleAt(styles, 'crosshair.show', true)) return;
  const bottom = layout.timeAxisTop;
  const x = crosshair.x + 0.5;
  if (crosshairLine(ctx, styles, 'vertical')) {
    ctx.beginPath();
    ctx.moveTo(x, 0);
    ctx.lineTo(x, bottom);
    ctx.stroke();
  }
  const pane = scene.panes.find((p) => p.id === crosshair.paneId);
  if (pane && crosshair.y !== undefined && crosshairLine(ctx, styles, 'horizontal')) {
    const y = Math.round(crosshair.y) + 0.5;
    ctx.beginPath();
    ctx.moveTo(layout.left, y);
    ctx.lineTo(layout.left + layout.plotWidth, y);
    ctx.stroke();
  }
  ctx.setLineDash([]);
  if (
    pane &&
    crosshair.y !== undefined &&
    crosshair.valueText &&
    styleAt(styles, 'crosshair.horizontal.text.show', true)
  )
    paintLabel(
      ctx,
      crosshair.valueText,
      { x: layout.left + layout.plotWidth + 1, y: crosshair.y },
      crosshairTextStyle(styles, 'horizontal'),
    );
  if (crosshair.timeText && styleAt(styles, 'crosshair.vertical.text.show', true)) {
    const style = crosshairTextStyle(styles, 'vertical');
    const width =
      measureText(crosshair.timeText, fontOf(style.size, style.family, style.weight)) +
      style.paddingLeft +
      style.paddingRight;
    const left = Math.max(
      layout.left,
      Math.min(layout.left + layout.plotWidth - width, crosshair.x - width / 2),
    );
    const height = style.size + style.paddingTop + style.paddingBottom;
    paintLabel(ctx, crosshair.timeText, { x: left, y: bottom + 1 + height / 2 }, style);
  }
}
