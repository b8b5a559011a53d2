// The session axis: a fixed row of minute slots, SESSION_SLOTS per trading day, one day
// after another. Slot i of day d is place d * SESSION_SLOTS + i whether or not a bar has
// arrived for it, so the running day's empty minutes already have their times.
import { SESSION_SLOTS, slotOfMinute, slotTimestamp } from '../../data/intraday';
import type { SessionView } from './chartApi';
import type { TimeScale } from './timeScale';

const pad = (n: number) => String(n).padStart(2, '0');

function dateOf(time: number): string {
  const d = new Date(time);
  return `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
}

// A minute off the axis sits at the nearest slot of its day: before the open at the open,
// in the lunch break at the morning's last minute, after the close at the close.
const OPEN_MINUTE = 9 * 60 + 30;
const MORNING_END = 11 * 60 + 30;
const LUNCH_END = 13 * 60;

function slotNear(minuteOfDay: number): number {
  const slot = slotOfMinute(minuteOfDay);
  if (slot >= 0) return slot;
  if (minuteOfDay < OPEN_MINUTE) return 0;
  if (minuteOfDay <= LUNCH_END) return slotOfMinute(MORNING_END);
  return SESSION_SLOTS - 1;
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
