// Following another cell's crosshair on a session axis: the same time of day. A time on one
// of the shown sessions stays on it; any other day (a K-line bar, another cell's 五日) lands
// on the newest session shown. Times off the trading minutes have no place on the axis.
import { slotOfMinute, slotTimestamp } from '../../data/intraday';

const dateKeyOf = (at: Date): string =>
  `${at.getFullYear()}${String(at.getMonth() + 1).padStart(2, '0')}${String(at.getDate()).padStart(2, '0')}`;

/** The slot time with the same time of day on the session axis of `dates`, or null. */
export function timeOfDayOnSessions(timestamp: number, dates: readonly string[]): number | null {
  if (!Number.isFinite(timestamp) || dates.length === 0) return null;
  const at = new Date(timestamp);
  const slot = slotOfMinute(at.getHours() * 60 + at.getMinutes());
  if (slot < 0) return null;
  const own = dateKeyOf(at);
  const date = dates.includes(own) ? own : (dates[dates.length - 1] as string);
  return slotTimestamp(date, slot);
}
