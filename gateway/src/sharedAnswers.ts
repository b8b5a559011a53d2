// The REST answers' cache in the desk's store: each answer with when upstream gave it and
// which source gave it, kept long enough to be served stale through an upstream outage.

import type { KeptAnswer, SharedAnswers } from './answerCache';
import { sharedKeys, type SharedStore } from './sharedStore';

/** How long a shared answer stays readable (for serving stale), ms. */
export const SHARED_ANSWER_KEEP_MS = 10 * 60_000;

export interface SourceTags {
  sourceOf(value: object): string | undefined;
  markSource(value: object, source: string): void;
}

export function createSharedAnswers<T extends object>(
  store: SharedStore,
  kind: string,
  tags: SourceTags,
): SharedAnswers<T> {
  return {
    async read(key) {
      if (!store.available()) return null;
      try {
        const text = await store.read(sharedKeys.answer(kind, key));
        if (text === null) return null;
        const kept = JSON.parse(text) as KeptAnswer<T> & { source?: string };
        if (typeof kept.at !== 'number' || typeof kept.value !== 'object' || kept.value === null)
          return null;
        if (kept.source) tags.markSource(kept.value, kept.source);
        return { value: kept.value, at: kept.at };
      } catch {
        return null;
      }
    },
    write(key, answer) {
      if (!store.available()) return;
      const source = tags.sourceOf(answer.value);
      const text = JSON.stringify({ ...answer, ...(source ? { source } : {}) });
      store.write(sharedKeys.answer(kind, key), text, SHARED_ANSWER_KEEP_MS).catch(() => {});
    },
  };
}
