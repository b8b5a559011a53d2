// One chart's paint: the base canvas whole, or only the strips a change of the newest bar
// touches; the label canvas (last-price label and countdown); and the overlay canvas (crosshair, handles, the drawing that
// moves). Works from a scene built for this paint.
import { paintHandles, paintCrosshair, paintFigures, type CrosshairScene } from './paintFigures';
import {
  lastPriceRows,
  paintGrid,
  paintLastPriceLabel,
  paintLastPriceLine,
  paintSeparators,
  paintTimeAxis,
  paintValueAxis,
} from './paintAxes';
import { paintPaneSeries } from './paintSeries';
import { paintPercentAxis, paintSessionFrame } from './paintSession';
import type { DrawnOverlay, OverlayGeometry, OverlayStore } from './overlayStore';
import type { PaneScene, Scene } from './scene';
import { CANDLE_PANE_ID } from './types';
import { indexToX } from './viewport';

type Context = CanvasRenderingContext2D;

export interface Strip {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface BasePaint {
  scene: Scene;
  ratio: number;
  overlays: OverlayStore;
  geometry: OverlayGeometry;
  extendText: string;
}

function paintDrawings(ctx: Context, paint: BasePaint, list: readonly DrawnOverlay[]): void {
  const pane = paint.scene.panes.find((p) => p.id === CANDLE_PANE_ID);
  if (!pane || list.length === 0) return;
  ctx.save();
  ctx.beginPath();
  ctx.rect(paint.scene.layout.left, pane.top, paint.scene.layout.plotWidth, pane.height);
  ctx.clip();
  ctx.translate(paint.scene.layout.left, pane.top);
  for (const drawn of list) {
    const figures = paint.overlays.figures(drawn.record, drawn.template, paint.geometry);
    paintFigures(ctx, paint.scene.styles, figures, drawn.record.styles);
  }
  ctx.restore();
}

/** Whether any strip overlaps the box (everything does on a whole paint). */
function touches(strips: readonly Strip[] | undefined, box: Strip): boolean {
  return (
    !strips ||
    strips.some(
      (s) =>
        s.x < box.x + box.width &&
        s.x + s.width > box.x &&
        s.y < box.y + box.height &&
        s.y + s.height > box.y,
    )
  );
}

/**
 * The first bar of a pane that shows through the strips (one before it, for the line into
 * it), or null when no strip crosses the pane: bars entirely left of them are skipped.
 */
function firstShown(scene: Scene, pane: PaneScene, strips?: readonly Strip[]): number | null {
  const { from, to } = scene.visible;
  if (!strips) return from;
  const { left, plotWidth } = scene.layout;
  const box = { x: left, y: pane.top, width: plotWidth, height: pane.height };
  const crossing = strips.filter((s) => touches([s], box));
  if (crossing.length === 0) return null;
  const leftmost = Math.min(...crossing.map((s) => s.x));
  let first = from;
  while (first < to && left + indexToX(scene.view, first) + scene.view.barSpace < leftmost)
    first += 1;
  return Math.max(from, first - 1);
}

/** The axes a paint inside `strips` reaches: value axes by pane, the percent axis, the time axis. */
function paintAxesIn(ctx: Context, scene: Scene, strips?: readonly Strip[]): void {
  const { left, plotWidth, width, timeAxisTop, timeAxisHeight } = scene.layout;
  const right = left + plotWidth;
  for (const pane of scene.panes)
    if (touches(strips, { x: right, y: pane.top, width: width - right, height: pane.height }))
      paintValueAxis(ctx, scene, pane);
  const candle = scene.panes[0];
  if (candle && touches(strips, { x: 0, y: candle.top, width: left, height: candle.height }))
    paintPercentAxis(ctx, scene);
  if (touches(strips, { x: 0, y: timeAxisTop, width, height: timeAxisHeight }))
    paintTimeAxis(ctx, scene);
}

/** Everything on the base canvas, inside `strips` when given (the rest stays as it was). */
export function paintBase(ctx: Context, paint: BasePaint, strips?: readonly Strip[]): void {
  const { scene, ratio } = paint;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.save();
  if (strips) {
    ctx.beginPath();
    for (const strip of strips) ctx.rect(strip.x, strip.y, strip.width, strip.height);
    ctx.clip();
  }
  ctx.clearRect(0, 0, scene.layout.width, scene.layout.height);
  paintGrid(ctx, scene);
  paintSessionFrame(ctx, scene);
  for (const pane of scene.panes) {
    const first = firstShown(scene, pane, strips);
    if (first !== null) paintPaneSeries(ctx, scene, pane, first, scene.visible.to);
  }
  paintDrawings(
    ctx,
    paint,
    paint.overlays.drawn().filter((d) => !d.moving),
  );
  paintSeparators(ctx, scene);
  paintAxesIn(ctx, scene, strips);
  paintLastPriceLine(ctx, scene);
  ctx.restore();
}

/** The label canvas, whose device column `left` lines up with the base canvas's: cleared and the last-price label drawn. */
export function paintLabelLayer(
  ctx: Context,
  scene: Scene,
  extendText: string,
  at: { ratio: number; left: number },
): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.setTransform(at.ratio, 0, 0, at.ratio, -at.left, 0);
  paintLastPriceLabel(ctx, scene, extendText);
}

/**
 * The strips a new close of the newest bar touches when nothing else moved: the newest bar's
 * column (with the line segments into it) down every pane, and the rows of the old and new
 * last-price line and labels.
 */
export function lastBarStrips(scene: Scene, previousClose: number | undefined): Strip[] {
  const { layout, view } = scene;
  const count = scene.bars.length;
  const last = scene.bars.at(-1);
  if (!last) return [];
  const x = layout.left + indexToX(view, count - 2) - view.barSpace / 2;
  const strips: Strip[] = [];
  const right = layout.left + layout.plotWidth;
  if (x < right)
    strips.push({
      x: Math.floor(x),
      y: 0,
      width: Math.ceil(right - x),
      height: layout.timeAxisTop,
    });
  for (const close of [previousClose, last.close]) {
    if (close === undefined) continue;
    const rows = lastPriceRows(scene, close);
    if (rows)
      strips.push({ x: 0, y: rows.top, width: layout.width, height: rows.bottom - rows.top });
  }
  return strips;
}

export interface OverlayPaint {
  scene: Scene;
  ratio: number;
  overlays: OverlayStore;
  geometry: OverlayGeometry;
  crosshair: CrosshairScene | null;
}

/** The overlay canvas: handles of the hovered and selected drawings, the moving drawing, the crosshair. */
export function paintOverlayLayer(ctx: Context, paint: OverlayPaint): void {
  const { scene, ratio } = paint;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  const pane = scene.panes.find((p) => p.id === CANDLE_PANE_ID);
  const active = paint.overlays.drawn().filter((d) => d.moving || d.hovered || d.selected);
  if (pane && active.length) {
    ctx.save();
    ctx.beginPath();
    ctx.rect(scene.layout.left, pane.top, scene.layout.plotWidth, pane.height);
    ctx.clip();
    ctx.translate(scene.layout.left, pane.top);
    for (const drawn of active) {
      if (drawn.moving)
        paintFigures(
          ctx,
          scene.styles,
          paint.overlays.figures(drawn.record, drawn.template, paint.geometry),
          drawn.record.styles,
        );
      if (!drawn.template.needDefaultPointFigure) continue;
      const points = drawn.record.points.flatMap((point) => paint.geometry.toPixel(point) ?? []);
      paintHandles(ctx, scene.styles, points, drawn.hovered || drawn.selected || drawn.moving);
    }
    ctx.restore();
  }
  if (paint.crosshair) paintCrosshair(ctx, scene, paint.crosshair);
}
