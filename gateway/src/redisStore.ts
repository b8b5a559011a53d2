// The shared store on Redis (ioredis): one connection for commands, one for channel
// messages. Commands are never queued while Redis is away: they fail at once and the
// gateway works alone; ioredis reconnects by itself and re-subscribes the channels.

import { Redis } from 'ioredis';
import type { SharedStore } from './sharedStore';

// Renews only the owner's own lease: a lease taken over meanwhile stays with its new owner.
const RENEW = `if redis.call('get', KEYS[1]) == ARGV[1] then
  return redis.call('pexpire', KEYS[1], ARGV[2]) else return 0 end`;
const RELEASE = `if redis.call('get', KEYS[1]) == ARGV[1] then
  return redis.call('del', KEYS[1]) else return 0 end`;

export interface RedisStoreOptions {
  url: string;
  /** Longest wait of one command; past it the store counts as unreachable for that call. */
  commandTimeoutMs?: number;
  log?: (line: string) => void;
}

export function createRedisStore(options: RedisStoreOptions): SharedStore {
  const connectionOptions = {
    enableOfflineQueue: false,
    maxRetriesPerRequest: 0,
    commandTimeout: options.commandTimeoutMs ?? 500,
    retryStrategy: (times: number) => Math.min(100 * times, 1000),
    lazyConnect: false,
  };
  const commands = new Redis(options.url, connectionOptions);
  // A subscriber needs its queue: subscriptions asked while away are sent on reconnection.
  const messages = new Redis(options.url, {
    ...connectionOptions,
    enableOfflineQueue: true,
    maxRetriesPerRequest: null,
  });
  const listeners = new Map<string, Set<(text: string) => void>>();
  const availability = new Set<(available: boolean) => void>();
  let wasAvailable = false;
  const log = options.log ?? ((line: string) => console.error(line));

  const available = () => commands.status === 'ready' && messages.status === 'ready';
  function check(): void {
    const now = available();
    if (now === wasAvailable) return;
    wasAvailable = now;
    log(
      now
        ? 'gateway: shared store reachable, sharing polls and answers'
        : 'gateway: shared store unreachable, polling alone until it is back',
    );
    for (const listener of [...availability]) listener(now);
  }
  for (const connection of [commands, messages]) {
    // Errors are the unreachable store: told once, through the availability change.
    connection.on('error', () => {});
    for (const event of ['ready', 'close', 'end', 'reconnecting']) connection.on(event, check);
  }
  messages.on('message', (channel: string, text: string) => {
    for (const listener of [...(listeners.get(channel) ?? [])]) listener(text);
  });

  return {
    available,
    async acquire(key, owner, ttlMs) {
      const result = await commands.set(key, owner, 'PX', ttlMs, 'NX');
      if (result === 'OK') return true;
      return (await commands.get(key)) === owner;
    },
    async renew(key, owner, ttlMs) {
      return Number(await commands.eval(RENEW, 1, key, owner, String(ttlMs))) === 1;
    },
    async release(key, owner) {
      await commands.eval(RELEASE, 1, key, owner);
    },
    async publish(channel, text) {
      await commands.publish(channel, text);
    },
    subscribe(channel, listener) {
      let set = listeners.get(channel);
      if (!set) {
        set = new Set();
        listeners.set(channel, set);
        messages.subscribe(channel).catch(() => {});
      }
      set.add(listener);
      return () => {
        const current = listeners.get(channel);
        if (!current?.delete(listener) || current.size > 0) return;
        listeners.delete(channel);
        messages.unsubscribe(channel).catch(() => {});
      };
    },
    read: (key) => commands.get(key),
    async write(key, text, ttlMs) {
      await commands.set(key, text, 'PX', ttlMs);
    },
    onAvailability(listener) {
      availability.add(listener);
      return () => availability.delete(listener);
    },
    async close() {
      commands.disconnect();
      messages.disconnect();
    },
  };
}
