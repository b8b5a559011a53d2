// The request pipeline's waiting room: a few slots in flight at once, fewer still for
// low-priority work, and a queue ordered by priority, first come first served within one.

export type RequestPriority = 'high' | 'normal' | 'low';

export const MAX_IN_FLIGHT = 4;
export const MAX_LOW_IN_FLIGHT = 1;

const PRIORITY_RANK: Record<RequestPriority, number> = { high: 0, normal: 1, low: 2 };

export interface RequestSlots {
  /** Resolves once the request may go. */
  acquire(priority: RequestPriority): Promise<void>;
  release(priority: RequestPriority): void;
  inFlight(): number;
  queued(): number;
}

export function createRequestSlots(): RequestSlots {
  const queue: { priority: RequestPriority; wake: () => void }[] = [];
  let inFlight = 0;
  let lowInFlight = 0;

  // Slot bookkeeping is synchronous so that the limits hold at every moment.
  function pump(): void {
    while (queue.length > 0) {
      const head = queue[0] as (typeof queue)[number];
      if (inFlight >= MAX_IN_FLIGHT) return;
      if (head.priority === 'low' && lowInFlight >= MAX_LOW_IN_FLIGHT) return;
      queue.shift();
      inFlight += 1;
      if (head.priority === 'low') lowInFlight += 1;
      head.wake();
    }
  }

  function acquire(priority: RequestPriority): Promise<void> {
    return new Promise((wake) => {
      // Kept ordered by rank on entry, first come first served within a rank.
      let at = queue.length;
      while (
        at > 0 &&
        PRIORITY_RANK[(queue[at - 1] as (typeof queue)[number]).priority] > PRIORITY_RANK[priority]
      ) {
        at -= 1;
      }
      queue.splice(at, 0, { priority, wake });
      pump();
    });
  }

  function release(priority: RequestPriority): void {
    inFlight = Math.max(0, inFlight - 1);
    if (priority === 'low') lowInFlight = Math.max(0, lowInFlight - 1);
    pump();
  }

  return { acquire, release, inFlight: () => inFlight, queued: () => queue.length };
}
