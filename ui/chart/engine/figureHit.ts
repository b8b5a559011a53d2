// Whether a pointer touches a drawing's figure: near a line, inside or on the edge of a
// rectangle, polygon or circle, inside a text's box. Pixels throughout.
import type { Coordinate, OverlayFigure } from './types';

/** How near a line the pointer may be and still touch it, in pixels. */
export const HIT_TOLERANCE = 4;

function distanceToSegment(p: Coordinate, a: Coordinate, b: Coordinate): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const length = dx * dx + dy * dy;
  const t =
    length === 0 ? 0 : Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / length));
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

function nearPolyline(p: Coordinate, points: readonly Coordinate[], closed: boolean): boolean {
  for (let i = 1; i < points.length; i += 1)
    if (distanceToSegment(p, points[i - 1] as Coordinate, points[i] as Coordinate) <= HIT_TOLERANCE)
      return true;
  if (closed && points.length > 2)
    return (
      distanceToSegment(p, points.at(-1) as Coordinate, points[0] as Coordinate) <= HIT_TOLERANCE
    );
  return (
    points.length === 1 &&
    Math.hypot(p.x - (points[0] as Coordinate).x, p.y - (points[0] as Coordinate).y) <=
      HIT_TOLERANCE
  );
}

function insidePolygon(p: Coordinate, points: readonly Coordinate[]): boolean {
  let inside = false;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const a = points[i] as Coordinate;
    const b = points[j] as Coordinate;
    if (a.y > p.y !== b.y > p.y && p.x < ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y) + a.x)
      inside = !inside;
  }
  return inside;
}

interface TextAttrs {
  x: number;
  y: number;
  width?: number;
  height?: number;
  align?: string;
  baseline?: string;
}

/** The box a text figure covers, from its anchor, alignment and measured size. */
export function textBox(attrs: TextAttrs): { x: number; y: number; width: number; height: number } {
  const width = attrs.width ?? 0;
  const height = attrs.height ?? 0;
  const x =
    attrs.align === 'center'
      ? attrs.x - width / 2
      : attrs.align === 'right'
        ? attrs.x - width
        : attrs.x;
  const y =
    attrs.baseline === 'middle'
      ? attrs.y - height / 2
      : attrs.baseline === 'bottom'
        ? attrs.y - height
        : attrs.y;
  return { x, y, width, height };
}

type Attrs = Record<string, unknown>;

const coordinatesOf = (attrs: Attrs) => (attrs.coordinates as Coordinate[] | undefined) ?? [];

function hitRect(attrs: Attrs, p: Coordinate): boolean {
  const x = Math.min(Number(attrs.x), Number(attrs.x) + Number(attrs.width));
  const y = Math.min(Number(attrs.y), Number(attrs.y) + Number(attrs.height));
  const w = Math.abs(Number(attrs.width));
  const h = Math.abs(Number(attrs.height));
  const t = HIT_TOLERANCE;
  return p.x >= x - t && p.x <= x + w + t && p.y >= y - t && p.y <= y + h + t;
}

function hitText(attrs: Attrs, p: Coordinate): boolean {
  const box = textBox(attrs as unknown as TextAttrs);
  return p.x >= box.x && p.x <= box.x + box.width && p.y >= box.y && p.y <= box.y + box.height;
}

// How each figure type is touched; a type not listed is never hit.
const HITS: Record<string, (attrs: Attrs, p: Coordinate) => boolean> = {
  line: (attrs, p) => nearPolyline(p, coordinatesOf(attrs), false),
  polygon: (attrs, p) => {
    const points = coordinatesOf(attrs);
    return insidePolygon(p, points) || nearPolyline(p, points, true);
  },
  rect: hitRect,
  circle: (attrs, p) =>
    Math.hypot(p.x - Number(attrs.x), p.y - Number(attrs.y)) <= Number(attrs.r) + HIT_TOLERANCE,
  text: hitText,
};

function hitOne(type: string, attrs: Attrs, p: Coordinate): boolean {
  return Object.hasOwn(HITS, type) ? (HITS[type] as (typeof HITS)[string])(attrs, p) : false;
}

/** Whether the pointer touches the figure (any of its attribute records). */
export function hitFigure(figure: OverlayFigure, p: Coordinate): boolean {
  if (figure.ignoreEvent) return false;
  const list = Array.isArray(figure.attrs) ? figure.attrs : [figure.attrs];
  return list.some(
    (attrs) =>
      typeof attrs === 'object' && attrs !== null && hitOne(figure.type, attrs as Attrs, p),
  );
}
