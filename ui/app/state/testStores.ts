// Stores for the tests of this folder: one whose every call throws (storage disabled or
// broken), and a Storage-shaped map for the store over localStorage.

import type { EnumerableKeyValueStore, StorageLike } from './keyValueStore';

function fail(): never {
  throw new Error('storage unavailable');
}

export function createThrowingStore(): EnumerableKeyValueStore {
  return { getItem: fail, setItem: fail, removeItem: fail, keys: fail };
}

export function createFakeStorage(initial: Record<string, string> = {}): StorageLike {
  const data = new Map(Object.entries(initial));
  return {
    get length() {
      return data.size;
    },
    key: (index) => [...data.keys()][index] ?? null,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}
