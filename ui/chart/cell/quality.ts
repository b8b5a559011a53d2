// The connection badge, its tooltip and the update line under the header, the trading
// phase dot, and the quality records the cell builds from what its loads and feeds say.
import { finite } from '../../base/numbers';
import type { MarketSession } from '../../data/clock';
import { formatLocalDateTime, formatLocalTime } from '../../data/format';
import type { BadgeView, CellQuality, Connection, QualityInput, SessionView } from './types';

export function initialQuality(): CellQuality {
  return {
    connection: 'connecting',
    stale: false,
    source: 'unknown',
    updatedAt: null,
    cacheAgeMs: 0,
  };
}

export function failedQuality(): CellQuality {
  return { connection: 'error', stale: false, source: 'unknown', updatedAt: null, cacheAgeMs: 0 };
}

const CONNECTIONS: ReadonlySet<string> = new Set([
  'connecting',
  'live',
  'stale',
  'reconnecting',
  'error',
]);

/** The given fields laid over the record; a live record without a time gets `now`. */
export function mergeQuality(current: CellQuality, input: QualityInput, now: number): CellQuality {
  const fields = Object.fromEntries(
    Object.entries(input).filter(([key]) => key in current),
  ) as Partial<CellQuality>;
  if (fields.connection !== undefined && !CONNECTIONS.has(fields.connection))
    delete fields.connection;
  const next = { ...current, ...fields };
  if (next.connection === 'live' && (next.updatedAt === null || next.updatedAt === undefined))
    next.updatedAt = now;
  return next;
}

function staleLabel(cacheAgeMs: number): string {
  const seconds = Math.max(0, Math.round((finite(cacheAgeMs) ? cacheAgeMs : 0) / 1000));
  return seconds >= 60 ? `延迟 ${Math.floor(seconds / 60)}分` : `延迟 ${seconds}秒`;
}

export function badgeState(
  quality: CellQuality,
  session: MarketSession,
): { state: Connection | 'closed'; label: string } {
  if (quality.connection === 'reconnecting') return { state: 'reconnecting', label: '重连中' };
  if (quality.connection === 'error') return { state: 'error', label: '连接失败' };
  if (quality.stale) return { state: 'stale', label: staleLabel(quality.cacheAgeMs) };
  if (quality.connection === 'live') {
    if (session === 'lunch') return { state: 'closed', label: '午休' };
    if (session === 'closed') return { state: 'closed', label: '休市' };
    return { state: 'live', label: '实时' };
  }
  return { state: 'connecting', label: '连接中' };
}

function timeOf(value: number | string | null): Date | null {
  if (value === null || value === undefined || value === '') return null;
  const date = new Date(typeof value === 'string' && /^\d+$/.test(value) ? Number(value) : value);
  return Number.isFinite(date.getTime()) ? date : null;
}

/** When the shown data are from: their own time when valid, else when they arrived. */
export function dataTime(
  quality: CellQuality,
  previous: number | null,
  now: number,
): number | null {
  if (quality.connection !== 'live' && quality.connection !== 'stale') return previous;
  return timeOf(quality.updatedAt)?.getTime() ?? now;
}

/** How old the last price is, in the words of the update line: "3 分钟前". */
export function ageText(ms: number): string {
  const minutes = Math.floor(Math.max(0, ms) / 60_000);
  if (minutes < 1) return '1 分钟内';
  if (minutes < 60) return `${minutes} 分钟前`;
  const hours = Math.floor(minutes / 60);
  return hours < 24 ? `${hours} 小时前` : `${Math.floor(hours / 24)} 天前`;
}

/** `lastData`: when the last price shown arrived (`dataTime`), and the time now. */
export function badgeView(
  quality: CellQuality,
  session: MarketSession,
  lastData: { at: number | null; now: number } = { at: null, now: 0 },
): BadgeView {
  const { state, label } = badgeState(quality, session);
  const hasTime = quality.updatedAt !== null && quality.updatedAt !== undefined;
  const time = timeOf(quality.updatedAt);
  const lines = [`状态：${label}`, `来源：${quality.source || '未知'}`];
  if (hasTime) lines.push(`更新：${time ? formatLocalDateTime(time) : String(quality.updatedAt)}`);
  if (quality.cacheAgeMs) lines.push(`缓存：${Math.round(quality.cacheAgeMs / 1000)} 秒`);
  // Without a time of its own (a failed poll has none) the line says how old the last
  // price is, so an old price is never taken for a live one.
  const age = lastData.at === null ? '更新时间 --' : `更新 ${ageText(lastData.now - lastData.at)}`;
  let updatedText: string;
  if (hasTime) updatedText = time ? `更新 ${formatLocalTime(time)}` : age;
  else updatedText = state === 'connecting' ? '连接中' : age;
  return {
    state,
    label,
    tooltip: lines.join('\n'),
    sourceText: quality.source ? `数据源 ${quality.source}` : '数据源 --',
    updatedText,
  };
}

export function sessionView(session: MarketSession): SessionView {
  switch (session) {
    case 'morning':
      return { state: 'open', label: '早盘交易中' };
    case 'afternoon':
      return { state: 'open', label: '午后交易中' };
    case 'lunch':
      return { state: 'break', label: '午间休市' };
    default:
      return { state: 'closed', label: '已休市' };
  }
}
