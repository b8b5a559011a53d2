// Field repairs shared by the records read from the store: stored text is trimmed, codes must
// be six digits, and a security id is kept only when it is a valid one.

import { isSecid } from '../../data/eastmoney';

/** The value as a JSON object (not a list), or undefined. */
export function asObject(value: unknown): Record<string, unknown> | undefined {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : undefined;
}

/**
 * A stored text field: the text itself, or a finite number written out; undefined for any
 * other value. Never converts an object or a list, whose conversion could recurse without end.
 */
export function textOf(value: unknown): string | undefined {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : undefined;
}

/** The trimmed text, or '' for anything that is not text. */
export function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

const SIX_DIGITS = /^\d{6}$/;

/** The trimmed six-digit code, or undefined. */
export function tickerOf(value: unknown): string | undefined {
  const text = trimmedText(value);
  return SIX_DIGITS.test(text) ? text : undefined;
}

/** The trimmed security id when it is valid ("0." or "1." and six digits), else undefined. */
export function validSecid(value: unknown): string | undefined {
  const text = trimmedText(value);
  return isSecid(text) ? text : undefined;
}

/** The entries without repeats by `key`, the first of each staying. */
export function uniqueBy<T>(entries: readonly T[], key: (entry: T) => string): T[] {
  const seen = new Set<string>();
  return entries.filter((entry) => {
    const id = key(entry);
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
