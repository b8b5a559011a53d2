// Who polls a series when several gateways follow it: the instance that holds the series'
// short lease polls and publishes, the others listen. A leaseholder renews while it has
// followers; one that dies loses the lease when it lapses, and the next follower to look
// takes it. While the store cannot be reached every instance polls alone; once it is back
// they contend for the lease again.
//
// Timing: the lease lasts 0.4 of the poll interval and is looked at every fifth of one (two
// renewals per lease), so after a leaseholder's last poll another instance polls within
// interval + lease + look = 1.6 intervals, leaving the rest of two intervals for the new
// leaseholder's upstream answer and a busy event loop.

import type { SharedStore } from './sharedStore';

/** leader: holds the lease and polls; follower: another holds it; alone: the store is away. */
export type LeaseRole = 'leader' | 'follower' | 'alone';

export const LEASE_SHARE = 0.4;
export const LOOK_SHARE = 0.2;

export interface Timers {
  setTimeout(callback: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realTimers: Timers = {
  setTimeout: (callback, ms) => setTimeout(callback, ms).unref(),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface SeriesLeaseDeps {
  store: SharedStore;
  key: string;
  owner: string;
  /** The series' poll interval now (the shortest its followers here ask for). */
  intervalMs: () => number;
  timers: Timers;
  onRole: (role: LeaseRole) => void;
}

export interface SeriesLease {
  role(): LeaseRole | null;
  close(): void;
}

/** The role that follows one look at the lease. */
export async function lookAtLease(
  store: SharedStore,
  key: string,
  owner: string,
  role: LeaseRole | null,
  ttlMs: number,
): Promise<LeaseRole> {
  if (!store.available()) return 'alone';
  try {
    // A leader whose renewal came late re-takes a lapsed lease rather than leave it empty.
    const held =
      (role === 'leader' && (await store.renew(key, owner, ttlMs))) ||
      (await store.acquire(key, owner, ttlMs));
    return held ? 'leader' : 'follower';
  } catch {
    return 'alone';
  }
}

export function createSeriesLease(deps: SeriesLeaseDeps): SeriesLease {
  let role: LeaseRole | null = null;
  let timer: unknown = null;
  let closed = false;

  async function look(): Promise<void> {
    timer = null;
    const interval = deps.intervalMs();
    const next = await lookAtLease(
      deps.store,
      deps.key,
      deps.owner,
      role,
      Math.round(interval * LEASE_SHARE),
    );
    if (closed) {
      if (next === 'leader') deps.store.release(deps.key, deps.owner).catch(() => {});
      return;
    }
    if (next !== role) {
      role = next;
      deps.onRole(next);
    }
    timer = deps.timers.setTimeout(() => void look(), Math.round(interval * LOOK_SHARE));
  }

  void look();
  return {
    role: () => role,
    close() {
      if (closed) return;
      closed = true;
      if (timer !== null) deps.timers.clearTimeout(timer);
      // Handed back at once: another instance's followers need not wait for it to lapse.
      if (role === 'leader') deps.store.release(deps.key, deps.owner).catch(() => {});
    },
  };
}
