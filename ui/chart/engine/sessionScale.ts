// The session axis: a fixed row of minute slots, SESSION_SLOTS per trading day, one day
// after another. Slot i of day d is place d * SESSION_SLOTS + i whether or not a bar has
// arrived for it, so the running day's empty minutes already have their times.
import { minuteOfSlot, SESSION_SLOTS, slotOfMinute, slotTimestamp } from '../../data/intraday';
import type { SessionView } from './chartApi';
import type { TimeScale } from './timeScale';
import { LABEL_GAP, placeLabels, type TimeTick } from './timeTicks';

const pad = (n: number) => String(n).padStart(2, '0');

function dateOf(time: number): string {
  const d = new Date(time);
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
}

/** The slot of a minute of the day; off the axis, the last slot before it (the open before the open). */
function slotNear(minuteOfDay: number): number {
  const slot = slotOfMinute(minuteOfDay);
  if (slot >= 0) return slot;
  let before = 0;
  while (before + 1 < SESSION_SLOTS && minuteOfSlot(before + 1) <= minuteOfDay) before += 1;
  return before;
}

export const sessionSlots = (view: SessionView): number => view.dates.length * SESSION_SLOTS;

/** The places of the sessions' slots; times outside them fall on the nearest slot. */
export function sessionTimeScale(dates: readonly string[]): TimeScale {
  const slots = dates.length * SESSION_SLOTS;
  return {
    timeAt(index) {
      if (!Number.isInteger(index) || index < 0 || index >= slots) return undefined;
      const day = Math.floor(index / SESSION_SLOTS);
      return slotTimestamp(dates[day] as string, index - day * SESSION_SLOTS);
    },
    indexOf(timestamp) {
      if (slots === 0) return 0;
      const date = dateOf(timestamp);
      // The first session on or after the time's date; a date between sessions starts the next.
      const day = dates.findIndex((d) => d >= date);
      if (day < 0) return slots - 1;
      if (dates[day] !== date) return day * SESSION_SLOTS;
      const d = new Date(timestamp);
      return day * SESSION_SLOTS + slotNear(d.getHours() * 60 + d.getMinutes());
    },
  };
}

export interface SessionTickInput {
  dates: readonly string[];
  /** Centre of slot `index` in pixels from the left of the axis. */
  indexToX(index: number): number;
  width: number;
  measure(text: string): number;
}

// One day: the open, the close and the lunch join first, then the hours between.
const DAY_LABELS: readonly { slot: number; text: string; rank: number }[] = [
  { slot: 0, text: '09:30', rank: 3 },
  { slot: 60, text: '10:30', rank: 1 },
  { slot: 120, text: '11:30/13:00', rank: 2 },
  { slot: 180, text: '14:00', rank: 1 },
  { slot: 240, text: '15:00', rank: 3 },
];

/**
 * Labels of the session axis: the times of one day, or each day's date at its start when
 * there are several. A label near an edge moves inside the axis rather than being cut.
 */
export function sessionTimeTicks(input: SessionTickInput): TimeTick[] {
  const several = input.dates.length > 1;
  const labels = several
    ? input.dates.map((date, day) => ({
        slot: day * SESSION_SLOTS,
        text: `${date.slice(4, 6)}-${date.slice(6, 8)}`,
        rank: 1,
      }))
    : DAY_LABELS;
  const candidates = labels.map((label) => {
    const x = input.indexToX(label.slot);
    const half = input.measure(label.text) / 2;
    // A date starts its day: the text begins just after the day's first minute.
    const wanted = several ? x + half + 2 : x;
    const textX = Math.min(Math.max(wanted, half), input.width - half);
    return { index: label.slot, x: textX, tickX: x, half, rank: label.rank, text: label.text };
  });
  return placeLabels(candidates, LABEL_GAP)
    .filter((tick) => tick.half * 2 <= input.width)
    .map((tick) => ({ index: tick.index, x: tick.tickX, textX: tick.x, text: tick.text }));
}
