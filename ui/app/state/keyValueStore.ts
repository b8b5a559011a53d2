// The one persistent key-value store of the program, and the safe way to read and write
// records in it. Storage can be missing, disabled by the user, full or throwing on every
// call; none of that may stop the program, so every access here turns a failure into the
// key's fallback (reads) or into nothing (writes).

/** Text keys to text values, persistent across runs, read and written synchronously. */
export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** A store that can also list its keys (needed by the reset that clears the program's keys). */
export interface EnumerableKeyValueStore extends KeyValueStore {
  keys(): string[];
}

/** The part of the web runtime's `Storage` that the store uses. */
export interface StorageLike {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/** Every key of the program begins with this. */
export const KEY_PREFIX = 'korvane.';

/**
 * The runtime's `localStorage`, or null when there is none or touching it throws (browsers
 * throw on the property itself when storage is disabled).
 */
export function pageStorage(scope: object = globalThis): StorageLike | null {
  try {
    return (scope as { localStorage?: StorageLike }).localStorage ?? null;
  } catch {
    return null;
  }
}

function attempt<T>(operation: () => T, fallback: T): T {
  try {
    return operation();
  } catch {
    return fallback;
  }
}

/** A store over `localStorage` (or null: a store that keeps nothing). Never throws. */
export function createLocalStorageStore(storage: StorageLike | null): EnumerableKeyValueStore {
  return {
    getItem: (key) => attempt(() => storage?.getItem(key) ?? null, null),
    setItem: (key, value) => attempt(() => storage?.setItem(key, value), undefined),
    removeItem: (key) => attempt(() => storage?.removeItem(key), undefined),
    keys: () =>
      attempt(() => {
        const keys: string[] = [];
        for (let i = 0; i < (storage?.length ?? 0); i += 1) {
          const key = storage?.key(i);
          if (typeof key === 'string') keys.push(key);
        }
        return keys;
      }, []),
  };
}

/** A store held in memory only, for tests and for runs without storage. */
export function createMemoryStore(initial: Record<string, string> = {}): EnumerableKeyValueStore {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, String(value)),
    removeItem: (key) => void data.delete(key),
    keys: () => [...data.keys()],
  };
}

/** The key's text, or null when it is absent or cannot be read. */
export function readText(kv: KeyValueStore, key: string): string | null {
  return attempt(() => kv.getItem(key), null);
}

/** Writes plain text; a failed write is ignored. */
export function writeText(kv: KeyValueStore, key: string, value: string): void {
  attempt(() => kv.setItem(key, value), undefined);
}

/**
 * The parsed JSON value of the key, or `fallback` when the key is absent, empty, unreadable
 * or not valid JSON. The caller still checks the shape of what comes back.
 */
export function readRecord(kv: KeyValueStore, key: string, fallback: unknown): unknown {
  const text = readText(kv, key);
  if (!text) return fallback;
  return attempt(() => JSON.parse(text) as unknown, fallback);
}

/** Writes the value as JSON text; a failed write (unavailable or full store) is ignored. */
export function writeRecord(kv: KeyValueStore, key: string, value: unknown): void {
  attempt(() => {
    const text = JSON.stringify(value) as string | undefined;
    if (text !== undefined) kv.setItem(key, text);
  }, undefined);
}

/** Removes every key of the program (the reset of the settings panel); other keys stay. */
export function removeProgramKeys(kv: EnumerableKeyValueStore): void {
  const keys = attempt(() => kv.keys(), []);
  for (const key of keys) {
    if (key.startsWith(KEY_PREFIX)) attempt(() => kv.removeItem(key), undefined);
  }
}

/**
 * The store with a switch that stops every later write for good: after the reset has
 * removed the program's keys, nothing still running may put one back before the reload.
 */
export function createSealableStore(kv: EnumerableKeyValueStore): {
  store: EnumerableKeyValueStore;
  seal(): void;
} {
  let sealed = false;
  return {
    store: {
      getItem: (key) => kv.getItem(key),
      setItem: (key, value) => {
        if (!sealed) kv.setItem(key, value);
      },
      removeItem: (key) => kv.removeItem(key),
      keys: () => kv.keys(),
    },
    seal() {
      sealed = true;
    },
  };
}
