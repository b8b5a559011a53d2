// What the gateways of one desk share: short leases on series, a channel per series for the
// leaseholder's answers, and the REST answers' cache. Every operation fails fast while the
// store is unreachable, so an instance never waits on it: it works alone until it is back.

export interface SharedStore {
  /** True while commands and channel messages both get through. */
  available(): boolean;
  /** Takes the lease when nobody holds it (SET NX PX); true when this owner has it now. */
  acquire(key: string, owner: string, ttlMs: number): Promise<boolean>;
  /** Extends the lease when this owner still holds it; false when it has gone to another. */
  renew(key: string, owner: string, ttlMs: number): Promise<boolean>;
  release(key: string, owner: string): Promise<void>;
  publish(channel: string, text: string): Promise<void>;
  /** Messages of a channel go to the listener until the returned function is called. */
  subscribe(channel: string, listener: (text: string) => void): () => void;
  read(key: string): Promise<string | null>;
  write(key: string, text: string, ttlMs: number): Promise<void>;
  /** Called with each change of `available()`. */
  onAvailability(listener: (available: boolean) => void): () => void;
  close(): Promise<void>;
}

/** Names of the shared keys and channels, one prefix for the whole desk. */
export const sharedKeys = {
  lease: (series: string) => `korvane:gateway:lease:${series}`,
  channel: (series: string) => `korvane:gateway:bars:${series}`,
  answer: (kind: string, key: string) => `korvane:gateway:answer:${kind}:${key}`,
};
