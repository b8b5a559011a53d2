// Labels of the time axis. Each bar gets a rank from what its time starts (a year, a month,
// a trading day, a whole hour, a half hour ...). The axis walks from the left and, within
// each stretch of one label width after the nearest place the next label may take, labels
// the bar of the highest rank, so labels come at an even pace, never touch or get cut off
// at the edges, and, when days are squeezed together, the day starts are what remains. A
// label shows its date when its day differs from the label before it, so a run of times
// never seems to go backwards across a night.
import type { PeriodRecord } from './types';

export interface TimeTick {
  index: number;
  /** The bar's centre (tick mark and grid line), in pixels from the left. */
  x: number;
  text: string;
  /** Centre of the text when it is moved off the tick to stay inside the axis. */
  textX?: number;
}

export interface TimeTickInput {
  /** First and one-past-last bar index to label. */
  from: number;
  to: number;
  timeAt(index: number): number | undefined;
  indexToX(index: number): number;
  /** Width of the axis in pixels. */
  width: number;
  period: PeriodRecord;
  measure(text: string): number;
  /** Least free space between two labels, in pixels. */
  gap?: number;
}

const pad = (n: number) => String(n).padStart(2, '0');

function fields(time: number) {
  const d = new Date(time);
  return {
    year: d.getFullYear(),
    month: d.getMonth() + 1,
    day: d.getDate(),
    minutes: d.getHours() * 60 + d.getMinutes(),
    weekday: d.getDay(),
  };
}
type Fields = ReturnType<typeof fields>;

const intraday = (period: PeriodRecord) => period.type === 'minute' || period.type === 'hour';

const RANK_YEAR = 7;
const RANK_MONTH = 6;
const RANK_DAY = 5;

/**
 * What the bar's time starts, compared with the bar before it. The first bar has none
 * before it, so nothing is known to start there.
 */
function rank(now: Fields, before: Fields | undefined, period: PeriodRecord): number {
  if (!before) return 0;
  if (now.year !== before.year) return RANK_YEAR;
  if (now.month !== before.month) return RANK_MONTH;
  if (intraday(period)) {
    if (now.day !== before.day) return RANK_DAY;
    if (now.minutes % 60 === 0) return 4;
    if (now.minutes % 30 === 0) return 3;
    if (now.minutes % 15 === 0) return 2;
    return now.minutes % 10 === 0 ? 1 : 0;
  }
  if (period.type === 'month') return now.month % 3 === 1 ? 2 : 0;
  // Days and weeks: a new week (a weekday earlier than the one before), then every other.
  return now.weekday < before.weekday ? 2 : 0;
}

/**
 * The text of a label given the label before it on the axis; the first label shows the
 * year only where one starts.
 */
function labelText(
  now: Fields,
  nowRank: number,
  before: Fields | undefined,
  period: PeriodRecord,
): string {
  if (intraday(period)) {
    const sameDay =
      before && before.year === now.year && before.month === now.month && before.day === now.day;
    if (sameDay) return `${pad(Math.floor(now.minutes / 60))}:${pad(now.minutes % 60)}`;
    return `${pad(now.month)}-${pad(now.day)}`;
  }
  if (before ? before.year === now.year : nowRank < RANK_YEAR) {
    return period.type === 'month'
      ? `${now.year}-${pad(now.month)}`
      : `${pad(now.month)}-${pad(now.day)}`;
  }
  return period.type === 'month' ? `${now.year}-${pad(now.month)}` : String(now.year);
}

export interface LabelCandidate {
  index: number;
  /** Centre of the text, in pixels from the left. */
  x: number;
  rank: number;
  /** Half the widest text the label may take. */
  half: number;
}

interface Candidate extends LabelCandidate {
  fields: Fields;
}

/**
 * The labels that fit, in index order: highest rank first, within a rank from the left (so
 * the pattern is steady while scrolling), each kept only when `gap` pixels stay free
 * between it and every label already placed.
 */
export function placeLabels<T extends LabelCandidate>(candidates: readonly T[], gap: number): T[] {
  const order = [...candidates].sort((a, b) => b.rank - a.rank || a.index - b.index);
  const placed: T[] = [];
  for (const candidate of order) {
    const clear = placed.every(
      (other) => Math.abs(other.x - candidate.x) >= other.half + candidate.half + gap,
    );
    if (clear) placed.push(candidate);
  }
  return placed.sort((a, b) => a.index - b.index);
}

/**
 * The candidate for a label near `ideal`: within `slack` of it the highest-ranked, the
 * nearest among equals; else the nearest between `low` and `high`.
 */
function nearIdeal<T extends LabelCandidate>(
  candidates: readonly T[],
  ideal: number,
  slack: number,
  low: number,
  high: number,
): T | undefined {
  const closer = (c: T, b: T) => Math.abs(c.x - ideal) < Math.abs(b.x - ideal);
  const within = (c: T, from: number, to: number) => c.x >= from && c.x <= to;
  let best: T | undefined;
  const near = [Math.max(low, ideal - slack), Math.min(high, ideal + slack)] as const;
  for (const c of candidates) {
    if (!within(c, ...near)) continue;
    if (!best || c.rank > best.rank || (c.rank === best.rank && closer(c, best))) best = c;
  }
  if (best) return best;
  for (const c of candidates) if (within(c, low, high) && (!best || closer(c, best))) best = c;
  return best;
}

/**
 * `count` labels at even steps strictly between `from` and `to`, each at least `step` from
 * its neighbours, or nothing when the bars do not allow them.
 */
function fillStretch<T extends LabelCandidate>(
  candidates: readonly T[],
  from: number,
  to: number,
  count: number,
  step: number,
): T[] | null {
  const pace = (to - from) / (count + 1);
  // Room to move towards a higher-ranked bar; the bounds keep the labels apart.
  const slack = Math.max(pace - step, pace / 2) / 2;
  const picks: T[] = [];
  let previous = from;
  for (let k = 1; k <= count; k += 1) {
    const high = to - (count - k + 1) * step;
    const pick = nearIdeal(candidates, from + pace * k, slack, previous + step, high);
    if (!pick) return null;
    picks.push(pick);
    previous = pick.x;
  }
  return picks;
}

// The widest pace, in label widths and gaps, at which fewer labels may be taken for their
// better ranks.
const LOOSEST_PACE = 1.85;

/**
 * The labels between two placed ones (or an edge): as many as fit, or fewer at a pace not
 * much looser when their lowest rank is higher.
 */
function bestFill<T extends LabelCandidate>(
  candidates: readonly T[],
  from: number,
  to: number,
  step: number,
): T[] {
  let best: T[] = [];
  let bestRank = -Infinity;
  for (let count = Math.floor((to - from) / step) - 1; count > 0; count -= 1) {
    const loose = (to - from) / (count + 1) > LOOSEST_PACE * step;
    if (loose && best.length > 0) break;
    const picks = fillStretch(candidates, from, to, count, step);
    if (!picks) continue;
    const lowest = Math.min(...picks.map((pick) => pick.rank));
    if (lowest > bestRank) {
      best = picks;
      bestRank = lowest;
    }
  }
  return best;
}

/**
 * Labels at an even pace, in index order. The highest-ranked bars come first, two label
 * widths and gaps apart at least; each stretch between those (and out to the edges) then
 * gets as many labels as fit, at even steps, each the highest-ranked bar near its step.
 * Candidates come in index order and take the same width.
 */
export function spreadLabels<T extends LabelCandidate>(candidates: readonly T[], gap: number): T[] {
  const first = candidates[0];
  const last = candidates.at(-1);
  if (!first || !last) return [];
  const step = 2 * first.half + gap;
  const major = placeLabels(candidates, step + gap);
  // The edges count as labels one step beyond the outermost places a label can take.
  const ends = [first.x - step, ...major.map((c) => c.x), last.x + step];
  const placed: T[] = [];
  for (let i = 1; i < ends.length; i += 1) {
    const from = ends[i - 1]!;
    const to = ends[i]!;
    placed.push(...bestFill(candidates, from, to, step));
    const next = major[i - 1];
    if (next) placed.push(next);
  }
  return placed;
}

/** Least free space between two time labels, in pixels. */
export const LABEL_GAP = 12;

export function timeTicks(input: TimeTickInput): TimeTick[] {
  const { period, width } = input;
  const gap = input.gap ?? LABEL_GAP;
  const candidates: Candidate[] = [];
  // The widths of the two shapes a label can take (date or time), measured once.
  const sample = fields(new Date(2000, 11, 28, 23, 58).getTime());
  const half =
    Math.max(
      input.measure(labelText(sample, RANK_YEAR, undefined, period)),
      input.measure(labelText(sample, 0, sample, period)),
    ) / 2;
  let before = input.from > 0 ? input.timeAt(input.from - 1) : undefined;
  let beforeFields = before === undefined ? undefined : fields(before);
  for (let index = input.from; index < input.to; index += 1) {
    const time = input.timeAt(index);
    if (time === undefined) continue;
    const now = fields(time);
    const x = input.indexToX(index);
    if (x - half >= 0 && x + half <= width)
      candidates.push({ index, x, rank: rank(now, beforeFields, period), fields: now, half });
    before = time;
    beforeFields = now;
  }
  const placed = spreadLabels(candidates, gap);
  return placed.map((tick, i) => ({
    index: tick.index,
    x: tick.x,
    text: labelText(tick.fields, tick.rank, placed[i - 1]?.fields, period),
  }));
}

/** The crosshair's time label: the date, and the time of day on intraday periods. */
export function crosshairTimeText(time: number, period: PeriodRecord): string {
  const f = fields(time);
  const date = `${f.year}-${pad(f.month)}-${pad(f.day)}`;
  if (!intraday(period)) return date;
  return `${date} ${pad(Math.floor(f.minutes / 60))}:${pad(f.minutes % 60)}`;
}
