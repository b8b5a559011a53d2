// The shared store of a gateway started with several workers and no Redis: the primary
// process keeps one in-memory store, and each worker reaches it over its IPC channel. The
// workers then share leases, bar channels and answers exactly as separate gateways do
// through Redis, so a series is still polled once per interval by the whole process.

import type { SharedStore } from './sharedStore';

/** The IPC channel of a worker (`process`) or of the primary's handle on it (`Worker`). */
export interface Channel {
  send(message: unknown): unknown;
  on(event: 'message', listener: (message: unknown) => void): unknown;
}

type Operation = 'acquire' | 'renew' | 'release' | 'publish' | 'read' | 'write';

type ToPrimary =
  | { store: 'call'; id: number; operation: Operation; args: unknown[] }
  | { store: 'subscribe' | 'unsubscribe'; channel: string };

type ToWorker =
  | { store: 'reply'; id: number; result?: unknown; error?: string }
  | { store: 'message'; channel: string; text: string };

const isStoreMessage = (message: unknown): message is { store: string } =>
  typeof message === 'object' && message !== null && 'store' in message;

/**
 * Answers one worker's store calls from `store`; the returned function drops the worker's
 * channel subscriptions (call it when the worker has gone).
 */
export function serveWorkerStore(store: SharedStore, worker: Channel): () => void {
  const subscriptions = new Map<string, () => void>();
  const calls: Record<Operation, (...args: never[]) => Promise<unknown>> = {
    acquire: store.acquire,
    renew: store.renew,
    release: store.release,
    publish: store.publish,
    read: store.read,
    write: store.write,
  };
  worker.on('message', (raw) => {
    if (!isStoreMessage(raw)) return;
    const message = raw as ToPrimary;
    if (message.store === 'call') {
      const reply = (answer: Partial<ToWorker>) =>
        worker.send({ store: 'reply', id: message.id, ...answer });
      calls[message.operation](...(message.args as never[])).then(
        (result) => reply({ result }),
        (error: unknown) => reply({ error: String(error) }),
      );
    } else if (message.store === 'subscribe' && !subscriptions.has(message.channel)) {
      const { channel } = message;
      subscriptions.set(
        channel,
        store.subscribe(channel, (text) => worker.send({ store: 'message', channel, text })),
      );
    } else if (message.store === 'unsubscribe') {
      subscriptions.get(message.channel)?.();
      subscriptions.delete(message.channel);
    }
  });
  return () => {
    for (const stop of subscriptions.values()) stop();
    subscriptions.clear();
  };
}

/** A worker's store: every call goes to the primary; away once the channel is gone. */
export function createWorkerStore(primary: Channel, connected: () => boolean): SharedStore {
  const pending = new Map<number, { resolve(value: unknown): void; reject(e: Error): void }>();
  const listeners = new Map<string, Set<(text: string) => void>>();
  let nextId = 1;

  primary.on('message', (raw) => {
    if (!isStoreMessage(raw)) return;
    const message = raw as ToWorker;
    if (message.store === 'message') {
      for (const listener of [...(listeners.get(message.channel) ?? [])]) listener(message.text);
      return;
    }
    const call = pending.get(message.id);
    pending.delete(message.id);
    if (message.error !== undefined) call?.reject(new Error(message.error));
    else call?.resolve(message.result);
  });

  function call<T>(operation: Operation, ...args: unknown[]): Promise<T> {
    if (!connected()) return Promise.reject(new Error('store unreachable'));
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      primary.send({ store: 'call', id, operation, args } satisfies ToPrimary);
    });
  }

  return {
    available: connected,
    acquire: (key, owner, ttlMs) => call('acquire', key, owner, ttlMs),
    renew: (key, owner, ttlMs) => call('renew', key, owner, ttlMs),
    release: (key, owner) => call('release', key, owner),
    publish: (channel, text) => call('publish', channel, text),
    read: (key) => call('read', key),
    write: (key, text, ttlMs) => call('write', key, text, ttlMs),
    subscribe(channel, listener) {
      let set = listeners.get(channel);
      if (!set) {
        set = new Set();
        listeners.set(channel, set);
        primary.send({ store: 'subscribe', channel } satisfies ToPrimary);
      }
      set.add(listener);
      return () => {
        const current = listeners.get(channel);
        if (!current?.delete(listener) || current.size > 0) return;
        listeners.delete(channel);
        if (connected()) primary.send({ store: 'unsubscribe', channel } satisfies ToPrimary);
      };
    },
    // The store goes only with the primary, and a worker stops when its primary has gone.
    onAvailability: () => () => {},
    async close() {
      for (const call of pending.values()) call.reject(new Error('store closed'));
      pending.clear();
    },
  };
}
