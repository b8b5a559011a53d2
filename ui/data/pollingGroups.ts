// Polling groups shared by the live feeds. Every subscriber asking for the same thing
// joins one group, keyed by a string; the group polls on its own timer at the shortest
// interval its enabled subscribers ask for, at the highest priority they ask for, and
// backs off while polls fail. The feed supplies how to fetch (and merge with the group's
// last outcome) and whom to tell; the group owns the timer, the single poll in flight
// and the failure count.

import { backoffDelay } from './backoff';

export type FeedPriority = 'high' | 'normal' | 'low';

/** What every subscriber of a polling group may ask for. */
export interface PollingConsumerOptions<Outcome> {
  intervalMs?: number;
  enabled?: boolean;
  priority?: FeedPriority;
  initialDelayMs?: number;
  onData?: (outcome: Outcome) => void;
}

export interface PollingGroup<Request, Options extends PollingConsumerOptions<Outcome>, Outcome> {
  key: string;
  /** What the group fetches, fixed when the group is made. */
  request: Request;
  consumers: Map<number, Options>;
  timer: { handle: unknown } | null;
  polling: Promise<Outcome | undefined> | null;
  failures: number;
  last: Outcome | null;
}

export type PollOptions = {
  priority: FeedPriority;
  retries: number;
};

export interface PollingBehaviour<
  Request,
  Options extends PollingConsumerOptions<Outcome>,
  Outcome,
> {
  /** Fetches anew and merges with `group.last`; the outcome every subscriber gets. */
  fetch(group: PollingGroup<Request, Options, Outcome>, options: PollOptions): Promise<Outcome>;
  /** Tells the group's subscribers of a new outcome. */
  settled(group: PollingGroup<Request, Options, Outcome>, outcome: Outcome): void;
  /** Tells the group's subscribers of a failed poll; `group.failures` already counts it. */
  failed(group: PollingGroup<Request, Options, Outcome>, error: unknown): void;
}

export interface PollingClock {
  now?: () => number;
  setTimeoutImpl?: (callback: () => void, ms: number) => unknown;
  clearTimeoutImpl?: (handle: unknown) => void;
  /** [0, 1): the jitter of the failure back-off. */
  random?: () => number;
}

export interface PollingGroups<Request, Options extends PollingConsumerOptions<Outcome>, Outcome> {
  behaviour: PollingBehaviour<Request, Options, Outcome>;
  now: () => number;
  setTimer: (callback: () => void, ms: number) => unknown;
  clearTimer: (handle: unknown) => void;
  random: () => number;
  groups: Map<string, PollingGroup<Request, Options, Outcome>>;
  nextConsumerId: number;
}

export interface PollingSubscription<Options, Outcome> {
  /** Polls the group now; the outcome, or undefined when the poll failed or nobody is enabled. */
  refresh(): Promise<Outcome | undefined>;
  close(): void;
  update(changes: Partial<Options>): void;
}

const MIN_DELAY_MS = 250;
const DEFAULT_INTERVAL_MS = 3000;
const DISABLED_RECHECK_MS = 1000;
// Below 15 s so that, once the services answer again, the next poll and the drawing of
// its outcome fit within 15 s of the recovery.
const MAX_BACKOFF_MS = 14_000;
const PRIORITY_RANK: Record<FeedPriority, number> = { high: 0, normal: 1, low: 2 };

export function createPollingGroups<
  Request,
  Options extends PollingConsumerOptions<Outcome>,
  Outcome,
>(
  behaviour: PollingBehaviour<Request, Options, Outcome>,
  clock: PollingClock,
): PollingGroups<Request, Options, Outcome> {
  return {
    behaviour,
    now: clock.now ?? Date.now,
    setTimer: clock.setTimeoutImpl ?? ((callback, ms) => setTimeout(callback, ms)),
    clearTimer:
      clock.clearTimeoutImpl ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>)),
    random: clock.random ?? Math.random,
    groups: new Map(),
    nextConsumerId: 1,
  };
}

/** One subscriber's callback failing must not keep the others from their data. */
export function deliver<T>(callback: ((value: T) => void) | undefined, value: T): void {
  if (!callback) return;
  try {
    callback(value);
  } catch {
    // Subscribers own their errors; the feed goes on.
  }
}

/** The group's subscribers as they are now, safe to walk while callbacks join or leave. */
export function consumersOf<Options>(group: { consumers: Map<number, Options> }): Options[] {
  return [...group.consumers.values()];
}

type Consumers = { consumers: Map<number, PollingConsumerOptions<never>> };

const enabledConsumers = (group: Consumers) =>
  consumersOf(group).filter((options) => options.enabled !== false);

function groupInterval(group: Consumers): number {
  const enabled = enabledConsumers(group);
  if (enabled.length === 0) return DISABLED_RECHECK_MS;
  const asked = enabled.map((options) => Number(options.intervalMs) || DEFAULT_INTERVAL_MS);
  return Math.max(MIN_DELAY_MS, Math.min(...asked));
}

function groupPriority(group: Consumers): FeedPriority {
  let best: FeedPriority = 'low';
  for (const options of enabledConsumers(group)) {
    const asked = options.priority;
    const priority: FeedPriority = asked && asked in PRIORITY_RANK ? asked : 'normal';
    if (PRIORITY_RANK[priority] < PRIORITY_RANK[best]) best = priority;
  }
  return best;
}

/** A polling engine together with one of its groups: what the loop below works on. */
interface Polled<Request, Options extends PollingConsumerOptions<Outcome>, Outcome> {
  groups: PollingGroups<Request, Options, Outcome>;
  group: PollingGroup<Request, Options, Outcome>;
}

const isCurrent = <R, O extends PollingConsumerOptions<P>, P>({ groups, group }: Polled<R, O, P>) =>
  groups.groups.get(group.key) === group && group.consumers.size > 0;

function cancelTimer<R, O extends PollingConsumerOptions<P>, P>({
  groups,
  group,
}: Polled<R, O, P>) {
  if (group.timer) groups.clearTimer(group.timer.handle);
  group.timer = null;
}

function schedule<R, O extends PollingConsumerOptions<P>, P>(
  polled: Polled<R, O, P>,
  delayMs: number,
): void {
  if (!isCurrent(polled)) return;
  cancelTimer(polled);
  const { groups, group } = polled;
  const timer = {
    handle: groups.setTimer(
      () => {
        if (group.timer !== timer) return;
        group.timer = null;
        void poll(polled, true);
      },
      Math.max(delayMs, MIN_DELAY_MS),
    ),
  };
  group.timer = timer;
}

function poll<R, O extends PollingConsumerOptions<P>, P>(
  polled: Polled<R, O, P>,
  scheduled: boolean,
): Promise<P | undefined> {
  const { group } = polled;
  if (!isCurrent(polled)) return Promise.resolve(undefined);
  if (group.polling) return group.polling;
  if (enabledConsumers(group).length === 0) {
    if (scheduled) schedule(polled, DISABLED_RECHECK_MS);
    return Promise.resolve(undefined);
  }
  const running = runPoll(polled).finally(() => {
    group.polling = null;
  });
  group.polling = running;
  return running;
}

async function runPoll<R, O extends PollingConsumerOptions<P>, P>(
  polled: Polled<R, O, P>,
): Promise<P | undefined> {
  const { groups, group } = polled;
  const startedAt = groups.now();
  let outcome: { value: P } | undefined;
  try {
    // No quick retries: the group's own back-off is the retry, so a failing network gets
    // one request per poll.
    const options = { priority: groupPriority(group), retries: 0 };
    const value = await groups.behaviour.fetch(group, options);
    group.failures = 0;
    group.last = value;
    groups.behaviour.settled(group, value);
    outcome = { value };
  } catch (error) {
    group.failures += 1;
    groups.behaviour.failed(group, error);
  }
  const interval = groupInterval(group);
  const delay = outcome
    ? interval - (groups.now() - startedAt)
    : backoffDelay(
        { baseMs: interval, capMs: MAX_BACKOFF_MS, maxDoublings: 3 },
        group.failures,
        groups.random,
      );
  schedule(polled, delay);
  return outcome?.value;
}

function joinGroup<R, O extends PollingConsumerOptions<P>, P>(
  groups: PollingGroups<R, O, P>,
  key: string,
  request: R,
): PollingGroup<R, O, P> {
  let group = groups.groups.get(key);
  if (!group) {
    group = {
      key,
      request,
      consumers: new Map(),
      timer: null,
      polling: null,
      failures: 0,
      last: null,
    };
    groups.groups.set(key, group);
  }
  return group;
}

/**
 * Joins the group under `key` (made for `request` when it is new). The subscriber gets
 * the group's last outcome at once, and a group that is waiting polls no later than the
 * newcomer's first delay.
 */
export function subscribePolling<Request, Options extends PollingConsumerOptions<Outcome>, Outcome>(
  groups: PollingGroups<Request, Options, Outcome>,
  key: string,
  request: Request,
  given: Options,
): PollingSubscription<Options, Outcome> {
  const group = joinGroup(groups, key, request);
  const polled = { groups, group };
  const id = groups.nextConsumerId++;
  let options = { ...given };
  group.consumers.set(id, options);
  if (group.last) deliver(options.onData, group.last);

  const initialDelay = options.initialDelayMs ?? MIN_DELAY_MS;
  if (group.consumers.size === 1) schedule(polled, initialDelay);
  else if (group.timer) schedule(polled, Math.min(initialDelay, groupInterval(group)));

  let closed = false;
  return {
    refresh: () => (closed ? Promise.resolve(undefined) : poll(polled, false)),
    close() {
      if (closed) return;
      closed = true;
      group.consumers.delete(id);
      if (group.consumers.size > 0) return;
      cancelTimer(polled);
      if (groups.groups.get(group.key) === group) groups.groups.delete(group.key);
    },
    update(changes) {
      if (closed) return;
      options = { ...options, ...changes };
      group.consumers.set(id, options);
      if ('intervalMs' in changes && group.timer) schedule(polled, groupInterval(group));
    },
  };
}

/** Groups, subscribers, and groups with a timer set or a poll in flight. */
export function pollingStats(groups: {
  groups: Map<string, { consumers: Map<number, unknown>; timer: unknown; polling: unknown }>;
}) {
  let consumers = 0;
  let activeGroups = 0;
  for (const group of groups.groups.values()) {
    consumers += group.consumers.size;
    if (group.timer || group.polling) activeGroups += 1;
  }
  return { groups: groups.groups.size, consumers, activeGroups };
}
