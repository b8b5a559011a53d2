// The 分时 line of one or more sessions: records a chart view draws directly (241 fixed
// minute slots per day, price and average against the previous close) and the parsers
// that turn each service's answer into them. Eastmoney sends per-minute rows with a
// running average; Tencent sends cumulative rows and no average, and its five-day answer
// lists the newest day first. Both may still answer with the previous session before the
// open: a day is always labelled with the date its rows carry.

import { member, toNumber } from './jsonValues';

/** One minute slot of the session axis. */
export interface IntradayPoint {
  /** The minute's wall-clock time (its end, as the services stamp it), local ms. */
  timestamp: number;
  price: number;
  /** Running average price since the open (index level for indices). */
  average: number;
  /** Lots traded in this minute. */
  volume: number;
  /** Yuan traded in this minute; 0 when the service gives none. */
  amount: number;
}

export interface IntradayDay {
  /** YYYYMMDD of the session the rows belong to. */
  date: string;
  /** The close the day's percent axis is measured against; null when unknown. */
  previousClose: number | null;
  /**
   * `points[i]` is slot i of the session axis (SESSION_SLOTS per complete day). A running
   * day holds the slots up to its latest minute; a slot the answer skipped carries the
   * last price forward with volume 0.
   */
  points: IntradayPoint[];
}

/** What `fetchIntraday` returns: days oldest first, and the gateway's metadata when it served them. */
export interface IntradayPayload {
  secid: string;
  days: IntradayDay[];
  source?: string;
  stale?: boolean;
  cacheAge?: number;
  updatedAt?: number | string | null;
}

/** 09:30 (the opening auction print), 09:31–11:30 and 13:01–15:00. */
export const SESSION_SLOTS = 241;
export const MAX_INTRADAY_DAYS = 5;

const OPEN_MINUTE = 9 * 60 + 30;
const MORNING_END = 11 * 60 + 30;
const AFTERNOON_START = 13 * 60;
const CLOSE_MINUTE = 15 * 60;
const MORNING_SLOTS = MORNING_END - OPEN_MINUTE; // 120: slots 1..120

/** Slot of a minute of the day (minutes after midnight), or -1 off the session axis. */
export function slotOfMinute(minuteOfDay: number): number {
  if (minuteOfDay >= OPEN_MINUTE && minuteOfDay <= MORNING_END) return minuteOfDay - OPEN_MINUTE;
  if (minuteOfDay > AFTERNOON_START && minuteOfDay <= CLOSE_MINUTE)
    return MORNING_SLOTS + minuteOfDay - AFTERNOON_START;
  return -1;
}

/** Minute of the day (minutes after midnight) of a slot. */
export function minuteOfSlot(slot: number): number {
  return slot <= MORNING_SLOTS ? OPEN_MINUTE + slot : AFTERNOON_START + slot - MORNING_SLOTS;
}

/** The wall-clock time of a slot on a YYYYMMDD date, local ms. */
export function slotTimestamp(date: string, slot: number): number {
  const minute = minuteOfSlot(slot);
  const y = Number(date.slice(0, 4));
  const m = Number(date.slice(4, 6));
  const d = Number(date.slice(6, 8));
  return new Date(y, m - 1, d, Math.floor(minute / 60), minute % 60).getTime();
}

/** One row as a service gives it, volume already per minute. */
export interface MinuteRow {
  minuteOfDay: number;
  price: number;
  /** NaN when the service gives none (it is then worked out from the amounts). */
  average: number;
  volume: number;
  amount: number;
}

const finiteOr = (value: number, fallback: number) => (Number.isFinite(value) ? value : fallback);

/**
 * An answer that contradicts what the parser takes for granted about its shape. Flagged as
 * a data error, so source selection turns to the other service instead of drawing it.
 */
export function shapeError(message: string): Error {
  return Object.assign(new Error(message), { isDataError: true });
}

/**
 * Lays rows on the session axis: rows off the axis (before 09:30, the lunch break, after
 * 15:00) are left out, later rows of a slot replace earlier ones, and gaps carry the last
 * price and average forward with volume 0 (before the first row: the previous close).
 */
export function onSessionAxis(
  date: string,
  rows: readonly MinuteRow[],
  previousClose: number | null,
): IntradayPoint[] {
  const bySlot = new Map<number, MinuteRow>();
  for (const row of rows) {
    const slot = slotOfMinute(row.minuteOfDay);
    if (slot >= 0 && Number.isFinite(row.price)) bySlot.set(slot, row);
  }
  if (bySlot.size === 0) return [];
  const last = Math.max(...bySlot.keys());
  const first = bySlot.get(Math.min(...bySlot.keys()))!;
  let price = previousClose ?? first.price;
  let average = price;
  let lots = 0;
  let yuan = 0;
  const points: IntradayPoint[] = [];
  for (let slot = 0; slot <= last; slot += 1) {
    const row = bySlot.get(slot);
    let volume = 0;
    let amount = 0;
    if (row) {
      volume = finiteOr(row.volume, 0);
      amount = finiteOr(row.amount, 0);
      lots += volume;
      yuan += amount;
      price = row.price;
      const worked = lots > 0 && yuan > 0 ? yuan / (lots * 100) : price;
      average = finiteOr(row.average, worked);
    }
    points.push({ timestamp: slotTimestamp(date, slot), price, average, volume, amount });
  }
  return points;
}

function minuteOfText(text: string): number {
  const m = /^(\d{1,2}):?(\d{2})$/.exec(text.trim());
  return m ? Number(m[1]) * 60 + Number(m[2]) : NaN;
}

const positive = (value: unknown): number | null => {
  const n = toNumber(value);
  return Number.isFinite(n) && n > 0 ? n : null;
};

/** Days in date order, each day's previous close the one given or else the day before's last price. */
function chainPreviousCloses(
  days: { date: string; rows: MinuteRow[]; previousClose: number | null }[],
): IntradayDay[] {
  const out: IntradayDay[] = [];
  let lastPrice: number | null = null;
  for (const day of [...days].sort((a, b) => a.date.localeCompare(b.date))) {
    const previousClose = day.previousClose ?? lastPrice;
    const points = onSessionAxis(day.date, day.rows, previousClose);
    if (points.length === 0) continue;
    out.push({ date: day.date, previousClose, points });
    lastPrice = points[points.length - 1]!.price;
  }
  return out;
}

// Eastmoney trends2: "YYYY-MM-DD HH:MM,open,close,high,low,volume,amount,average"; close
// is the 分时 price (open is 0 on all days but the latest of a five-day answer).
function eastmoneyRow(line: unknown): { date: string; row: MinuteRow } | null {
  if (typeof line !== 'string') return null;
  const [stamp = '', , close, , , volume, amount, average] = line.split(',');
  const m = /^(\d{4})-(\d{2})-(\d{2})\s+(\d{1,2}:\d{2})$/.exec(stamp.trim());
  if (!m) return null;
  const row: MinuteRow = {
    minuteOfDay: minuteOfText(m[4]!),
    price: toNumber(close),
    average: toNumber(average),
    volume: toNumber(volume),
    amount: toNumber(amount),
  };
  return Number.isFinite(row.price) ? { date: `${m[1]}${m[2]}${m[3]}`, row } : null;
}

/**
 * Eastmoney's trends2 answer. A day's previous close: the latest day's is `preClose`,
 * the others' the entry of `hisPrePrices` with their date, else the day before's last
 * price. No `data` or `trends` is no days.
 */
export function parseEastmoneyIntraday(answer: unknown): IntradayDay[] {
  const data = member(answer, 'data');
  const lines = member(data, 'trends');
  if (!Array.isArray(lines)) return [];
  const byDate = new Map<string, MinuteRow[]>();
  for (const line of lines) {
    const parsed = eastmoneyRow(line);
    if (!parsed) continue;
    const rows = byDate.get(parsed.date) ?? [];
    rows.push(parsed.row);
    byDate.set(parsed.date, rows);
  }
  const listed = new Map<string, number>();
  const history = member(data, 'hisPrePrices');
  for (const entry of Array.isArray(history) ? history : []) {
    const price = positive(member(entry, 'prePrice'));
    const date = dateText(member(entry, 'date'));
    if (price !== null && date === null) throw shapeError('分时前收盘日期格式异常');
    if (price !== null && date !== null) listed.set(date, price);
  }
  const latest = [...byDate.keys()].sort().pop();
  const preClose = positive(member(data, 'preClose'));
  return chainPreviousCloses(
    [...byDate].map(([date, rows]) => ({
      date,
      rows,
      previousClose: (date === latest ? preClose : null) ?? listed.get(date) ?? null,
    })),
  );
}

/**
 * Tencent rows "HHMM price cumulativeLots cumulativeAmount": per-minute volume and amount
 * are differences of successive rows, so a row off the axis (a 13:00 print) folds into
 * the next minute instead of being lost; rows after 15:00 (fixed-price trading) are dropped.
 */
export function tencentMinuteRows(rows: unknown): MinuteRow[] {
  if (!Array.isArray(rows)) return [];
  const out: MinuteRow[] = [];
  let lots = 0;
  let yuan = 0;
  for (const text of rows) {
    if (typeof text !== 'string') continue;
    const [time = '', price, cumulativeLots, cumulativeAmount] = text.trim().split(/\s+/);
    const minuteOfDay = minuteOfText(time);
    const row = { price: toNumber(price), lots: toNumber(cumulativeLots) };
    if (!Number.isFinite(minuteOfDay) || !Number.isFinite(row.price) || minuteOfDay > CLOSE_MINUTE)
      continue;
    if (slotOfMinute(minuteOfDay) < 0) continue;
    const amountSoFar = finiteOr(toNumber(cumulativeAmount), yuan);
    const lotsSoFar = finiteOr(row.lots, lots);
    // The rows count from the open; one that counts less than the row before is not cumulative.
    if (lotsSoFar < lots) throw shapeError('腾讯分时成交量不是累计值');
    out.push({
      minuteOfDay,
      price: row.price,
      average: lotsSoFar > 0 && amountSoFar > 0 ? amountSoFar / (lotsSoFar * 100) : NaN,
      volume: Math.max(0, lotsSoFar - lots),
      amount: Math.max(0, amountSoFar - yuan),
    });
    lots = lotsSoFar;
    yuan = amountSoFar;
  }
  return out;
}

const dateText = (value: unknown): string | null => {
  const text = String(value ?? '').replace(/-/g, '');
  return /^\d{8}$/.test(text) ? text : null;
};

/** Tencent minute/query: today's (or, before the open, the last) session of `code`. */
export function parseTencentIntraday(answer: unknown, code: string): IntradayDay[] {
  const node = member(member(answer, 'data'), code);
  const day = member(node, 'data');
  const date = dateText(member(day, 'date'));
  if (!date) return [];
  const quote = member(member(node, 'qt'), code);
  const previousClose = Array.isArray(quote) ? positive(quote[4]) : null;
  return chainPreviousCloses([
    { date, rows: tencentMinuteRows(member(day, 'data')), previousClose },
  ]);
}

/**
 * Tencent day/query: up to five sessions, newest first. No previous close is given, so
 * each day's is the day before's last price and the oldest one's is `oldestBase` (the
 * daily close before it), or null.
 */
export function parseTencentFiveDays(
  answer: unknown,
  code: string,
  oldestBase: (oldestDate: string) => number | null = () => null,
): IntradayDay[] {
  const list = member(member(member(answer, 'data'), code), 'data');
  if (!Array.isArray(list)) return [];
  const days = list.flatMap((entry) => {
    const date = dateText(member(entry, 'date'));
    return date ? [{ date, rows: tencentMinuteRows(member(entry, 'data')) }] : [];
  });
  const oldest = days.map((d) => d.date).sort()[0];
  return chainPreviousCloses(
    days.map((d) => ({ ...d, previousClose: d.date === oldest ? oldestBase(d.date) : null })),
  );
}

/** Newer answers win day by day and slot by slot; at most `keep` days, oldest first. */
export function mergeIntradayDays(
  held: readonly IntradayDay[],
  fresh: readonly IntradayDay[],
  keep: number,
): IntradayDay[] {
  const byDate = new Map(held.map((day) => [day.date, day]));
  for (const day of fresh) {
    const before = byDate.get(day.date);
    const points =
      before && before.points.length > day.points.length
        ? [...day.points, ...before.points.slice(day.points.length)]
        : day.points;
    byDate.set(day.date, {
      ...day,
      previousClose: day.previousClose ?? before?.previousClose ?? null,
      points,
    });
  }
  return [...byDate.values()].sort((a, b) => a.date.localeCompare(b.date)).slice(-keep);
}
