// The figures each drawing template draws from its points: pure functions of the pixel
// coordinates (placement order), the points' times and values, the pane's size, the price
// decimals and the drawing's own styles and data. Nothing here touches the chart.
import { finite } from '../../base/numbers';
import type { Coordinate, OverlayFigure, OverlayPoint } from '../engine/types';
import { groupThousands } from '../engine/valueTicks';
import { withAlpha } from '../styles';

export interface FigureInput {
  coordinates: readonly Coordinate[];
  points: readonly OverlayPoint[];
  bounding: { width: number; height: number };
  /** Price decimals of the cell's security. */
  precision: number;
  styles?: Record<string, unknown> | null;
  extendData?: unknown;
}

export type FigureBuilder = (input: FigureInput) => OverlayFigure[];

/** Profit and loss colours of the position planners (the `cn` scheme's up and down). */
export interface PlannerColors {
  up: string;
  down: string;
}

const LABEL_FONT =
  '-apple-system, BlinkMacSystemFont, "SF Pro Text", "Helvetica Neue", "PingFang SC", sans-serif';
const LABEL_BACKGROUND = 'rgba(9, 12, 18, 0.82)';
const FIB_LEVELS = [1, 0.786, 0.618, 0.5, 0.382, 0.236, 0] as const;
const HEX = /^#[0-9a-f]{6}$/i;
const MUTED = '#9aa5b8';

/** The label style of the custom templates in a colour, size and weight. */
export function labelStyle(color: string, size: number, weight: string) {
  return {
    style: 'fill',
    color,
    size,
    weight,
    family: LABEL_FONT,
    backgroundColor: LABEL_BACKGROUND,
    paddingLeft: 6,
    paddingRight: 6,
    paddingTop: 3,
    paddingBottom: 3,
    borderRadius: 5,
  };
}

/** The drawing's own `line` colour when it is a plain hex colour, else the fallback. */
export function lineColor(styles: FigureInput['styles'], fallback: string): string {
  const color = (styles?.line as { color?: unknown } | undefined)?.color;
  return typeof color === 'string' && HEX.test(color) ? color : fallback;
}

function lineSize(styles: FigureInput['styles'], fallback: number): number {
  const size = (styles?.line as { size?: unknown } | undefined)?.size;
  return finite(size) && size > 0 ? size : fallback;
}

/** A price to the given decimals with thousands separated ("12,345.68"). */
export function priceText(value: number, precision: number): string {
  const decimals = Math.min(20, Math.max(0, Math.trunc(finite(precision) ? precision : 3)));
  return groupThousands(value.toFixed(decimals));
}

/** "+1.23%" or "-1.23%": a sign for zero and above too. */
export function signedPercent(value: number): string {
  return `${value >= 0 ? '+' : '-'}${Math.abs(value).toFixed(2)}%`;
}

/** The time between two points: "45秒", "12分", "1小时30分", "3天", "1.5天". */
export function durationText(ms: number): string {
  const seconds = Math.abs(Math.round(ms / 1000));
  if (seconds < 60) return `${Math.max(1, seconds)}秒`;
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes}分`;
  if (minutes < 1440) {
    const rest = minutes % 60;
    const hours = Math.floor(minutes / 60);
    return rest === 0 ? `${hours}小时` : `${hours}小时${rest}分`;
  }
  const days = minutes / 1440;
  return `${Number.isInteger(days) ? days : days.toFixed(1)}天`;
}

const line = (coordinates: Coordinate[], styles?: Record<string, unknown>): OverlayFigure => ({
  type: 'line',
  attrs: { coordinates },
  ...(styles ? { styles } : {}),
});

/** The line through a and b across the pane; vertical over the full height when x is shared. */
function lineAcross(a: Coordinate, b: Coordinate, width: number, height: number): Coordinate[] {
  if (a.x === b.x)
    return [
      { x: a.x, y: 0 },
      { x: a.x, y: height },
    ];
  const slope = (b.y - a.y) / (b.x - a.x);
  return [
    { x: 0, y: a.y - slope * a.x },
    { x: width, y: a.y + slope * (width - a.x) },
  ];
}

const straightLine: FigureBuilder = ({ coordinates: [a, b], bounding }) =>
  a && b ? [line(lineAcross(a, b, bounding.width, bounding.height))] : [];

const rayLine: FigureBuilder = ({ coordinates: [a, b], bounding }) => {
  if (!a || !b) return [];
  let end: Coordinate;
  if (a.x === b.x) end = { x: a.x, y: b.y > a.y ? bounding.height : 0 };
  else {
    const slope = (b.y - a.y) / (b.x - a.x);
    const x = b.x < a.x ? 0 : bounding.width;
    end = { x, y: a.y + slope * (x - a.x) };
  }
  return [line([a, end])];
};

const segment: FigureBuilder = ({ coordinates: [a, b] }) => (a && b ? [line([a, b])] : []);

const horizontalStraightLine: FigureBuilder = ({ coordinates: [a], bounding }) =>
  a
    ? [
        line([
          { x: 0, y: a.y },
          { x: bounding.width, y: a.y },
        ]),
      ]
    : [];

const verticalStraightLine: FigureBuilder = ({ coordinates: [a], bounding }) =>
  a
    ? [
        line([
          { x: a.x, y: 0 },
          { x: a.x, y: bounding.height },
        ]),
      ]
    : [];

const horizontalRayLine: FigureBuilder = ({ coordinates: [a, b], bounding }) =>
  a ? [line([a, { x: b && b.x > a.x ? bounding.width : 0, y: a.y }])] : [];

const horizontalSegment: FigureBuilder = ({ coordinates: [a, b] }) =>
  a && b ? [line([a, b])] : [];

const priceLine: FigureBuilder = ({ coordinates: [a], points, bounding, precision }) => {
  const value = points[0]?.value;
  if (!a) return [];
  const figures = [line([a, { x: bounding.width, y: a.y }])];
  if (finite(value))
    figures.push({
      type: 'text',
      attrs: { x: a.x, y: a.y, text: priceText(value, precision), baseline: 'bottom' },
    });
  return figures;
};

/** The base line through p0 and p1, the parallel through p2 and, for a price channel, its mirror. */
function channelLines(
  [a, b, c]: readonly Coordinate[],
  width: number,
  height: number,
  mirrored: boolean,
): Coordinate[][] {
  if (!a || !b) return [];
  const lines = [lineAcross(a, b, width, height)];
  if (!c) return lines;
  if (a.x === b.x) {
    const vertical = (x: number) => [
      { x, y: 0 },
      { x, y: height },
    ];
    lines.push(vertical(c.x));
    if (mirrored) lines.push(vertical(a.x + (a.x - c.x)));
    return lines;
  }
  const slope = (b.y - a.y) / (b.x - a.x);
  const across = (intercept: number) => [
    { x: 0, y: intercept },
    { x: width, y: intercept + slope * width },
  ];
  const base = a.y - slope * a.x;
  const through = c.y - slope * c.x;
  lines.push(across(through));
  if (mirrored) lines.push(across(base + (base - through)));
  return lines;
}

const parallelStraightLine: FigureBuilder = ({ coordinates, bounding }) =>
  channelLines(coordinates, bounding.width, bounding.height, false).map((c) => line(c));

const priceChannelLine: FigureBuilder = ({ coordinates, bounding }) =>
  channelLines(coordinates, bounding.width, bounding.height, true).map((c) => line(c));

/** Levels of a retracement from p0 (level 1) to p1 (level 0): height, price and label. */
export function fibonacciLevels(y0: number, y1: number, va: number, vb: number, precision: number) {
  return FIB_LEVELS.map((level) => {
    const price = vb + (va - vb) * level;
    return {
      level,
      y: y1 + (y0 - y1) * level,
      price,
      text: `${priceText(price, precision)} (${(level * 100).toFixed(1)}%)`,
    };
  });
}

const fibonacciLine: FigureBuilder = ({ coordinates: [a, b], points, bounding, precision }) => {
  const va = points[0]?.value;
  const vb = points[1]?.value;
  if (!a || !b || !finite(va) || !finite(vb)) return [];
  const levels = fibonacciLevels(a.y, b.y, va, vb, precision);
  return [
    {
      type: 'line',
      attrs: levels.map(({ y }) => ({
        coordinates: [
          { x: 0, y },
          { x: bounding.width, y },
        ],
      })),
    },
    {
      type: 'text',
      ignoreEvent: true,
      attrs: levels.map(({ y, text }) => ({ x: 0, y, text, baseline: 'bottom' })),
    },
  ];
};

const spanned = (a: Coordinate, b: Coordinate) => ({
  x: Math.min(a.x, b.x),
  y: Math.min(a.y, b.y),
  width: Math.abs(b.x - a.x),
  height: Math.abs(b.y - a.y),
});

const rectangleShape: FigureBuilder = ({ coordinates: [a, b], styles }) => {
  if (!a || !b) return [];
  const color = lineColor(styles, '#4f9cf9');
  return [
    {
      type: 'rect',
      attrs: spanned(a, b),
      styles: {
        style: 'stroke_fill',
        color: withAlpha(color, 0.09),
        borderColor: withAlpha(color, 0.9),
        borderSize: 1,
        borderStyle: 'solid',
        borderRadius: 2,
      },
    },
  ];
};

/** The two back corners of an arrow head with its tip at `b`, for a line of size `size`. */
export function arrowHead(a: Coordinate, b: Coordinate, size: number): [Coordinate, Coordinate] {
  const angle = Math.atan2(b.y - a.y, b.x - a.x);
  const length = 10 + 2 * size;
  const corner = (turn: number) => ({
    x: b.x - length * Math.cos(angle + turn),
    y: b.y - length * Math.sin(angle + turn),
  });
  return [corner(-Math.PI / 7), corner(Math.PI / 7)];
}

const arrowLine: FigureBuilder = ({ coordinates: [a, b], styles }) => {
  if (!a || !b) return [];
  const color = lineColor(styles, '#f5b74e');
  const size = lineSize(styles, 1.6);
  return [
    line([a, b], { color, size, style: 'solid' }),
    {
      type: 'polygon',
      attrs: { coordinates: [b, ...arrowHead(a, b, size)] },
      styles: { style: 'fill', color },
    },
  ];
};

/** The note's text, trimmed; empty when the drawing holds none. */
export function noteText(extendData: unknown): string {
  const text = (extendData as { text?: unknown } | null | undefined)?.text;
  return typeof text === 'string' ? text.trim() : '';
}

const textNote: FigureBuilder = ({ coordinates: [a], extendData }) => {
  const text = noteText(extendData);
  if (!a || !text) return [];
  return [
    {
      type: 'text',
      attrs: { x: a.x + 8, y: a.y - 8, text, align: 'left', baseline: 'bottom' },
      styles: labelStyle('#e6edf8', 12, '500'),
    },
  ];
};

/** The measuring box's caption parts: change, change in percent and duration. */
export function measureParts(from: OverlayPoint, to: OverlayPoint): string[] {
  const parts: string[] = [];
  const va = from.value;
  const vb = to.value;
  if (finite(va) && finite(vb)) {
    const change = vb - va;
    const digits = Math.abs(va) < 10 ? 3 : 2;
    parts.push(`${change >= 0 ? '+' : '-'}${Math.abs(change).toFixed(digits)}`);
    if (va !== 0) parts.push(signedPercent((change / va) * 100));
  }
  if (finite(from.timestamp) && finite(to.timestamp))
    parts.push(durationText(to.timestamp - from.timestamp));
  return parts;
}

const measureTool: FigureBuilder = ({ coordinates: [a, b], points, styles }) => {
  if (!a || !b) return [];
  const color = lineColor(styles, '#f5b74e');
  const figures: OverlayFigure[] = [
    {
      type: 'rect',
      attrs: spanned(a, b),
      ignoreEvent: true,
      styles: {
        style: 'stroke_fill',
        color: withAlpha(color, 0.07),
        borderColor: withAlpha(color, 0.42),
        borderStyle: 'dashed',
        borderDashedValue: [4, 4],
        borderSize: 1,
        borderRadius: 2,
      },
    },
    { ...line([a, b], { style: 'solid', color, size: 1.2 }), ignoreEvent: true },
  ];
  const parts = measureParts(points[0] ?? {}, points[1] ?? {});
  if (parts.length > 0)
    figures.push({
      type: 'text',
      ignoreEvent: true,
      attrs: {
        x: (a.x + b.x) / 2,
        y: Math.min(a.y, b.y) - 10,
        text: parts.join('  ·  '),
        align: 'center',
        baseline: 'bottom',
      },
      styles: labelStyle(color, 12, '600'),
    });
  return figures;
};

export interface PlannerFigures {
  reward: number;
  risk: number | null;
  ratio: number | null;
  targetText: string;
  stopText: string | null;
  headline: string;
}

/** Reward over risk, when both point the planner's way. */
function rewardRatio(reward: number, risk: number | null): number | null {
  return reward > 0 && risk !== null && risk > 0 ? reward / risk : null;
}

/** The figures of a position planner from entry, target and an optional stop. */
export function plannerFigures(
  long: boolean,
  entry: number,
  target: number,
  stop: number | null,
): PlannerFigures {
  const direction = long ? '多头' : '空头';
  const reward = long ? target - entry : entry - target;
  const risk = stop === null ? null : long ? entry - stop : stop - entry;
  const percentOf = (amount: number) => (entry === 0 ? 0 : (amount / entry) * 100);
  const ratio = rewardRatio(reward, risk);
  const digits = Math.abs(entry) < 10 ? 3 : 2;
  const against = `方向与${direction}相反`;
  return {
    reward,
    risk,
    ratio,
    targetText: `目标 ${target.toFixed(digits)}  ${reward > 0 ? signedPercent(percentOf(reward)) : against}`,
    stopText:
      stop === null || risk === null
        ? null
        : `止损 ${stop.toFixed(digits)}  ${risk > 0 ? signedPercent(-percentOf(risk)) : against}`,
    headline: `${direction} · 盈亏比 ${ratio === null ? '--' : `1 : ${ratio.toFixed(2)}`}`,
  };
}

function zone(
  top: number,
  bottom: number,
  left: number,
  width: number,
  color: string,
  alpha: number,
) {
  return {
    type: 'rect',
    ignoreEvent: true,
    attrs: { x: left, y: Math.min(top, bottom), width, height: Math.abs(bottom - top) },
    styles: {
      style: 'stroke_fill',
      color: withAlpha(color, alpha),
      borderColor: withAlpha(color, 0.5),
      borderSize: 1,
      borderRadius: 2,
    },
  };
}

/** A planner's placed points: entry and target, and the stop once it is placed. */
interface PlannerPoints {
  entryAt: Coordinate;
  targetAt: Coordinate;
  stopAt: Coordinate | null;
  entry: number;
  target: number;
  stop: number | null;
}

function plannerPoints(input: FigureInput): PlannerPoints | null {
  const [entryAt, targetAt, stopAt] = input.coordinates;
  const [entry, target, stop] = input.points.map((point) => point?.value);
  if (!entryAt || !targetAt || !finite(entry) || !finite(target)) return null;
  const stopped = stopAt !== undefined && finite(stop);
  return {
    entryAt,
    targetAt,
    entry,
    target,
    stopAt: stopped ? stopAt : null,
    stop: stopped ? stop : null,
  };
}

function plannerLabel(x: number, y: number, text: string, color: string): OverlayFigure {
  return {
    type: 'text',
    ignoreEvent: true,
    attrs: { x, y, text, align: 'left', baseline: 'middle' },
    styles: labelStyle(color, 12, '500'),
  };
}

function entryLine(y: number, left: number, width: number, color: string): OverlayFigure {
  return {
    type: 'line',
    ignoreEvent: true,
    attrs: {
      coordinates: [
        { x: left, y },
        { x: left + width, y },
      ],
    },
    styles: { style: 'dashed', dashedValue: [5, 4], size: 1, color: withAlpha(color, 0.85) },
  };
}

function positionPlanner(long: boolean, colors: PlannerColors): FigureBuilder {
  const profit = long ? colors.up : colors.down;
  const loss = long ? colors.down : colors.up;
  return (input) => {
    const placed = plannerPoints(input);
    if (!placed) return [];
    const { entryAt, targetAt, stopAt } = placed;
    const plan = plannerFigures(long, placed.entry, placed.target, placed.stop);
    const xs = [entryAt.x, targetAt.x, (stopAt ?? targetAt).x];
    const left = Math.min(...xs);
    const width = Math.max(1, Math.max(...xs) - left);
    const figures: OverlayFigure[] = [
      zone(entryAt.y, targetAt.y, left, width, profit, plan.reward > 0 ? 0.16 : 0.08),
      entryLine(entryAt.y, left, width, profit),
    ];
    if (stopAt)
      figures.push(
        zone(entryAt.y, stopAt.y, left, width, loss, (plan.risk ?? 0) > 0 ? 0.16 : 0.08),
      );
    figures.push(plannerLabel(left + 10, (entryAt.y + targetAt.y) / 2, plan.targetText, profit));
    if (plan.stopText && stopAt)
      figures.push(plannerLabel(left + 10, (entryAt.y + stopAt.y) / 2, plan.stopText, loss));
    const top = Math.min(entryAt.y, targetAt.y, stopAt ? stopAt.y : Infinity);
    figures.push({
      type: 'text',
      ignoreEvent: true,
      attrs: {
        x: left + width / 2,
        y: top - 10,
        text: plan.headline,
        align: 'center',
        baseline: 'bottom',
      },
      styles: labelStyle(plan.ratio === null ? MUTED : profit, 12.5, '600'),
    });
    return figures;
  };
}

/** Every template's figure builder by template name. */
export function figureBuilders(colors: PlannerColors): Record<string, FigureBuilder> {
  return {
    straightLine,
    rayLine,
    segment,
    horizontalStraightLine,
    verticalStraightLine,
    horizontalRayLine,
    horizontalSegment,
    priceLine,
    parallelStraightLine,
    priceChannelLine,
    fibonacciLine,
    rectangleShape,
    arrowLine,
    textNote,
    measureTool,
    positionLong: positionPlanner(true, colors),
    positionShort: positionPlanner(false, colors),
  };
}
