import { describe, expect, it } from 'vitest';
import { createMarketDataStore, type FeedPayload } from '../../ui/data/barFeed';
import { createMemoryStore, type MemoryStore } from './memoryStore';
import { createSharedFeed } from './sharedFeed';
import { lookAtLease, type LeaseRole, type Timers } from './seriesLease';

const INTERVAL = 1000;
const flush = () => new Promise<void>((done) => setImmediate(done));

/** One clock for every instance; an instance's timers stop for good when it is killed. */
function fakeClock() {
  let now = 0;
  const timers: { at: number; callback: () => void; owner: string; id: number }[] = [];
  const dead = new Set<string>();
  let nextId = 1;
  const timersOf = (owner: string): Timers => ({
    setTimeout(callback, ms) {
      const id = nextId++;
      if (!dead.has(owner)) timers.push({ at: now + ms, callback, owner, id });
      return id;
    },
    clearTimeout(handle) {
      const index = timers.findIndex((timer) => timer.id === handle);
      if (index >= 0) timers.splice(index, 1);
    },
  });
  return {
    now: () => now,
    timersOf,
    kill(owner: string) {
      dead.add(owner);
      for (let i = timers.length - 1; i >= 0; i -= 1)
        if (timers[i]!.owner === owner) timers.splice(i, 1);
    },
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        await flush();
        timers.sort((a, b) => a.at - b.at || a.id - b.id);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        now = Math.max(now, next.at);
        next.callback();
      }
      now = end;
      await flush();
    },
  };
}

/** A gateway instance: its own bar feed polling a counted upstream, and one stream client. */
function instance(name: string, store: MemoryStore, clock: ReturnType<typeof fakeClock>) {
  const timers = clock.timersOf(name);
  const polls: number[] = [];
  const received: number[] = [];
  const sources = new WeakMap<object, string>();
  const feed = createMarketDataStore({
    fetchBars: async () => {
      polls.push(clock.now());
      const bars = [{ timestamp: clock.now(), open: 1, high: 1, low: 1, close: 1, volume: 1 }];
      sources.set(bars, 'eastmoney');
      return { bars };
    },
    now: clock.now,
    setTimeoutImpl: (callback, ms) => timers.setTimeout(callback, ms),
    clearTimeoutImpl: (handle) => timers.clearTimeout(handle),
    random: () => 0,
  });
  // A killed instance hears nothing more and says nothing more.
  let alive = true;
  const shared = createSharedFeed({
    store: {
      ...store,
      subscribe: (channel, listener) => store.subscribe(channel, (text) => alive && listener(text)),
      publish: (channel, text) => (alive ? store.publish(channel, text) : Promise.resolve()),
    },
    feed,
    owner: name,
    sourceOf: (bars) => sources.get(bars),
    markSource: (bars, source) => sources.set(bars, source),
    timers,
    now: clock.now,
  });
  const subscription = shared.subscribeBars({
    secid: '1.600000',
    klt: 5,
    fqt: 1,
    intervalMs: INTERVAL,
    onData: (payload: FeedPayload) => {
      received.push(clock.now());
      expect(sources.get(payload.bars)).toBe('eastmoney');
    },
  });
  return {
    polls,
    received,
    shared,
    subscription,
    kill() {
      alive = false;
      clock.kill(name);
    },
  };
}

const longestGap = (times: number[], from: number, to: number) => {
  const inside = [from, ...times.filter((t) => t >= from && t <= to), to];
  return Math.max(...inside.slice(1).map((t, i) => t - inside[i]!));
};
const between = (times: number[], from: number, to: number) =>
  times.filter((t) => t >= from && t < to).length;

describe('looking at a series lease', () => {
  it.each<[string, LeaseRole, string | null, LeaseRole | null, boolean]>([
    ['free lease, first look', 'leader', null, null, true],
    ['held by another', 'follower', 'b', null, true],
    ['held by another, was alone', 'follower', 'b', 'alone', true],
    ['own lease renewed', 'leader', 'a', 'leader', true],
    ['own lease lapsed, free again', 'leader', null, 'leader', true],
    ['own lease lapsed and taken', 'follower', 'b', 'leader', true],
    ['store away', 'alone', null, 'leader', false],
    ['store away while following', 'alone', 'b', 'follower', false],
  ])('%s → %s', async (_name, expected, holder, role, up) => {
    const store = createMemoryStore(() => 0);
    if (holder) await store.acquire('lease', holder, 600);
    store.setAvailable(up);
    expect(await lookAtLease(store, 'lease', 'a', role, 600)).toBe(expected);
  });

  it('a store that fails a command while it looks reachable counts as away', async () => {
    const store = createMemoryStore(() => 0);
    const failing = { ...store, acquire: () => Promise.reject(new Error('timeout')) };
    expect(await lookAtLease(failing, 'lease', 'a', 'follower', 600)).toBe('alone');
  });
});

describe('a series shared by two instances', () => {
  function setup() {
    const clock = fakeClock();
    const store = createMemoryStore(clock.now);
    const a = instance('a', store, clock);
    const b = instance('b', store, clock);
    return { clock, store, a, b };
  }

  it('is polled once per interval across both, and every poll reaches both', async () => {
    const { clock, a, b } = setup();
    await clock.advance(10_000);
    const polls = a.polls.length + b.polls.length;
    expect(polls).toBeGreaterThanOrEqual(10);
    expect(polls).toBeLessThanOrEqual(11);
    expect(Math.min(a.polls.length, b.polls.length)).toBe(0);
    expect(a.received).toHaveLength(polls);
    expect(b.received).toHaveLength(polls);
    expect(a.shared.stats().leader + b.shared.stats().leader).toBe(1);
  });

  it('goes to the other instance within two intervals when the leaseholder dies', async () => {
    const { clock, a, b } = setup();
    await clock.advance(3_300);
    const [leader, other] = a.polls.length > 0 ? [a, b] : [b, a];
    const killedAt = clock.now();
    leader.kill();
    await clock.advance(10_000);
    expect(other.polls.length).toBeGreaterThanOrEqual(8);
    expect(longestGap(other.received, killedAt - INTERVAL, clock.now())).toBeLessThanOrEqual(
      2 * INTERVAL,
    );
  });

  it('polls alone on both while the store is away, and shares again once it is back', async () => {
    const { clock, store, a, b } = setup();
    await clock.advance(3_000);
    const awayAt = clock.now();
    store.setAvailable(false);
    await clock.advance(5_000);
    const backAt = clock.now();
    expect(between(a.polls, awayAt + INTERVAL, backAt)).toBeGreaterThanOrEqual(3);
    expect(between(b.polls, awayAt + INTERVAL, backAt)).toBeGreaterThanOrEqual(3);
    store.setAvailable(true);
    await clock.advance(10_000);
    const settled = backAt + 2 * INTERVAL;
    const shared = between(a.polls, settled, clock.now()) + between(b.polls, settled, clock.now());
    expect(shared).toBeLessThanOrEqual(9);
    expect(a.shared.stats().leader + b.shared.stats().leader).toBe(1);
    for (const side of [a, b])
      expect(longestGap(side.received, 0, clock.now())).toBeLessThanOrEqual(2 * INTERVAL);
  });

  it('keeps polling through a flood of streams joining (a killed instance’s coming back)', async () => {
    const { clock, a, b } = setup();
    await clock.advance(2_000);
    const leader = a.polls.length > 0 ? a : b;
    const floodStart = clock.now();
    for (let i = 0; i < 40; i += 1) {
      leader.shared.subscribeBars({ secid: '1.600000', klt: 5, fqt: 1, intervalMs: INTERVAL });
      await clock.advance(100);
    }
    expect(longestGap(leader.polls, floodStart, clock.now())).toBeLessThanOrEqual(INTERVAL);
  });

  it('keeps the cadence when the lease changes hands under a slow leaseholder: no early poll', async () => {
    const { clock, store, a, b } = setup();
    await clock.advance(2_300);
    const leader = a.polls.length > 0 ? 'a' : 'b';
    // As if the leaseholder's renewal came too late: the lease lapsed and the other took it.
    const lease = 'korvane:gateway:lease:1.600000|5|1';
    await store.release(lease, leader);
    await store.acquire(lease, leader === 'a' ? 'b' : 'a', 400);
    await clock.advance(5_000);
    const polls = [...a.polls, ...b.polls].sort((x, y) => x - y);
    expect(a.polls.length > 0 && b.polls.length > 0).toBe(true);
    const gaps = polls.slice(1).map((t, i) => t - polls[i]!);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(INTERVAL);
    expect(Math.max(...gaps)).toBeLessThanOrEqual(INTERVAL + 250);
  });

  it('hands the lease on at once when the leaseholder loses its last stream', async () => {
    const { clock, store, a, b } = setup();
    await clock.advance(2_000);
    const [leader, other] = a.polls.length > 0 ? [a, b] : [b, a];
    leader.subscription.close();
    await clock.advance(0);
    expect(store.holder('korvane:gateway:lease:1.600000|5|1')).toBeNull();
    const closedAt = clock.now();
    await clock.advance(3_000);
    expect(leader.shared.stats().series).toBe(0);
    expect(longestGap(other.received, closedAt, clock.now())).toBeLessThanOrEqual(INTERVAL + 300);
  });
});
