// Upstream answers by request key, bounded in size: a fresh answer is served as it is,
// identical requests in flight share one upstream request, and when upstream fails the
// last good answer is served marked stale rather than nothing.

export interface CachedAnswer<T> {
  value: T;
  /** When upstream gave it, ms. */
  at: number;
  stale: boolean;
}

export interface AnswerCache<T> {
  /** The answer, or a stale one after a failure; rejects when upstream fails and nothing is kept. */
  get(key: string, load: () => Promise<T>): Promise<CachedAnswer<T> & { error?: unknown }>;
  size(): number;
}

export function createAnswerCache<T>(options: {
  freshMs: number;
  maxEntries: number;
  now: () => number;
}): AnswerCache<T> {
  const entries = new Map<string, { value: T; at: number }>();
  const inFlight = new Map<string, Promise<{ value: T; at: number }>>();

  function store(key: string, value: T): { value: T; at: number } {
    const entry = { value, at: options.now() };
    // Oldest first in insertion order: re-inserting keeps the busy keys at the end.
    entries.delete(key);
    entries.set(key, entry);
    while (entries.size > options.maxEntries) {
      const oldest = entries.keys().next().value as string;
      entries.delete(oldest);
    }
    return entry;
  }

  function refresh(key: string, load: () => Promise<T>): Promise<{ value: T; at: number }> {
    const pending = inFlight.get(key);
    if (pending) return pending;
    const started = load()
      .then((value) => store(key, value))
      .finally(() => inFlight.delete(key));
    inFlight.set(key, started);
    return started;
  }

  return {
    async get(key, load) {
      const kept = entries.get(key);
      if (kept && options.now() - kept.at < options.freshMs) return { ...kept, stale: false };
      try {
        return { ...(await refresh(key, load)), stale: false };
      } catch (error) {
        const last = entries.get(key);
        if (!last) throw error;
        return { ...last, stale: true, error };
      }
    },
    size: () => entries.size,
  };
}
