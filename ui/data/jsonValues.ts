// Readers for loosely shaped service answers: a missing or odd value reads as absent, never throws.

/** Numbers and numeric texts convert; "-", empty texts, null and the rest give NaN. */
export function toNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return NaN;
}

/** A property of an object value; undefined for anything that is not an object. */
export function member(value: unknown, key: string): unknown {
  return value !== null && typeof value === 'object'
    ? (value as Record<string, unknown>)[key]
    : undefined;
}

/** Any object value, arrays included. */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null;
