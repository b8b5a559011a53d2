// The drawing store: one record in the key-value store mapping drawing keys
// ("{secid}|{period}") to the time of their last save and their list. Every write reads
// the record afresh and changes only its own key, so cells never overwrite each other.
import type { KeyValueStore } from '../../data/source';
import { sanitizeList, type DrawingRecord } from './records';

export const DRAWINGS_STORE_KEY = 'korvane.drawings.v1';
export const MAX_DRAWING_KEYS = 80;

interface StoredEntry {
  at: number;
  list: DrawingRecord[];
}

type StoredDrawings = Record<string, StoredEntry>;

export function drawingKey(secid: string, period: string): string {
  return `${secid}|${period}`;
}

/** The stored record, or null when the store cannot be read at all right now. */
function readAll(kv: KeyValueStore): StoredDrawings | null {
  let text: string | null;
  try {
    text = kv.getItem(DRAWINGS_STORE_KEY);
  } catch {
    return null;
  }
  let parsed: unknown;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    return {};
  }
  const all: StoredDrawings = {};
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return all;
  for (const [key, entry] of Object.entries(parsed as Record<string, unknown>)) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { at, list } = entry as { at?: unknown; list?: unknown };
    const kept = sanitizeList(list);
    if (kept.length > 0)
      all[key] = { at: typeof at === 'number' && Number.isFinite(at) ? at : 0, list: kept };
  }
  return all;
}

/** The stored drawings of one key; none when absent or unreadable. */
export function readDrawings(kv: KeyValueStore, key: string): DrawingRecord[] {
  return readAll(kv)?.[key]?.list ?? [];
}

/**
 * Saves one key's list (an empty list removes the key), keeping at most 80 keys, oldest
 * save dropped first. False when the store refused the write (full, or unreadable so
 * that writing would lose the other keys); the caller tells the user.
 */
export function writeDrawings(
  kv: KeyValueStore,
  key: string,
  list: readonly DrawingRecord[],
  now: number,
): boolean {
  const all = readAll(kv);
  if (all === null) return false;
  if (list.length === 0) delete all[key];
  else all[key] = { at: now, list: [...list] };
  const keys = Object.keys(all).sort((a, b) => (all[b]?.at ?? 0) - (all[a]?.at ?? 0));
  for (const stale of keys.slice(MAX_DRAWING_KEYS)) delete all[stale];
  try {
    if (Object.keys(all).length === 0) {
      kv.removeItem(DRAWINGS_STORE_KEY);
      return kv.getItem(DRAWINGS_STORE_KEY) === null;
    }
    const text = JSON.stringify(all);
    kv.setItem(DRAWINGS_STORE_KEY, text);
    // Stores that swallow their own failures (a full quota) show it only on reading back.
    return kv.getItem(DRAWINGS_STORE_KEY) === text;
  } catch {
    return false;
  }
}
