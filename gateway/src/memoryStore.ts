// An in-memory shared store on an injected clock: the store a multi-worker gateway's primary
// keeps for its workers, and the one tests of the sharing logic run on. Leases lapse by the
// clock, and for tests the whole store can be taken away and brought back like a Redis that
// stops and restarts.

import type { SharedStore } from './sharedStore';

export interface MemoryStore extends SharedStore {
  setAvailable(available: boolean): void;
  /** Who holds a lease now, if anyone. */
  holder(key: string): string | null;
}

export function createMemoryStore(now: () => number): MemoryStore {
  const values = new Map<string, { text: string; until: number }>();
  const channels = new Map<string, Set<(text: string) => void>>();
  const availability = new Set<(available: boolean) => void>();
  let up = true;

  const live = (key: string) => {
    const entry = values.get(key);
    if (entry && entry.until <= now()) values.delete(key);
    return values.get(key) ?? null;
  };
  const reachable = async () => {
    if (!up) throw new Error('store unreachable');
  };

  return {
    available: () => up,
    async acquire(key, owner, ttlMs) {
      await reachable();
      const held = live(key);
      if (held) return held.text === owner;
      values.set(key, { text: owner, until: now() + ttlMs });
      return true;
    },
    async renew(key, owner, ttlMs) {
      await reachable();
      const held = live(key);
      if (held?.text !== owner) return false;
      held.until = now() + ttlMs;
      return true;
    },
    async release(key, owner) {
      await reachable();
      if (live(key)?.text === owner) values.delete(key);
    },
    async publish(channel, text) {
      await reachable();
      for (const listener of [...(channels.get(channel) ?? [])]) listener(text);
    },
    subscribe(channel, listener) {
      const set = channels.get(channel) ?? new Set();
      channels.set(channel, set);
      set.add(listener);
      return () => void set.delete(listener);
    },
    async read(key) {
      await reachable();
      return live(key)?.text ?? null;
    },
    async write(key, text, ttlMs) {
      await reachable();
      values.set(key, { text, until: now() + ttlMs });
    },
    onAvailability(listener) {
      availability.add(listener);
      return () => availability.delete(listener);
    },
    async close() {},
    setAvailable(available) {
      if (available === up) return;
      up = available;
      for (const listener of [...availability]) listener(available);
    },
    holder: (key) => live(key)?.text ?? null,
  };
}
