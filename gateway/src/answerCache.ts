// Upstream answers by request key, bounded in size: a fresh answer is served as it is, one
// just past its freshness is served while it is refreshed, identical requests in flight
// share one upstream request, and when upstream fails the last good answer is served marked
// stale rather than nothing. With a shared layer (the
// desk's store), an answer another instance fetched is as good as one fetched here, so a
// cold instance serves warm answers and the desk asks upstream once per freshness period.

export interface CachedAnswer<T> {
  value: T;
  /** When upstream gave it, ms. */
  at: number;
  stale: boolean;
}

export interface KeptAnswer<T> {
  value: T;
  at: number;
}

/** Answers kept beyond this instance; both calls give up quietly when the store is away. */
export interface SharedAnswers<T> {
  read(key: string): Promise<KeptAnswer<T> | null>;
  write(key: string, answer: KeptAnswer<T>): void;
}

export interface AnswerCache<T> {
  /** The answer, or a stale one after a failure; rejects when upstream fails and nothing is kept. */
  get(key: string, load: () => Promise<T>): Promise<CachedAnswer<T> & { error?: unknown }>;
  /** The answer when one is kept here and fresh: the busy path, without a wait. */
  fresh(key: string): KeptAnswer<T> | undefined;
  size(): number;
}

export function createAnswerCache<T>(options: {
  freshMs: number;
  maxEntries: number;
  now: () => number;
  shared?: SharedAnswers<T> | null;
}): AnswerCache<T> {
  const entries = new Map<string, KeptAnswer<T>>();
  const inFlight = new Map<string, Promise<KeptAnswer<T>>>();
  const shared = options.shared ?? null;
  const fresh = (answer: KeptAnswer<T>) => options.now() - answer.at < options.freshMs;

  function keep(key: string, entry: KeptAnswer<T>): KeptAnswer<T> {
    const kept = entries.get(key);
    if (kept && kept.at > entry.at) return kept;
    // Oldest first in insertion order: re-inserting keeps the busy keys at the end.
    entries.delete(key);
    entries.set(key, entry);
    while (entries.size > options.maxEntries) {
      const oldest = entries.keys().next().value as string;
      entries.delete(oldest);
    }
    return entry;
  }

  async function fetchFresh(key: string, load: () => Promise<T>): Promise<KeptAnswer<T>> {
    const warm = shared ? await shared.read(key) : null;
    if (warm) {
      // An older shared answer still serves as the stale one should upstream fail.
      keep(key, warm);
      if (fresh(warm)) return warm;
    }
    const entry = keep(key, { value: await load(), at: options.now() });
    shared?.write(key, entry);
    return entry;
  }

  function refresh(key: string, load: () => Promise<T>): Promise<KeptAnswer<T>> {
    const pending = inFlight.get(key);
    if (pending) return pending;
    const started = fetchFresh(key, load).finally(() => inFlight.delete(key));
    inFlight.set(key, started);
    return started;
  }

  return {
    async get(key, load) {
      const kept = entries.get(key);
      if (kept && fresh(kept)) return { ...kept, stale: false };
      // Just past its freshness, the kept answer goes on serving (with its age) while one
      // refresh runs, so a busy key never has every request wait on upstream at once.
      if (kept && options.now() - kept.at < 2 * options.freshMs) {
        refresh(key, load).catch(() => {});
        return { ...kept, stale: false };
      }
      try {
        return { ...(await refresh(key, load)), stale: false };
      } catch (error) {
        const last = entries.get(key);
        if (!last) throw error;
        return { ...last, stale: true, error };
      }
    },
    fresh(key) {
      const kept = entries.get(key);
      return kept && fresh(kept) ? kept : undefined;
    },
    size: () => entries.size,
  };
}
