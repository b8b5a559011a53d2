// A bounded memo: what a key worked out to, kept for the next time; the oldest go first.
// Work that throws is not kept, so a refusal is worked out (and refused) again each time.

export interface Memo<K, V> {
  get(key: K, work: () => V): V;
}

export function createMemo<K, V>(maxEntries: number): Memo<K, V> {
  const entries = new Map<K, V>();
  return {
    get(key, work) {
      if (entries.has(key)) return entries.get(key) as V;
      const value = work();
      entries.set(key, value);
      if (entries.size > maxEntries) entries.delete(entries.keys().next().value as K);
      return value;
    },
  };
}
